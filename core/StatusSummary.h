#pragma once
// The one-line summary of a session that the window's status line and the
// agent's status page show: how long the run is on and how many targets
// are in which state.

#include <QString>

#include "uMonitor.h"

class TMonitorSession;
class TTargetList;

struct TStateCounts {
  int Up = 0;
  int Warning = 0;  // loss or slow
  int Down = 0;
  int Paused = 0;
  // Targets checking their first result or outside a run count in none.
  void Add(TTargetState State);
};
TStateCounts CountStates(const TTargetList& List);
// "12 Ziele: 10 erreichbar, 1 Warnung, 1 Ausfall, 0 pausiert".
QString StateCountsText(int Total, const TStateCounts& Counts);

// "Überwachung läuft seit 5 min 03 s  ·  12 Ziele: 10 erreichbar,
// 1 Warnung, 1 Ausfall, 0 pausiert", or "Überwachung gestoppt  ·  12 Ziele".
QString StatusSummaryText(const TMonitorSession& Session);
