#pragma once
// What the agent tells systemd as a service of Type=notify: that it is
// ready (listening and monitoring), that it stops, and through the
// watchdog that its event loop still turns. Outside systemd (no
// NOTIFY_SOCKET) every call does nothing.

#include <QObject>
#include <QString>
#include <QTimer>

class TSystemdNotifier : public QObject {
 public:
  explicit TSystemdNotifier(QObject* Parent = nullptr);

  // READY=1 with Status as the text "systemctl status" shows; from then on
  // the watchdog is fed every half of its time (WatchdogSec) by a timer of
  // this thread's event loop, so an agent that hangs is restarted.
  void Ready(const QString& Status);
  void Stopping();

 private:
  QTimer FWatchdog;
};
