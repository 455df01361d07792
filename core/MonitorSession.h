#pragma once
// The running program, without any window: the target list and its
// commands, the settings in force, the monitoring run with its probe source,
// the event list with the outage log, the raw data, the INI file and the CSV
// exchange. Front ends (the main window, the headless agent) send it
// commands by target id and follow its signals; it never asks them anything.
// Everything here runs on one thread, the one the session lives on.
//
// A probe result's way: the probe source queues it; the update cycle (the
// session's own timer, every CycleMs) takes the queue, drops stale results,
// applies the rest to their targets, records the events that arise, writes
// the logs, and tells the front ends what changed: which targets, which
// events, which states.

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

#include "AlertRules.h"
#include "ClockWatch.h"
#include "DateTime.h"
#include "MinuteHistoryFile.h"
#include "MonSettings.h"
#include "MonitorRecords.h"
#include "NameWatch.h"
#include "OutageLog.h"
#include "OwnConnection.h"
#include "PathEvents.h"
#include "PathLog.h"
#include "PathWatch.h"
#include "ProbeSource.h"
#include "RawDataLog.h"
#include "RuleOutcome.h"
#include "SessionIni.h"
#include "SessionOutcome.h"
#include "Target.h"
#include "TargetChanges.h"
#include "TargetList.h"

class TClock;
class TFileSink;
class TMinuteHistoryLoad;
class TMemIniFile;
class TRouteProbe;

class TMonitorSession : public QObject {
  Q_OBJECT

 public:
  struct TSetup {
    // Read at Load and written by every save; empty: the session reads and
    // keeps nothing, and settings are shown but never changed (the demo).
    QString IniPath;
    // The INI file as the user is told about it.
    QString IniPathText;
    QString DefaultLogDir;
    TFileSink* Files = nullptr;     // not owned; DiskFiles() when null
    const TClock* Clock = nullptr;  // not owned; SystemClock() when null
    // Starts the probing of a run; empty: the user cannot start runs.
    TProbeSourceFactory StartProbing;
    // Not owned; tells whether the machine has a route at all. Null: only
    // the reference targets judge the own connection.
    TRouteProbe* Routes = nullptr;
    // The re-resolve rule of host names (tests shorten it); how long a
    // name's last addresses hold comes from the settings.
    TNameOptions NameTiming;
    // The folder of the minute aggregates (MinuteHistoryFile.h), read at
    // Load and appended to as minutes complete; empty: none is kept (the
    // demo).
    QString HistoryDir;
    // The update cycle's period. 0: the session keeps no time of its own
    // and whoever made it calls Tick (tests with a manual clock).
    int32_t CycleMs = DefaultCycleMs;
    // Whether targets keep their ring of samples for the chart.
    bool KeepHistory = true;
    // The targets of the INI file this session monitors (all when empty).
    // A session that takes only some never writes the INI file: it holds
    // part of the list, and a save would drop the rest.
    TTargetFilter TakesTarget;
  };
  static constexpr int32_t DefaultCycleMs = 250;

  // What an add or an import did, beside what the user is told.
  struct TAddOutcome : TOutcome {
    int Added = 0;
    int Skipped = 0;  // already monitored, or beyond the limit
    int Unreadable = 0;
    // The input named more addresses than can be monitored; the rest of it
    // was not read.
    bool Truncated = false;
    int32_t LastAddedId = 0;  // 0: none added
    QList<int32_t> AddedIds;  // in the order of the input
  };

  // What a reload of the INI file did. Not Ok: the file could not be read,
  // nothing changed, and Text says why (not told: the caller words it).
  // Ok: Text is the status text that sums it up (told).
  struct TReloadOutcome : TOutcome {
    // Read, but not taken: cut short, being written, no INI file.
    TReloadDefect Defect = rdNone;
    int Added = 0;
    int Removed = 0;
    // Name, spelling of the address, the active flag or how its addresses
    // are checked.
    int Changed = 0;
    int Kept = 0;  // unchanged
    bool SettingsChanged = false;
  };

