#pragma once
// The rules that decide whether an outage is worth an alert, beyond the own
// connection (OwnConnection.h):
// - groups: free text per target ("Filiale Lindtal"), for the table and as
//   a label of the agent's series;
// - dependencies: a target behind another (a router) alerts nothing of its
//   own while that one or any further ancestor is in outage; its outage is
//   logged with the note "(hinter <Name> nicht erreichbar)", and the
//   ancestor's alert names how many targets are behind it. Reference
//   targets of the own connection are the root of every tree: their own
//   parent is never followed;
// - maintenance: by a command for a length or until ended (per target, per
//   group, for all) and by weekly windows (per target and for all). Probing
//   goes on; outages are logged with "(Wartung)" and alert nobody. The
//   availability is also kept with the maintenance time left out;
// - flapping: more than FlapChanges changes between outage and return
//   within FlapMinutes make a target "unstabil": one alert and one event,
//   and its outages and returns alert nobody until it has held still for
//   FlapMinutes ("Ziel wieder stabil").
// An outage held back by one of these that still goes on once the reason
// is gone and the grace time of the own connection has passed (the
// recovery streak, RecheckGraceDays) is alerted then, once.
//
// Everything here is kept per target id; the session feeds it and owns the
// targets.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>

#include "MaintenanceWindows.h"
#include "OwnConnection.h"
#include "uMonitor.h"

class TMemIniFile;
class TTargetList;

// "Until ended": a maintenance by command without an end.
constexpr TDateTime MaintenanceOpenEnd = 1e9;

// The lengths a maintenance by command may have.
enum TMaintenanceLength : uint8_t {
  mlHalfHour,
  mlOneHour,
  mlTwoHours,
  mlEightHours,
  mlUntilEnded
};
// "30 min", "1 h", "2 h", "8 h", "bis auf Weiteres".
extern const std::array<const char*, 5> MaintenanceLengthTexts;
// The end of a maintenance of Length begun at Start.
TDateTime MaintenanceEnd(TMaintenanceLength Length, TDateTime Start);

// The settings of these rules in "[Ueberwachung]": "UnstabilWechsel",
// "UnstabilMinuten", "Wartung" (weekly windows for all targets).
struct TAlertSettings {
  int32_t FlapChanges = 5;   // 1 … 100
  int32_t FlapMinutes = 10;  // 1 … 1440
  QList<TWeeklyWindow> Windows;
  // Why "Wartung" of the file could not be read (German); the windows
  // are then none.
  QString WindowsProblem;

  void Clamp();
  void LoadFromIni(const TMemIniFile& Ini);
  void SaveToIni(TMemIniFile& Ini) const;
  bool operator==(const TAlertSettings& Other) const {
    return FlapChanges == Other.FlapChanges &&
           FlapMinutes == Other.FlapMinutes && Windows == Other.Windows;
  }
};

// What the INI file keeps of one target for these rules ("Gruppe",
// "AbhaengigVon", "Wartung", "WartungBis", "WartungFuer" in its section).
struct TTargetRules {
  QString Group;
  // The parent's address text as the table shows it ("10.0.0.1",
  // "10.0.0.1:443" for a TCP check): it survives the renumbering of the
  // sections.
  QString Parent;
  QList<TWeeklyWindow> Windows;
  QString WindowsProblem;  // as in TAlertSettings
  // A maintenance by command: its end (0: none, MaintenanceOpenEnd: until
  // ended) and, when it was given for a group, "Gruppe <Name>".
  TDateTime MaintenanceUntil = 0;
  QString MaintenanceScope;

  bool operator==(const TTargetRules& Other) const {
    return Group == Other.Group && Parent == Other.Parent &&
           Windows == Other.Windows &&
           MaintenanceUntil == Other.MaintenanceUntil &&
           MaintenanceScope == Other.MaintenanceScope;
  }
};
// Control characters of group and parent become blanks; bad windows are
// left out with their problem noted.
TTargetRules ReadTargetRules(const TMemIniFile& Ini, const QString& Section);
// Only the keys that are set.
void WriteTargetRules(TMemIniFile& Ini, const QString& Section,
                      const TTargetRules& Rules);

// The load problem of weekly windows that cannot be read, for Whom ("alle
// Ziele" or a target's name).
QString WindowsProblemText(const QString& Problem, const QString& Whom);

// The alert of an outage: "Ausfall: Router Lindtal", with the targets
// behind it "Ausfall: Router Lindtal – 37 abhängige Ziele nicht erreichbar".
QString OutageAlertText(const TTarget& T, int Dependants);

class TAlertRules {
 public:
  // What one judgement of a batch adds.
  struct TOutcome {
    QList<TMonEvent> Events;        // maintenance: recorded before the batch
    QList<int32_t> Unstable;        // newly unstable: one alert each
    QList<int32_t> Overdue;         // held outages that are alerted now
    bool MaintenanceEnded = false;  // a maintenance by command ran out
  };

  // --- Per target ----------------------------------------------------------
  const TTargetRules& Of(int32_t Id) const;
  void Set(int32_t Id, const TTargetRules& Rules);
  void Forget(int32_t Id);
  void ForgetAll();  // every target; the rules for all stay
  // A target's address text changed: dependants follow it.
  void RenameParent(const QString& Before, const QString& After);

