#pragma once
// The hops behind the path events of the outage log ("Pfad bei Ausfall",
// "Pfad geändert"), kept for the front ends that show them beside the log.
// An event names its path in one sentence only; the trace that gave it is
// kept here, the newest MaxKept of them. Events read back from the log file
// at start have none: their hops are in Pfade.csv.

#include <QString>

#include <deque>

#include "PathTrace.h"
#include "uMonitor.h"

class TPathEventHops {
 public:
  static constexpr size_t MaxKept = 500;

  // The trace that gave event E, recorded just now.
  void Keep(const TMonEvent& E, const TPathTrace& Trace);
  // The trace of E, matched by its time, kind and address; null when none
  // is kept (an event of an earlier run, or one that is no path event).
  const TPathTrace* Find(const TMonEvent& E) const;

 private:
  struct TKept {
    TDateTime Time;
    TEventKind Kind;
    QString Address;
    TPathTrace Trace;
  };
  std::deque<TKept> FKept;  // oldest first
};