  explicit TMonitorSession(TSetup Setup, QObject* Parent = nullptr);
  // Shuts a probe source down and stops the cycle; saves nothing (Finish
  // does).
  ~TMonitorSession() override;

  // --- Start and end ---------------------------------------------------------
  // Settings, targets and the window's layout from the INI file, then the
  // newest 5000 events of the outage log. Nothing without an INI path.
  // What could not be read is kept in LoadProblems for the front end, which
  // is not yet listening. The minute aggregates are read on a thread of
  // their own and handed to the targets later (MinuteHistoryLoaded); a
  // damaged history file is told then.
  void Load();
  // True while the minute aggregates are being read.
  bool MinuteHistoryLoading() const { return FHistoryLoad != nullptr; }
  // Waits for the minute aggregates and hands them over now (for tests
  // that look at them right after Load; Finish does the same).
  void AwaitMinuteHistory();
  // One text for the user per file that Load could not read (no regular
  // file, too large, access denied).
  const QStringList& LoadProblems() const { return FLoadProblems; }
  // Starts the run when the settings ask for it and targets exist; otherwise
  // says how to begin.
  void Begin();
  // The end of the program: stops the probing and the cycle (a run still on
  // is not ended with an event: StopMonitoring does that first), writes
  // what is buffered and saves when there is something to keep: the layout
  // a front end gave, or a change whose save failed. Every command saves at
  // once, so a front end without a layout (the agent) leaves the INI file
  // as it found it. A failed save and the log lines that could not be
  // written are told on stderr, as nothing else can show them any more.
  void Finish();
  // Reads settings and targets again from the INI file that an
  // administrator edited (the agent on SIGHUP). A target of the file pairs
  // with a target of the session of the same address (letter case
  // ignored), check kind and port, in order when there are several: it
  // keeps its id, state, statistics and history and takes the name, the
  // spelling of the address and the active flag of the file. Targets the
  // file no longer names are removed, new ones added (stopped or, during a
  // run, unknown), and the list takes the file's order. The events are
  // those of the commands; the probing gets the new orders and timing.
  // Nothing is saved: the file is where this came from. A file that cannot
  // be read changes nothing, nor does one that changes at every reading or
  // that CheckReloadedIni refuses (empty, cut short, no text, no target
  // while targets are monitored): the list in use stays.
  TReloadOutcome Reload();

  // --- What the front ends show ---------------------------------------------
  // Read-only: targets change through the commands below.
  const TTargetList& Targets() const { return FTargets; }
  // For those who fill a session with starting data of their own before
  // anything follows it (the demo).
  TTargetList& StartingTargets() { return FTargets; }
  const QList<TMonEvent>& Events() const { return FLog.Events(); }
  const TMonSettings& Settings() const { return FSettings; }
  const TClock& Clock() const { return *FClock; }
  bool Running() const { return FRunning; }
  // The start of the run on the wall clock as it reads now.
  TDateTime StartTime() const { return FStartTime; }
  // How long the run in progress (or the last one) has lasted, in days, on
  // the monotonic clock: a step of the wall clock does not change it.
  double RunDuration() const;
  QString OutageLogPath() const;
  QString RawLogPath(TDateTime Time) const;
  QString IniPathText() const { return FSetup.IniPathText; }
  QString DefaultLogDir() const { return FSetup.DefaultLogDir; }
  // Settings can be changed only where they are kept.
  bool KeepsSettings() const { return !FSetup.IniPath.isEmpty(); }
  // The five lines of the running program the about box shows.
  QString SystemInfoText() const;
  const TOutageLog& OutageLog() const { return FLog; }
  const TRawDataLog& RawData() const { return FRaw; }
  // The own connection during a run: lost (every active reference target
  // in outage, or no usable route), since when and why.
  bool IsOwnConnectionLost() const { return FOwn.Lost(); }
  TDateTime OwnConnectionLostSince() const { return FOwn.LostSince(); }
  QString OwnConnectionReason() const { return FOwn.Reason(); }
  // The look-ups of the named targets: addresses, look-up times, failing
  // name servers and, for targets checked at every address, their rows.
  const TNameWatch& Names() const { return FNames; }