  // --- Views -------------------------------------------------------------
  bool InMaintenance(int32_t Id) const;
  bool IsUnstable(int32_t Id) const { return FUnstable.contains(Id); }
  // The parent T depends on: none for a reference target, a parent text
  // that names no target or names T itself.
  const TTarget* ParentOf(const TTargetList& Targets, const TTarget& T) const;
  // The nearest ancestor of T in outage, or null. A cycle (a hand-edited
  // INI file) ends the walk.
  const TTarget* DownAncestor(const TTargetList& Targets,
                              const TTarget& T) const;
  // Whether making Parent the parent of Child would close a cycle.
  bool WouldCycle(const TTargetList& Targets, const TTarget& Child,
                  const TTarget& Parent) const;
  // Active targets behind T, at any depth.
  int DependantCount(const TTargetList& Targets, const TTarget& T) const;
  // The targets with an ancestor in outage now, all of them at once (the
  // agent asks at every scrape).
  QSet<int32_t> BehindOutage(const TTargetList& Targets) const;
  // As TTarget::Availability, with the time in maintenance left out.
  double AvailabilityWithoutMaintenance(const TTarget& T) const;

  // --- Maintenance for all ---------------------------------------------------
  TDateTime GlobalUntil() const { return FGlobalUntil; }
  void SetGlobalUntil(TDateTime Until) { FGlobalUntil = Until; }
  bool GlobalMaintenance() const { return FGlobalActive; }
  // "[Ueberwachung] WartungBis".
  void LoadGlobalFromIni(const TMemIniFile& Ini);
  void SaveGlobalToIni(TMemIniFile& Ini) const;

  // --- Judging -------------------------------------------------------------
  // The start or stop of a run: no instability, nothing held.
  void ResetRun();
  // The wall clock was set: the times kept read as it reads now.
  void ShiftTimes(double Days);
  // Statistics of T start afresh.
  void ResetStats(int32_t Id);
  // Maintenance that began or ended by Now: one event per target, one
  // for all, one per group of a command.
  void JudgeMaintenance(const TTargetList& Targets, TDateTime Now,
                        const TAlertSettings& Settings, TOutcome& Outcome);
  // Counts the availability without maintenance: T took a result that moved
  // its monitored time and outage time from the values before.
  void Account(const TTarget& T, double MonitoredBefore, double DownBefore);
  // The changes of a batch, before anything is taken out of them: may make
  // targets unstable.
  void NoteChanges(const TTargetList& Targets,
                   const QList<TOwnConnection::TNewOutage>& NewOutages,
                   const QList<TOutageReturn>& Returns, TDateTime Now,
                   const TAlertSettings& Settings, QList<TMonEvent>& Events,
                   TOutcome& Outcome);
  // After the own connection took its share: holds back the outages of
  // targets in maintenance, behind an ancestor in outage or unstable (with
  // their notes in Events), takes the returns of unstable targets out of
  // Returns, ends instability, and hands out held outages that outlast
  // their reason. DependantsOf gets, for every outage left to alert, the
  // count of targets behind it.
  void JudgeBatch(const TTargetList& Targets,
                  QList<TOwnConnection::TNewOutage>& NewOutages,
                  QList<TOutageReturn>& Returns, QList<TMonEvent>& Events,
                  TDateTime Now, const TMonSettings& Monitor,
                  const TAlertSettings& Settings, TOutcome& Outcome);
  // Targets behind the last alerted outage of Id (0 when none).
  int AlertedDependants(int32_t Id) const { return FAlerted.value(Id, 0); }

 private:
  struct TMaintenanceTime {
    int32_t Gen = 0;
    double Monitored = 0;  // days
    double Down = 0;
  };

  bool OwnMaintenance(const TTargetRules& Rules, TDateTime Now) const;
  void JudgeGlobal(TDateTime Now, const TAlertSettings& Settings,
                   TOutcome& Outcome);
  class TTree;  // the targets by the parents they name
  bool HeldReason(const TTree& Tree, const TTarget& T) const;
  void EndStability(const TTargetList& Targets, TDateTime Now,
                    const TAlertSettings& Settings, QList<TMonEvent>& Events);
  void JudgeHeld(const TTargetList& Targets, TDateTime Now,
                 const TMonSettings& Monitor, TOutcome& Outcome);

  QHash<int32_t, TTargetRules> FRules;
  QSet<int32_t> FOwnActive;  // targets in a maintenance of their own
  QHash<int32_t, TDateTime> FOwnSince;
  TDateTime FGlobalUntil = 0;
  bool FGlobalActive = false;
  TDateTime FGlobalSince = 0;
  QHash<int32_t, TMaintenanceTime> FMaintenanceTime;
  // Times of the last changes per target, within FlapMinutes.
  QHash<int32_t, std::deque<TDateTime>> FChanges;
  QSet<int32_t> FUnstable;
  // Held outages: 0 while their reason lasts, else when to alert them.
  QHash<int32_t, TDateTime> FHeld;
  QHash<int32_t, int> FAlerted;
};
