#pragma once
// Keeps the agent's journal readable: a fault that lasts (a log folder that
// stays unwritable, a target list that cannot be saved) gives the same
// notice at every update cycle, and two faults at once alternate. Each
// distinct text is said when it first comes up and then at most once per
// repeat time while it keeps coming; a text that has not come up for the
// repeat time is forgotten and said at once when it returns.

#include <QHash>
#include <QString>

#include <cstdint>

class TClock;

class TNoticeThrottle {
 public:
  static constexpr int64_t RepeatNs = 60'000'000'000;  // a minute

  // Clock: not owned; its monotonic reading times the repeats.
  explicit TNoticeThrottle(const TClock& Clock) : FClock(Clock) {}

  // Whether Text is to be said now; notes that it was.
  bool Admit(const QString& Text);

 private:
  void ForgetOld(int64_t Now);

  const TClock& FClock;
  QHash<QString, int64_t> FSaidAt;  // monotonic ns
  int64_t FForgotAt = 0;
};
