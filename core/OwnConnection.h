#pragma once
// The machine's own connection, judged during a monitoring run. When every
// active reference target is in outage at once, or the machine has no usable
// route at all, the fault lies with the connection, not with the targets:
// one event "Eigene Verbindung unterbrochen" with the reason and one alert,
// instead of an outage alert for each target. Outages that begin during
// such a phase are logged with the note "(eigene Verbindung gestört)" and
// alert nobody; targets on loopback are judged as always. When the
// connection is back, one event "Eigene Verbindung wieder da" with the
// duration. Targets whose noted outage outlasts the phase by a grace time
// (they did not return with the connection) are alerted then.
//
// Without reference targets and with a route nothing here changes anything.

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>

#include "DateTime.h"
#include "MonSettings.h"
#include "MonitorRecords.h"
#include "Target.h"

class TRouteProbe;
class TTargetList;

// Addresses of the machine itself (127.0.0.0/8, "localhost", "::1"), by
// the typed address or the last resolved one.
bool IsLoopbackTarget(const TTarget& T);

// The end of one target's outage: its id and how long it lasted (days).
struct TOutageReturn {
  int32_t Id = 0;
  double Duration = 0;
};

// The note of an outage that began while the own connection was down.
extern const char* const OwnConnectionNote;

class TOwnConnection {
 public:
  // A new outage of one batch: its target and the index of its event in
  // the batch's event list.
  struct TNewOutage {
    TTarget* Target = nullptr;
    qsizetype EventIndex = -1;
  };

  // What a judgement changed.
  struct TOutcome {
    QList<TMonEvent> Before;  // a phase began: recorded before the batch
    QList<TMonEvent> After;   // a phase ended: recorded after it
    bool Began = false;
    bool Ended = false;
    double Duration = -1;  // days, of the phase that ended
    bool Changed() const { return Began || Ended; }
  };

  // Routes may be null: then only the reference targets are judged.
  explicit TOwnConnection(TRouteProbe* Routes) : FRoutes(Routes) {}

  bool Lost() const { return FLost; }
  TDateTime LostSince() const { return FSince; }
  const QString& Reason() const { return FReason; }

  // The start and the end of a run: no phase, nothing noted.
  void Reset();
  // The wall clock was set: the times kept read as it reads now.
  void ShiftTimes(double Days);
  // Before a batch is applied (and at the start of a run): a route that
  // vanished begins a phase at Now.
  void JudgeRoute(TDateTime Now, TOutcome& Outcome);
  // After a batch: the reference targets may begin a phase (dated to the
  // moment since which all of them have been down) or, with the route
  // usable, end one. Notes the new outages of the phase in Events and takes
  // them out of NewOutages, which then holds the outages to alert; takes
  // the returns of noted outages out of Returns.
  void JudgeBatch(const TTargetList& Targets, QList<TNewOutage>& NewOutages,
                  QList<TOutageReturn>& Returns, QList<TMonEvent>& Events,
                  TDateTime Now, const TMonSettings& Settings,
                  TOutcome& Outcome);
  // Noted outages still going on once the grace time after the end of a
  // phase has passed; each is handed out once.
  QList<int32_t> TakeOverdue(const TTargetList& Targets, TDateTime Now);

 private:
  void Begin(TDateTime Since, const QString& Reason, TOutcome& Outcome);
  void End(const TTargetList& Targets, TDateTime Now,
           const TMonSettings& Settings, TOutcome& Outcome);
  static QString ReferenceReason(const TTargetList& Targets);
  static bool AllReferencesDown(const TTargetList& Targets,
                                TDateTime& LatestStart);

  TRouteProbe* FRoutes;
  bool FRouteUsable = true;
  QString FRouteReason;
  bool FLost = false;
  TDateTime FSince = 0;
  QString FReason;
  // Targets whose outage in progress began during a phase.
  QSet<int32_t> FNoted;
  int FNotedInPhase = 0;  // outages noted in the current phase
  // After a phase: noted outages that must have ended by FRecheckAt.
  QSet<int32_t> FRecheck;
  TDateTime FRecheckAt = 0;
};
