#include "StatusSummary.h"

#include "Clock.h"
#include "MonitorSession.h"
#include "TextFormat.h"

TStateCounts CountStates(const TTargetList& List) {
  TStateCounts Counts;
  for (const auto& T : List.Items()) {
    switch (T->State) {
      case tsUp:
        ++Counts.Up;
        break;
      case tsLoss:
      case tsSlow:
        ++Counts.Warning;
        break;
      case tsDown:
        ++Counts.Down;
        break;
      case tsPaused:
        ++Counts.Paused;
        break;
      case tsUnknown:
      case tsStopped:
        break;
    }
  }
  return Counts;
}

QString StatusSummaryText(const TMonitorSession& Session) {
  const int Total = Session.Targets().Count();
  if (!Session.Running())
    return QStringLiteral("Überwachung gestoppt  ·  %1 Ziele").arg(Total);
  const TStateCounts Counts = CountStates(Session.Targets());
  return QStringLiteral(
             "Überwachung läuft seit %1  ·  %2 Ziele: %3 erreichbar, "
             "%4 Warnung, %5 Ausfall, %6 pausiert")
      .arg(FormatDuration(Session.RunDuration()))
      .arg(Total)
      .arg(Counts.Up)
      .arg(Counts.Warning)
      .arg(Counts.Down)
      .arg(Counts.Paused);
}