  // Groups, dependencies, maintenance and flapping (AlertRules.h): the
  // rules of each target, the marks of the table (InMaintenance,
  // IsUnstable) and the availability without maintenance.
  const TAlertRules& AlertRules() const { return FRules; }
  const TAlertSettings& AlertSettings() const { return FAlertSettings; }
  bool InMaintenance(int32_t Id) const { return FRules.InMaintenance(Id); }
  bool IsUnstable(int32_t Id) const { return FRules.IsUnstable(Id); }
  // The text of the outage alert of Id, naming the targets behind it at
  // the moment it was alerted.
  QString OutageAlertText(int32_t Id) const;

  // The layout of the front end's window, read with the INI file. A front
  // end with a layout gives it whenever it changes; every save writes the
  // one given last, and Finish saves it.
  const TViewState& ViewState() const { return FViewState; }
  void SetViewState(const TViewState& State);

  // --- Commands on targets --------------------------------------------------
  // Creates a target for each address that is neither monitored already
  // nor beyond the limit (the name only when there is one address); one
  // event, a save and a status text. Source names the input in the event of
  // several targets; InputTruncated says that the input held more than
  // could be read (ParseAddressList). Control characters in names and
  // addresses become blanks.
  TAddOutcome AddTargets(const QStringList& Addresses, const QString& Name,
                         TCheckKind Kind, uint16_t Port, const QString& Source,
                         bool InputTruncated = false);
  // Each command on one target names it by id; an id no longer in the list
  // does nothing (the target went while a prompt was open). What the user
  // is told is returned and told (Message).
  //
  // Changes name, address, kind and port. A refusal (the address is
  // monitored already) is an error; no difference gives "Keine Änderung.".
  TOutcome ChangeTarget(int32_t Id, const QString& Address, const QString& Name,
                        TCheckKind Kind, uint16_t Port);
  TOutcome RemoveTarget(int32_t Id);
  TOutcome RemoveAllTargets();
  // A target whose address is invalid (from a hand-edited INI file) is not
  // resumed; the user is told to correct it first.
  TOutcome TogglePause(int32_t Id);
  TOutcome ResetStats(int32_t Id);
  TOutcome ResetAllStats();
  // Marks the target as a reference target of the own connection, or no
  // longer; an event, a save. Nothing when it is so already.
  TOutcome SetReference(int32_t Id, bool Reference);
  // Checks the target (a host name) at each of its addresses, or at the
  // first again; OneAddressEnough makes it reachable when one address
  // answers (only with EveryAddress). An event, a save, new orders, and
  // the status. Nothing when it is so already.
  TOutcome SetEveryAddress(int32_t Id, bool EveryAddress,
                           bool OneAddressEnough);
  // Traces the path to the target now ("Pfad verfolgen …"); its hops come
  // with PathTraceProgress as they arrive. Only during a run of a source
  // that traces; otherwise the outcome says why not.
  TOutcome TraceNow(int32_t Id);
  // What is known of the paths to the targets (baseline, last trace,
  // changes).
  const TPathWatch& Paths() const { return FPaths; }
  // The trace behind a path event of this run; null for other events and
  // for those read back from the log file.
  const TPathTrace* PathOfEvent(const TMonEvent& E) const {
    return FPathEvents.Find(E);
  }
  QString PathLogPath() const;

