#include "AgentSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

int SignalPipe[2] = {-1, -1};

void OnSignal(int Signal) {
  const int SavedErrno = errno;
  const char Byte = static_cast<char>(Signal);
  // A full pipe already holds requests enough; dropping one is fine.
  [[maybe_unused]] const ssize_t Written = write(SignalPipe[1], &Byte, 1);
  errno = SavedErrno;
}

}  // namespace

TAgentSignals::TAgentSignals(QObject* Parent) : QObject(Parent) {
  if (SignalPipe[0] < 0 && pipe2(SignalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
    return;
  auto* Notifier =
      new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
  connect(Notifier, &QSocketNotifier::activated, this, &TAgentSignals::Drain);

  struct sigaction Action {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  // Restarting keeps the probing threads' system calls free of EINTR.
  Action.sa_flags = SA_RESTART;
  FInstalled = true;
  for (const int Signal : {SIGTERM, SIGINT, SIGHUP})
    if (sigaction(Signal, &Action, nullptr) != 0) FInstalled = false;
}

TAgentSignals::~TAgentSignals() {
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  for (const int Signal : {SIGTERM, SIGINT, SIGHUP})
    sigaction(Signal, &Default, nullptr);
}

void TAgentSignals::Drain() {
  char Bytes[64];
  ssize_t Count = 0;
  // Several signals may wait; each is answered once, in the order they came.
  while ((Count = read(SignalPipe[0], Bytes, sizeof Bytes)) > 0)
    for (ssize_t I = 0; I < Count; ++I) {
      if (Bytes[I] == SIGHUP)
        Q_EMIT ReloadRequested();
      else
        Q_EMIT TerminateRequested(Bytes[I]);
    }
}
