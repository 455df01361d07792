#pragma once
// The agent's answers to the system's signals, on its own event loop:
// SIGTERM and SIGINT end the program the normal way, SIGHUP reloads the
// INI file. The handlers themselves only write a byte into a pipe (all a
// signal handler may safely do); a socket notifier reads it.

#include <QObject>

class TAgentSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; false when the pipe or a handler cannot be set
  // up (the signals then keep their default action). One per process.
  explicit TAgentSignals(QObject* Parent = nullptr);
  ~TAgentSignals() override;
  bool Installed() const { return FInstalled; }

 Q_SIGNALS:
  void TerminateRequested(int Signal);
  void ReloadRequested();

 private:
  void Drain();
  bool FInstalled = false;
};