  // --- Commands of the alert rules (MonitorSessionRules.cpp) ---------------
  // Each returns what it did (RuleOutcome.h) and tells it (Message).
  //
  // Puts the targets into Group (blank: into none); one event, a save.
  TRuleOutcome SetGroup(const QList<int32_t>& Ids, const QString& Group);
  // Makes ParentId (0: none) the parent of Id. Refused (an error): a parent
  // that would close a cycle (roDependencyCycle), the target itself, a
  // reference target as the child.
  TRuleOutcome SetDependency(int32_t Id, int32_t ParentId);
  // Which targets a maintenance by command is for: the targets of Ids, the
  // members of Group, or all (also those added later).
  struct TMaintenanceScope {
    QList<int32_t> Ids;
    QString Group;
    bool All = false;
    static TMaintenanceScope OfTargets(const QList<int32_t>& Ids) {
      return {Ids, QString(), false};
    }
    static TMaintenanceScope OfGroup(const QString& Group) {
      return {{}, Group, false};
    }
    static TMaintenanceScope OfAll() { return {{}, QString(), true}; }
  };
  // Begins a maintenance for Length from now, or moves the end of one in
  // progress; a save, and the events "Wartung begonnen".
  TRuleOutcome StartMaintenance(const TMaintenanceScope& Scope,
                                TMaintenanceLength Length);
  // Ends a maintenance by command at once (weekly windows go on).
  TRuleOutcome EndMaintenance(const TMaintenanceScope& Scope);
  // The weekly windows of one target ("So 02:00 120, Mi 22:30 60", blank:
  // none). A text that cannot be read is refused with its message.
  TRuleOutcome SetMaintenanceWindows(int32_t Id, const QString& Text);
  // Weekly windows for all and the flapping rule; in force at once, saved.
  TRuleOutcome ApplyAlertSettings(const TAlertSettings& S);

  // --- The monitoring run ---------------------------------------------------
  // Refused with a message without targets; does nothing during a run or
  // when runs are not started here.
  void StartMonitoring();
  void StopMonitoring(const QString& Reason);
  void ToggleMonitoring();
  // The update cycle: takes and applies the probe source's results, and
  // once a minute hands the completed minutes of the targets to the
  // history folder. The session's own timer calls it every CycleMs; with
  // CycleMs 0 the maker of the session does (tests), and no front end ever
  // does.
  void Tick();
  // Applies one batch of results: stale ones (target removed, paused or
  // changed since the order) are dropped; events, raw data, one alert at
  // most. First the wall clock is checked for a step (TClockWatch): after
  // one, every time the session and its targets keep moves with it, so
  // that durations, outage times and availabilities go on as measured on
  // the monotonic clock, and one event notes it; a result stamped before
  // the step is placed by its monotonic stamp. "ICMP nicht verfügbar" is a
  // fault of the setup, not of the target: it shows in the target's last
  // message, and once per run one event and one error message say how to
  // allow ICMP.
  void ApplyResults(const QList<TProbeResult>& Given);
  // A run already in progress since StartTime (the demo's), fed by Source.
  void AdoptRun(std::unique_ptr<TProbeSource> Source, TDateTime StartTime);

  // --- Settings -------------------------------------------------------------
  // The settings the user confirmed: in force at once (the probing gets the
  // new timing), saved, and a status text.
  void ApplySettings(const TMonSettings& S);
  // Replaces the settings silently (starting data).
  void SetSettings(const TMonSettings& S) { FSettings = S; }

  // --- Events and files -----------------------------------------------------
  void RecordEvents(const QList<TMonEvent>& Events);
  void AddGlobalEvent(TEventKind Kind, const QString& TargetText,
                      const QString& AddressText, const QString& Details);
  void AddTargetEvent(const TTarget& T, TEventKind Kind,
                      const QString& Details);
  // Pending outage-log lines, the raw-data buffer and the daily clean-up.
  void FlushLogs();
  // Settings, targets and layout to the INI file; a failure changes nothing
  // on disk and is told as a warning (and returned). Nothing for a
  // session that takes only some of the file's targets (TakesTarget).
  TOutcome Save();
  // The log folder, created, for the file manager; empty when the session
  // keeps no files.
  QString LogFolderToOpen();
  // The INI file, saved first, for an editor; empty when there is none.
  QString IniFileToOpen();

