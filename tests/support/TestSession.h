#pragma once
// A monitoring session for tests: its INI file and log folder in a
// temporary folder, a clock and a probe source the test controls, and the
// signals it sent recorded.
//
//   TTestSession S;                         // empty INI folder
//   S.WriteIni("[Ziele]\r\nAnzahl=0\r\n");   // before S.Open()
//   S.Open();  S->AddTargets(…);  S.Queue(…);  S->Tick();
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "FileSink.h"
#include "ManualClock.h"
#include "MonitorSession.h"
#include "ScriptedProbeSource.h"

class TTestSession {
 public:
  TTestSession() { QDir().mkpath(LogDir()); }

  QString Folder() const { return FDir.path(); }
  QString IniPath() const {
    return FDir.path() + QStringLiteral("/Zentrovia.ini");
  }
  QString LogDir() const { return FDir.path() + QStringLiteral("/Protokoll"); }
  QString HistoryDir() const {
    return FDir.path() + QStringLiteral("/Verlauf");
  }

  void WriteIni(const QString& Text) const {
    QFile File(IniPath());
    if (File.open(QIODevice::WriteOnly | QIODevice::Truncate))
      File.write(Text.toUtf8());
  }
  QByteArray IniBytes() const {
    QFile File(IniPath());
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }

  TMonitorSession::TSetup Setup() {
    TMonitorSession::TSetup Setup;
    Setup.IniPath = IniPath();
    Setup.IniPathText = IniPath();
    Setup.DefaultLogDir = LogDir();
    Setup.Files = &DiskFiles();
    Setup.Clock = &Clock;
    Setup.StartProbing = ScriptedSources(Sources);
    Setup.Routes = Routes;
    Setup.CycleMs = CycleMs;
    if (KeepHistory) Setup.HistoryDir = HistoryDir();
    return Setup;
  }

  // Makes the session (and loads the INI file and the log).
  TMonitorSession& Open() {
    Session = std::make_unique<TMonitorSession>(Setup());
    Record(*Session);
    Session->Load();
    // The minute aggregates are read on a thread: here at once, unless a
    // test watches the hand-over.
    if (AwaitHistory) Session->AwaitMinuteHistory();
    return *Session;
  }
  // Ends it the way the program does, and opens a new one on the files.
  TMonitorSession& Reopen() {
    Session->StopMonitoring(QStringLiteral("Programm beendet"));
    Session->Finish();
    Session.reset();
    return Open();
  }

  TMonitorSession* operator->() const { return Session.get(); }
  TMonitorSession& operator*() const { return *Session; }

  // A failed or successful result for target T at the clock's time.
  TProbeResult Result(const TTarget& T, bool Ok, double Rtt = 1,
                      const QString& Info = {}) const {
    TProbeResult R;
    R.Id = T.Id;
    R.Gen = T.Gen;
    R.Time = Clock.Now();
    R.Monotonic = Clock.MonotonicNs();
    R.Ok = Ok;
    R.RTT = Ok ? Rtt : -1;
    R.Info =
        Ok ? QString()
           : (Info.isEmpty() ? QStringLiteral("Zeitüberschreitung") : Info);
    R.Outcome = Ok ? ocAnswered : Info.isEmpty() ? ocTimedOut : ocNone;
    return R;
  }
  // A result of the outcome, with its German reason.
  TProbeResult Result(const TTarget& T, TOutcomeKind Outcome) const {
    TProbeResult R = Result(T, Outcome == ocAnswered, 1, OutcomeText(Outcome));
    R.Outcome = Outcome;
    return R;
  }
  // Queues results for the next Tick.
  void Queue(const QList<TProbeResult>& Results) { Sources.Queue += Results; }
  // One check cycle Seconds later: the active targets named in Failing
  // fail, the others answer; then the update cycle.
  void Cycle(std::initializer_list<const TTarget*> Failing,
             double Seconds = 1) {
    Clock.AdvanceSeconds(Seconds);
    QList<TProbeResult> Results;
    for (const auto& T : Session->Targets().Items()) {
      if (!T->Active) continue;
      const bool Fails =
          std::find(Failing.begin(), Failing.end(), T) != Failing.end();
      Results.append(Result(*T, !Fails));
    }
    Queue(Results);
    Session->Tick();
  }

  QList<TMonEvent> EventsOf(TEventKind Kind) const {
    QList<TMonEvent> Found;
    for (const TMonEvent& E : Session->Events())
      if (E.Kind == Kind) Found.append(E);
    return Found;
  }

  // What the session said.
  QStringList Statuses;
  QStringList Messages;
  QList<QList<int32_t>> Alerts;
  QList<QList<TOutageReturn>> Returns;
  QStringList OwnLost;        // the reasons
  QList<double> OwnRestored;  // the durations
  int ListChanges = 0;
  int Updates = 0;
  QList<TTargetChanges> UpdatedTargets;
  QList<int32_t> Changed;
  int EventChanges = 0;

  TManualClock Clock;
  TScriptedSourceLog Sources;
  TRouteProbe* Routes = nullptr;  // set before Open()
  // The test calls Tick; a test of the session's own cycle sets a period.
  int32_t CycleMs = 0;
  bool KeepHistory = false;  // minute aggregates in HistoryDir()
  bool AwaitHistory = true;  // Open waits for them
  std::unique_ptr<TMonitorSession> Session;

 private:
  void Record(TMonitorSession& S) {
    // The status line takes infos and warnings, a message box errors.
    QObject::connect(&S, &TMonitorSession::Message, [this](const TOutcome& O) {
      (O.Severity == svError ? Messages : Statuses).append(O.Text);
    });
    QObject::connect(&S, &TMonitorSession::OutageAlert,
                     [this](const QList<int32_t>& Ids) { Alerts.append(Ids); });
    QObject::connect(
        &S, &TMonitorSession::ReturnAlert,
        [this](const QList<TOutageReturn>& R) { Returns.append(R); });
    QObject::connect(&S, &TMonitorSession::OwnConnectionLost,
                     [this](const QString& Reason) { OwnLost.append(Reason); });
    QObject::connect(&S, &TMonitorSession::OwnConnectionRestored,
                     [this](double Days) { OwnRestored.append(Days); });
    QObject::connect(&S, &TMonitorSession::TargetListChanged,
                     [this] { ++ListChanges; });
    QObject::connect(&S, &TMonitorSession::TargetsUpdated,
                     [this](const TTargetChanges& C) {
                       ++Updates;
                       UpdatedTargets.append(C);
                     });
    QObject::connect(&S, &TMonitorSession::TargetChanged,
                     [this](int32_t Id) { Changed.append(Id); });
    QObject::connect(&S, &TMonitorSession::EventsChanged,
                     [this] { ++EventChanges; });
  }

  QTemporaryDir FDir;
};
