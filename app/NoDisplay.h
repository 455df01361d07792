#pragma once
// Started where no display can be opened (a server, an SSH session without
// X forwarding), Qt prints four lines about platform plugins and aborts.
// While the application object is made, this guard holds Qt's messages
// back: when the platform cannot start, the program ends with one German
// line that says so and names the agent; otherwise the messages held back
// are passed on as they came.

class TNoDisplayGuard {
 public:
  TNoDisplayGuard();
  // Passes the held messages on and puts Qt's handler back.
  ~TNoDisplayGuard();
  TNoDisplayGuard(const TNoDisplayGuard&) = delete;
  TNoDisplayGuard& operator=(const TNoDisplayGuard&) = delete;
};

// The line, also for tests.
extern const char* const NoDisplayText;
