#pragma once
// What the session knows about the paths to its targets: per target the
// baseline (the last path seen while the target answered), the addresses
// recently seen at each hop, the last trace and the changes counted; the
// texts of the path events; when the periodic traces are due.
//
// Route changes. A trace taken while the target answers is compared with
// the baseline: it differs when the target answers at another hop than in
// the baseline, or when at some hop every address that answered is one that
// hop has not shown in the last traces (each hop remembers up to
// MaxAlternates addresses, the newest kept). A hop silent in either trace
// is no difference. A differing trace is only a suspicion: one more trace
// follows at once, and only when it differs too is the path changed ("Pfad
// geändert", the new path the baseline). Otherwise the addresses of both
// join their hops: a load-balanced hop that alternates between a few
// addresses is learnt, not reported.

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>

#include "PathTrace.h"
#include "uMonitor.h"

class TTargetList;

// "bis Hop 3 (10.0.0.1) erreichbar, ab Hop 4 keine Antwort – vorher Hop 4:
// 10.0.1.1": where a trace ends, with what the baseline had at the first
// hop that failed (when it had an answer there). Baseline may be null.
QString OutageSentence(const TPathTrace& Trace,
                       const QList<TPathHop>* Baseline);
// The answering hops in order, "*" for a silent one:
// "198.18.0.2 · 198.18.1.2 · * · 198.18.3.2".
QString ShortPath(const QList<TPathHop>& Hops);

struct TPathMemory {
  static constexpr int32_t MaxAlternates = 4;

  bool HasBaseline = false;
  QList<TPathHop> Baseline;
  bool BaselineReached = false;
  // Per hop (index hop - 1): addresses seen answering there, oldest first.
  QList<QList<TIpAddress>> Seen;
  // A check differed from the baseline; the next trace decides.
  bool Suspect = false;
  TPathTrace SuspectTrace;
  bool HasLast = false;
  TPathTrace Last;  // the last finished trace of any reason
  int64_t Changes = 0;
};

// The rule above, for one trace against a memory with a baseline.
bool PathDiffers(const TPathMemory& Memory, const TPathTrace& Trace);

class TPathWatch {
 public:
  // What a finished trace asks of the session.
  struct TVerdict {
    bool Event = false;
    TEventKind Kind = ekPathAtOutage;
    QString Details;
    bool Confirm = false;  // trace the target once more, now
  };

  // A finished trace of a target. TargetAnswers: the target is not in
  // outage (only such traces build the baseline).
  TVerdict Take(const TPathTrace& Trace, bool TargetAnswers);
  // The targets whose periodic trace is due at Now: active, answering, and
  // their turn came. The first trace of each is spread over the first
  // minute of a run (at most over the period), later ones over the period,
  // by a fixed share of the period per target id.
  QList<int32_t> DueChecks(const TTargetList& Targets, TDateTime Now,
                           int32_t PeriodMin);
  // Schedules afresh (a new run) and forgets removed targets.
  void Restart(const TTargetList& Targets);
  const TPathMemory* Memory(int32_t Id) const;

 private:
  void Learn(TPathMemory& M, const TPathTrace& Trace);
  void MakeBaseline(TPathMemory& M, const TPathTrace& Trace);

  QHash<int32_t, TPathMemory> FMemory;
  // When each answering target's next periodic trace is due; apart from
  // the memories, as every update cycle reads it for every target and a
  // memory holds whole traces.
  QHash<int32_t, TDateTime> FNextCheck;
};
