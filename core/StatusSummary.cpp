/*
 * Tallies the targets' states and formats the counts for the running session's line; a stopped
 * session gets only the total.
 */
#include "StatusSummary.h"

#include "Clock.h"
#include "MonitorSession.h"
#include "TextFormat.h"

void TStateCounts::Add(TTargetState State) {
  switch (State) {
    case tsUp:
      ++Up;
      break;
    case tsLoss:
    case tsSlow:
      ++Warning;
      break;
    case tsDown:
      ++Down;
      break;
    case tsPaused:
      ++Paused;
      break;
    // Counted only in the caller's total: of 12 targets with 2 unknown, the four counts add up to
    // 10.
    case tsUnknown:
    case tsStopped:
      break;
  }
}

TStateCounts CountStates(const TTargetList& List) {
  TStateCounts Counts;
  for (const auto& T : List.Items()) Counts.Add(T->State);
  return Counts;
}

QString StateCountsText(int Total, const TStateCounts& Counts) {
  // Each arg call fills the lowest-numbered placeholder left, so the calls must keep this order.
  return QStringLiteral(
             "%1 Ziele: %2 erreichbar, %3 Warnung, %4 Ausfall, "
             "%5 pausiert")
      .arg(Total)
      .arg(Counts.Up)
      .arg(Counts.Warning)
      .arg(Counts.Down)
      .arg(Counts.Paused);
}

QString StatusSummaryText(const TMonitorSession& Session) {
  const int Total = Session.Targets().Count();
  if (!Session.Running())
    return QStringLiteral("Überwachung gestoppt  ·  %1 Ziele").arg(Total);
  // One arg call with both texts fills them in a single pass.
  return QStringLiteral("Überwachung läuft seit %1  ·  %2")
      .arg(FormatDuration(Session.RunDuration()),
           StateCountsText(Total, CountStates(Session.Targets())));
}
