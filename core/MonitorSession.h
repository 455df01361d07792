#pragma once
// The running program, without any window: the target list and its
// commands, the settings in force, the monitoring run with its probe source,
// the event list with the outage log, the raw data, the INI file and the CSV
// exchange. Front ends (the main window, the headless agent) send it
// commands and follow its signals; it never asks them anything. Everything
// here runs on one thread, the one the session lives on.
//
// A probe result's way: the probe source queues it; Tick (every 250 ms,
// driven by the front end) takes the queue, drops stale results, applies the
// rest to their targets, records the events that arise, writes the logs,
// and tells the front ends what changed.

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "ClockWatch.h"
#include "NameWatch.h"
#include "OutageLog.h"
#include "OwnConnection.h"
#include "ProbeSource.h"
#include "RawDataLog.h"
#include "SessionIni.h"
#include "TargetList.h"
#include "uMonitor.h"

class TClock;
class TFileSink;
class TMinuteHistoryFile;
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
  };

  // What an add or an import did.
  struct TAddOutcome {
    int Added = 0;
    int Skipped = 0;  // already monitored, or beyond the limit
    int Unreadable = 0;
    // The input named more addresses than can be monitored; the rest of it
    // was not read.
    bool Truncated = false;
    TTarget* LastAdded = nullptr;
  };

  // What a reload of the INI file did.
  struct TReloadOutcome {
    bool Done = false;  // false: the file could not be read; nothing changed
    QString Failure;    // why not, in German
    // Read, but not taken: cut short, being written, no INI file.
    TReloadDefect Defect = rdNone;
    int Added = 0;
    int Removed = 0;
    // Name, spelling of the address, the active flag or how its addresses
    // are checked.
    int Changed = 0;
    int Kept = 0;  // unchanged
    bool SettingsChanged = false;
    QString Text;  // the status text that sums it up
  };

  explicit TMonitorSession(TSetup Setup, QObject* Parent = nullptr);
  // Shuts a probe source down; saves nothing (Finish does).
  ~TMonitorSession() override;

  // --- Start and end ---------------------------------------------------------
  // Settings, targets and the window's layout from the INI file, then the
  // newest 5000 events of the outage log. Nothing without an INI path.
  // What could not be read is kept in LoadProblems for the front end, which
  // is not yet listening.
  void Load();
  // One text for the user per file that Load could not read (no regular
  // file, too large, access denied).
  const QStringList& LoadProblems() const { return FLoadProblems; }
  // Starts the run when the settings ask for it and targets exist; otherwise
  // says how to begin.
  void Begin();
  // The end of the program: stops the probing (a run still on is not ended
  // with an event: StopMonitoring does that first), writes what is buffered
  // and saves when there is something to keep: the layout of a front end
  // that has one, or a change whose save failed. Every command saves at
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
  const TTargetList& Targets() const { return FTargets; }
  // For those who fill a session with starting data of their own (the
  // demo); commands go through the methods below.
  TTargetList& Targets() { return FTargets; }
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

  // The layout of the front end's window, read with the INI file; the
  // provider gives the current one at every save.
  const TViewState& ViewState() const { return FViewState; }
  void SetViewStateProvider(std::function<TViewState()> Provider);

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
  // Changes name, address, kind and port of T. A refusal (the address is
  // monitored already) goes to UserMessage and returns false; no difference
  // gives the status "Keine Änderung.".
  bool ChangeTarget(TTarget& T, const QString& Address, const QString& Name,
                    TCheckKind Kind, uint16_t Port);
  void RemoveTarget(TTarget& T);
  void RemoveAllTargets();
  // A target whose address is invalid (from a hand-edited INI file) is not
  // resumed; the user is told to correct it first.
  void TogglePause(TTarget& T);
  void ResetStats(TTarget& T);
  void ResetAllStats();
  // Marks T as a reference target of the own connection, or no longer;
  // an event, a save. Nothing when it is so already.
  void SetReference(TTarget& T, bool Reference);
  // Checks T (a host name) at each of its addresses, or at the first
  // again; OneAddressEnough makes it reachable when one address answers.
  // An event, a save, new orders. Nothing when it is so already.
  void SetEveryAddress(TTarget& T, bool EveryAddress, bool OneAddressEnough);

  // --- The monitoring run ---------------------------------------------------
  // Refused with a message without targets; does nothing during a run or
  // when runs are not started here.
  void StartMonitoring();
  void StopMonitoring(const QString& Reason);
  void ToggleMonitoring();
  // The update cycle: takes and applies the probe source's results, and
  // once a minute hands the completed minutes of the targets to the
  // history folder.
  void Tick();
  // Applies one batch of results: stale ones (target removed, paused or
  // changed since the order) are dropped; events, raw data, one alert at
  // most. First the wall clock is checked for a step (TClockWatch): after
  // one, every time the session and its targets keep moves with it, so
  // that durations, outage times and availabilities go on as measured on
  // the monotonic clock, and one event notes it; a result stamped before
  // the step is placed by its monotonic stamp. "ICMP nicht verfügbar" is a
  // fault of the setup, not of the target: it shows in the target's last
  // message, and once per run one event and one UserMessage say how to allow
  // ICMP.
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
  // on disk and is told in the status line (and returned).
  QString Save();
  // The log folder, created, for the file manager; empty when the session
  // keeps no files.
  QString LogFolderToOpen();
  // The INI file, saved first, for an editor; empty when there is none.
  QString IniFileToOpen();

  // --- CSV exchange ---------------------------------------------------------
  // Writes a table (the header row first) as an export file; empty text on
  // success, else the message for the user.
  QString ExportTable(const QString& FileName, const QList<QStringList>& Rows);
  // The target list file; the outcome goes to UserMessage / StatusMessage.
  void ExportTargetList(const QString& FileName);
  // Adds the targets of a list file; what could not be read is told.
  TAddOutcome ImportTargets(const QString& FileName);

 Q_SIGNALS:
  // Targets were added or removed: rows come and go.
  void TargetListChanged();
  // States and statistics of the targets changed (a batch, a reset).
  void TargetsUpdated();
  // Name, address, check or the active flag of one target changed.
  void TargetChanged(int32_t Id);
  // The event list changed.
  void EventsChanged();
  void RunStateChanged(bool Running);
  void SettingsChanged();
  // A confirmed outcome for the status line.
  void StatusMessage(const QString& Text);
  // A refusal or a notice the user must acknowledge.
  void UserMessage(const QString& Text);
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
  // The look-ups of all named targets fail at once (their last addresses
  // are still probed): one alert; Reason is the resolver's, in German.
  void NameResolutionDisturbed(const QString& Reason);

 private:
  TDateTime Now() const;
  void PushJobs();
  void TakeAndApply();
  void FollowNames();
  TNameOptions NameOptions() const;
  void Status(const QString& Text);
  void TellIcmpUnavailable();
  void TellDroppedLines(const QString& Notice);
  // A step of the wall clock since the last look: times moved, noted.
  void FollowClock();
  void NoteClockStep(double Days);
  // True when R was stamped before the last step of the wall clock; Time
  // is then its time as the clock reads now.
  bool Place(const TProbeResult& R, TDateTime& Time) const;
  void AfterTargetsAdded(const TAddOutcome& Outcome, const QString& Source);
  int CreateTargets(const QStringList& Addresses, const QString& Name,
                    TCheckKind Kind, uint16_t Port, TAddOutcome& Outcome);
  // The event of a removal, then the removal itself.
  void DropTarget(TTarget& T);
  // Pauses or resumes T with its event; no save, no orders.
  void SetActive(TTarget& T, bool Active);
  bool ReloadSettings(const TMemIniFile& Ini);
  void ReloadTargets(const QList<TTargetEntry>& Entries,
                     TReloadOutcome& Outcome);
  // Name and address spelling of a reloaded target; true when they differ.
  bool Rename(TTarget& T, const TTargetEntry& E);
  bool AlertsOnOutage() const;
  // The minute aggregates of the history folder to their targets.
  void LoadMinuteHistory();
  // Ends the minutes no result can come for any more (All: every minute in
  // progress, at a stop) and appends them to the history folder.
  void FlushMinutes(bool All);

  TSetup FSetup;
  TFileSink* FFiles;
  const TClock* FClock;
  TTargetList FTargets;
  TMonSettings FSettings;
  TViewState FViewState;
  std::function<TViewState()> FViewStateProvider;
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
  TNameWatch FNames;
  std::unique_ptr<TMinuteHistoryFile> FHistory;
  int64_t FMinutesDue = -1;  // the last minute handed on
  QDate FHistoryCleaned;     // the day old history files were last deleted
  bool FHistoryFailureTold = false;
};