  // --- CSV exchange ---------------------------------------------------------
  // Writes a table (the header row first) as an export file; a failure is
  // an error.
  TOutcome ExportTable(const QString& FileName, const QList<QStringList>& Rows);
  // The target list file.
  TOutcome ExportTargetList(const QString& FileName);
  // Adds the targets of a list file; what could not be read is told.
  TAddOutcome ImportTargets(const QString& FileName);

 Q_SIGNALS:
  // Targets were added or removed: rows come and go.
  void TargetListChanged();
  // States and statistics of targets changed (a cycle's results, a reset):
  // the ids of the targets whose cells changed.
  void TargetsUpdated(const TTargetChanges& Changes);
  // Name, address, check or the active flag of one target changed.
  void TargetChanged(int32_t Id);
  // The event list changed: new events were recorded.
  void EventsChanged();
  void RunStateChanged(bool Running);
  void SettingsChanged();
  // Everything the session tells the user, each with its severity.
  void Message(const TOutcome& Outcome);
  // One update cycle is over; Seconds is what it took.
  void CycleEnded(double Seconds);
  // The minute aggregates read at start are in the targets now.
  void MinuteHistoryLoaded();
  // Targets that began an outage in one batch: one alert for all of them.
  // Outages that began while the own connection was lost are not among
  // them; those still going on a few checks after the connection came back
  // are alerted then, once. Never from a source that alerts nobody (the
  // demo), like the three signals below.
  void OutageAlert(const QList<int32_t>& Ids);
  // The results of one batch that reached their targets, in order, sent
  // after the targets took them and before TargetsUpdated; stale results
  // are not in it. For followers that need every single result (the
  // agent's response-time histograms); the list is only built while
  // something is connected.
  void ResultsApplied(const QList<TProbeResult>& Results);
  // Targets whose alerted outage ended in one batch, with its duration.
  void ReturnAlert(const QList<TOutageReturn>& Returns);
  // The own connection was lost (also already at the start of a run): one
  // alert; Reason as in the event "Eigene Verbindung unterbrochen".
  void OwnConnectionLost(const QString& Reason);
  // It is back after Duration (days), as in "Eigene Verbindung wieder da".
  void OwnConnectionRestored(double Duration);
  // A path trace finished (Trace.Done), or a manual one has new hops. Its
  // events are recorded before.
  void PathTraceProgress(const TPathTrace& Trace);
  // Targets that became unstable in one batch ("Ziel unstabil"): one alert
  // each instead of one per outage; their outages and returns are not in
  // OutageAlert and ReturnAlert until they hold still again.
  void UnstableAlert(const QList<int32_t>& Ids);
  // The look-ups of all named targets fail at once (their last addresses
  // are still probed): one alert; Reason is the resolver's, in German.
  void NameResolutionDisturbed(const QString& Reason);

