/*
 * Reports the service's state through sd_notify; Ready also starts the timer that feeds the
 * watchdog, and Stopping ends it.
 */
#include "SystemdNotify.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

TSystemdNotifier::TSystemdNotifier(QObject* Parent) : QObject(Parent) {
  connect(&FWatchdog, &QTimer::timeout, this,
          [] { sd_notify(0, "WATCHDOG=1"); });
}

void TSystemdNotifier::Ready(const QString& Status) {
  QString Line = Status;
  // A line break would start another assignment.
  Line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  sd_notify(0, QByteArray("READY=1\nSTATUS=" + Line.toUtf8()).constData());
  uint64_t Usec = 0;
  if (sd_watchdog_enabled(0, &Usec) <= 0) return;
  // From microseconds to half the time in milliseconds: 30000000 gives 15000. The clamp prevents a
  // 0 ms timer.
  const uint64_t HalfMs = Usec / 2000;
  FWatchdog.start(int(std::clamp<uint64_t>(HalfMs, 1, INT32_MAX)));
}

void TSystemdNotifier::Stopping() {
  FWatchdog.stop();
  sd_notify(0, "STOPPING=1");
}
