#include "UnixSignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

// Self-pipe: the handler may only do async-signal-safe things, so it writes
// one byte and the user-interface thread reads it through a socket notifier.
int SignalPipe[2] = {-1, -1};

void OnTermSignal(int Signal) {
  const int SavedErrno = errno;
  const char Byte = static_cast<char>(Signal);
  // A full pipe already holds a pending request; dropping this one is fine.
  [[maybe_unused]] const ssize_t Written = write(SignalPipe[1], &Byte, 1);
  errno = SavedErrno;
}

bool OpenPipe() {
  if (SignalPipe[0] >= 0) return true;
  return pipe2(SignalPipe, O_NONBLOCK | O_CLOEXEC) == 0;
}

}  // namespace

void CloseOnTermSignals(QWidget* Window, std::function<bool()> Close) {
  if (!OpenPipe()) return;
  auto* Notifier =
      new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, Window);
  QPointer<QWidget> Target(Window);
  if (!Close) Close = [Target] { return Target->close(); };
  QObject::connect(Notifier, &QSocketNotifier::activated, Window,
                   [Target, Close] {
                     char Bytes[64];
                     while (read(SignalPipe[0], Bytes, sizeof Bytes) > 0) {
                     }
                     // The close runs the window's close query (the stop
                     // event). Leaving every event loop afterwards also ends a
                     // modal dialog that may be open, so that the program main
                     // returns and the window is destroyed (which saves the
                     // state) instead of waiting for the dialog.
                     if (Target && Close()) QCoreApplication::quit();
                   });

  struct sigaction Action {};
  Action.sa_handler = OnTermSignal;
  sigemptyset(&Action.sa_mask);
  // Restarting keeps the probes' system calls on other threads free of EINTR.
  Action.sa_flags = SA_RESTART;
  for (const int Signal : {SIGTERM, SIGINT, SIGHUP})
    sigaction(Signal, &Action, nullptr);
}