 private:
  TDateTime Now() const;
  void PushJobs();
  void TakeAndApply();
  void FollowNames();
  TNameOptions NameOptions() const;
  // Tells Outcome (Message) when it has a text, and returns it.
  TOutcome Tell(const TOutcome& Outcome);
  TOutcome Status(const QString& Text) { return Tell(TOutcome::Info(Text)); }
  TOutcome Warn(const QString& Text) { return Tell(TOutcome::Warning(Text)); }
  TOutcome Refuse(const QString& Text) { return Tell(TOutcome::Error(Text)); }
  TRuleOutcome TellRule(const TRuleOutcome& Outcome) {
    Tell(Outcome);
    return Outcome;
  }
  void TellIcmpUnavailable();
  void TellDroppedLines(const QString& Notice);
  // A step of the wall clock since the last look: times moved, noted.
  void FollowClock();
  void NoteClockStep(double Days);
  // True when R was stamped before the last step of the wall clock; Time
  // is then its time as the clock reads now.
  bool Place(const TProbeResult& R, TDateTime& Time) const;
  void AfterTargetsAdded(TAddOutcome& Outcome, const QString& Source);
  int CreateTargets(const QStringList& Addresses, const QString& Name,
                    TCheckKind Kind, uint16_t Port, TAddOutcome& Outcome);
  // The event of a removal, then the removal itself.
  void DropTarget(TTarget& T);
  // Pauses or resumes T with its event; no save, no orders.
  void SetActive(TTarget& T, bool Active);
  bool ReloadSettings(const TMemIniFile& Ini);
  // The entries of the file that this session monitors.
  QList<TTargetEntry> TakenEntries(const QList<TTargetEntry>& Entries) const;
  void ReloadTargets(const QList<TTargetEntry>& Entries,
                     TReloadOutcome& Outcome);
  // Name and address spelling of a reloaded target; true when they differ.
  bool Rename(TTarget& T, const TTargetEntry& E);
  bool AlertsOnOutage() const;
  // Path traces (SessionPaths.cpp).
  bool Tracing() const;
  void RequestTrace(const TTarget& T, TTraceReason Reason);
  void RequestOutageTraces(const QList<TOwnConnection::TNewOutage>& Outages,
                           const TOwnConnection::TOutcome& Own);
  void RequestDueTraces();
  void TakePathTraces();
  void TakePathTrace(const TPathTrace& Trace);
  // The event just recorded of Kind keeps Trace as its hops.
  void KeepPathOfEvent(TEventKind Kind, const TPathTrace& Trace);
  // Maintenance begun or ended by now, recorded; a save when one by
  // command ran out.
  void JudgeMaintenance();
  QList<TTarget*> ScopeTargets(const TMaintenanceScope& Scope);
  QString ScopeText(const TMaintenanceScope& Scope,
                    const QList<TTarget*>& Targets) const;
  // The rules of the targets Load just appended, one per entry; windows
  // that cannot be read are told among the load problems.
  void TakeTargetRules(const QList<TTargetEntry>& Entries);
  // Starts reading the minute aggregates of the history folder.
  void LoadMinuteHistory();
  // The minutes read to the targets of their keys (the list may have
  // changed meanwhile), then what completed while they were read to the
  // folder.
  void TakeMinuteHistory();
  // Ends the minutes no result can come for any more (All: every minute in
  // progress, at a stop) and appends them to the history folder; while the
  // folder is being read they wait in FPendingMinutes.
  void FlushMinutes(bool All);
  using TMinutesToWrite =
      std::map<int64_t, std::vector<TMinuteHistoryFile::TEntry>>;
  void AppendMinutes(const TMinutesToWrite& ByMinute);

  TSetup FSetup;
  TFileSink* FFiles;
  const TClock* FClock;
  TTargetList FTargets;
  TMonSettings FSettings;
  TViewState FViewState;
  bool FViewStateGiven = false;  // a front end with a layout follows
  TOutageLog FLog;
  TRawDataLog FRaw;
  std::unique_ptr<TProbeSource> FSource;
  bool FRunning = false;
  TDateTime FStartTime = 0;
  int64_t FStartMonotonic = 0;  // the monotonic clock at FStartTime
  TClockWatch FClockWatch;
  bool FIcmpUnavailableTold = false;
  QStringList FLoadProblems;
  bool FSaveFailed = false;  // the state on disk is older than in memory
  TOwnConnection FOwn;
  TPathWatch FPaths;
  TPathLog FPathLog;
  // References traced for the own connection: their path goes into its
  // event, not one of their own.
  QSet<int32_t> FOwnTraces;
  TPathEventHops FPathEvents;
  TAlertRules FRules;
  TAlertSettings FAlertSettings;
  TNameWatch FNames;
  std::unique_ptr<TMinuteHistoryFile> FHistory;
  std::unique_ptr<TMinuteHistoryLoad> FHistoryLoad;
  TMinutesToWrite FPendingMinutes;
  int64_t FMinutesDue = -1;  // the last minute handed on
  QDate FHistoryCleaned;     // the day old history files were last deleted
  bool FHistoryFailureTold = false;
  QTimer FCycle;
};
