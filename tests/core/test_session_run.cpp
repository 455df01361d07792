// The monitoring run of the session: the probe orders, start and stop with
// their events, the update cycle that takes the probe source's results at
// each Tick, stale results, and one alert per batch.
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include "OutageLog.h"
#include "QtPrinters.h"
#include "TestSession.h"

namespace {

// A simulation's source: its outages alert nobody.
class TSilentSource : public TScriptedProbeSource {
 public:
  using TScriptedProbeSource::TScriptedProbeSource;
  bool AlertsOnOutage() const override { return false; }
};

class SessionRun : public ::testing::Test {
 protected:
  void SetUp() override { S.Open(); }

  // A target as starting data, without a command and its event.
  TTarget& Create(const QString& Address, TCheckKind Kind = ckIcmp,
                  uint16_t Port = 0, bool Active = true) {
    return S->Targets().Create(Address, {}, Kind, Port, Active,
                               Active ? tsStopped : tsPaused, S.Clock.Now());
  }
  void ChangeSettings(const std::function<void(TMonSettings&)>& Change) {
    TMonSettings Settings = S->Settings();
    Change(Settings);
    S->SetSettings(Settings);
  }
  // Queues the results and runs one update cycle.
  void Tick(const QList<TProbeResult>& Results) {
    S.Queue(Results);
    S->Tick();
  }

  QStringList RawLines() const {
    QFile F(S->RawLogPath(S.Clock.Now()));
    if (!F.open(QIODevice::ReadOnly)) return {};
    QStringList Lines = QString::fromUtf8(F.readAll()).split("\r\n");
    Lines.removeFirst();  // header
    Lines.removeLast();   // after the last line end
    return Lines;
  }
  void RecordRunStates() {
    QObject::connect(&*S, &TMonitorSession::RunStateChanged,
                     [this](bool Running) { RunStates.append(Running); });
  }

  TTestSession S;
  QList<bool> RunStates;
};

TEST_F(SessionRun, OrdersForActiveTargetsInAddingOrder) {
  Create("127.0.0.1");
  Create("127.0.0.2", ckIcmp, 0, false);
  TTarget& C = Create("127.0.0.3", ckTcp, 8080);
  C.Gen = 4;
  const QList<TProbeJob> Jobs = S->Targets().Jobs();
  ASSERT_EQ(Jobs.size(), 2);
  EXPECT_EQ(Jobs[0].Id, 1);
  EXPECT_EQ(Jobs[0].Address, "127.0.0.1");
  EXPECT_EQ(Jobs[0].Kind, ckIcmp);
  EXPECT_EQ(Jobs[1].Id, 3);
  EXPECT_EQ(Jobs[1].Gen, 4);
  EXPECT_EQ(Jobs[1].Kind, ckTcp);
  EXPECT_EQ(Jobs[1].Port, 8080);

  // A command outside a run has no probe source to hand them to.
  S->TogglePause(C);
  EXPECT_EQ(S.Sources.Started, 0);

  // The run's source starts on the orders and the settings' timing.
  S->TogglePause(C);
  ChangeSettings([](TMonSettings& Settings) {
    Settings.IntervalSec = 5;
    Settings.TimeoutMs = 700;
  });
  S->StartMonitoring();
  EXPECT_EQ(S.Sources.Started, 1);
  ASSERT_EQ(S.Sources.Jobs.size(), 2);
  EXPECT_EQ(S.Sources.Jobs[1].Id, 3);
  EXPECT_EQ(S.Sources.IntervalMs, 5000);
  EXPECT_EQ(S.Sources.TimeoutMs, 700);
}

TEST_F(SessionRun, StartWithoutTargetsIsRefused) {
  S->StartMonitoring();
  EXPECT_EQ(S.Messages,
            QStringList{"Bitte zuerst mindestens ein Ziel hinzufügen."});
  EXPECT_FALSE(S->Running());
  EXPECT_EQ(S.Sources.Started, 0);
  EXPECT_TRUE(S->Events().isEmpty());
}

// The demo's session: its run is adopted, never started.
TEST_F(SessionRun, ASessionWithoutProbingNeverStartsARun) {
  TMonitorSession::TSetup Setup = S.Setup();
  Setup.StartProbing = nullptr;
  TMonitorSession Quiet(Setup);
  Quiet.Targets().Create("127.0.0.1", {}, ckIcmp, 0, true, tsStopped,
                         S.Clock.Now());
  Quiet.StartMonitoring();
  Quiet.ToggleMonitoring();
  EXPECT_FALSE(Quiet.Running());
  EXPECT_TRUE(Quiet.Events().isEmpty());
  EXPECT_EQ(S.Sources.Started, 0);
}

TEST_F(SessionRun, StartAndStopWithAllTargetsPaused) {
  RecordRunStates();
  TTarget& A = Create("127.0.0.1", ckIcmp, 0, false);
  S->ToggleMonitoring();
  ASSERT_TRUE(S->Running());
  EXPECT_EQ(S.Sources.Started, 1);
  EXPECT_EQ(S->StartTime(), S.Clock.Now());
  EXPECT_EQ(A.State, tsPaused);
  EXPECT_EQ(S.Statuses.last(), "Überwachung gestartet: 0 Ziele.");
  ASSERT_EQ(S->Events().size(), 1);
  const TMonEvent Start = S->Events()[0];
  EXPECT_EQ(Start.Kind, ekStart);
  EXPECT_EQ(Start.Time, S.Clock.Now());
  EXPECT_EQ(Start.Target, "Alle Ziele");
  EXPECT_EQ(Start.Address, "");
  EXPECT_EQ(Start.Details, "0 aktive Ziele  ·  " + S->Settings().Summary());
  S->StartMonitoring();  // during a run: nothing
  EXPECT_EQ(S.Sources.Started, 1);
  EXPECT_EQ(S->Events().size(), 1);

  S.Clock.AdvanceSeconds(125);
  S->ToggleMonitoring();
  EXPECT_FALSE(S->Running());
  EXPECT_TRUE(S.Sources.ShutDown);
  EXPECT_EQ(S.Sources.Alive, 0);
  ASSERT_EQ(S->Events().size(), 2);
  EXPECT_EQ(S->Events()[1].Kind, ekStop);
  EXPECT_EQ(S->Events()[1].Details,
            "vom Anwender gestoppt, Laufzeit 2 min 05 s");
  EXPECT_EQ(A.State, tsPaused);
  EXPECT_EQ(S.Statuses.last(), "Überwachung gestoppt.");
  S->StopMonitoring("Programm beendet");  // outside a run: nothing
  EXPECT_EQ(S->Events().size(), 2);
  EXPECT_EQ(RunStates, (QList<bool>{true, false}));
}

TEST_F(SessionRun, StartCountsActiveTargetsAndResetsStates) {
  TTarget& A = Create("127.0.0.1");
  TTarget& B = Create("127.0.0.1", ckIcmp, 0, false);
  A.ConsecFail = 2;
  S->StartMonitoring();
  EXPECT_EQ(A.State, tsUnknown);
  EXPECT_EQ(A.ConsecFail, 0);
  EXPECT_EQ(B.State, tsPaused);
  ASSERT_FALSE(S->Events().isEmpty());
  EXPECT_EQ(S->Events()[0].Details,
            "1 aktive Ziele  ·  " + S->Settings().Summary());
  EXPECT_EQ(S.Statuses.last(), "Überwachung gestartet: 1 Ziele.");
  S->StopMonitoring("Programm beendet");
  EXPECT_EQ(A.State, tsStopped);
  EXPECT_EQ(B.State, tsPaused);
}

// B's failure comes in after the last cycle: the stop still applies it.
TEST_F(SessionRun, StopNamesTheTargetsInOutage) {
  ChangeSettings([](TMonSettings& Settings) { Settings.FailCount = 1; });
  TTarget& A = Create("A");
  Create("C");
  TTarget& B = Create("B");
  S->StartMonitoring();
  Tick({S.Result(A, false)});
  S.Queue({S.Result(B, false)});
  S.Clock.AdvanceSeconds(125);
  S->StopMonitoring("vom Anwender gestoppt");
  EXPECT_EQ(S.EventsOf(ekDown).size(), 2);
  const TMonEvent& E = S->Events().last();
  EXPECT_EQ(E.Kind, ekStop);
  EXPECT_LT(E.Duration, 0);
  EXPECT_EQ(E.Details,
            "vom Anwender gestoppt, Laufzeit 2 min 05 s – zu "
            "diesem Zeitpunkt im Ausfall: A, B");
  EXPECT_EQ(A.State, tsStopped);
  EXPECT_FALSE(A.Down);
  EXPECT_FALSE(S->Running());
}

// Results of orders issued before a removal, a pause or a change of the
// target never reach it; only applied results reach the raw data.
TEST_F(SessionRun, StaleResultsAreDropped) {
  ChangeSettings([](TMonSettings& Settings) { Settings.RawLog = true; });
  TTarget& Kept = Create("127.0.0.1");
  TTarget& Paused = Create("127.0.0.2");
  TTarget& Changed = Create("127.0.0.3", ckTcp, 80);
  TTarget& Removed = Create("127.0.0.4");
  S->StartMonitoring();
  const QList<TProbeResult> Batch{S.Result(Removed, false, 0, "entfernt"),
                                  S.Result(Paused, false, 0, "pausiert"),
                                  S.Result(Changed, false, 0, "alter Port"),
                                  S.Result(Kept, false, 0, "frisch")};
  S->RemoveTarget(Removed);
  S->TogglePause(Paused);
  ASSERT_TRUE(S->ChangeTarget(Changed, "127.0.0.3", {}, ckTcp, 81));
  const int Updates = S.Updates;
  Tick(Batch + QList{S.Result(Changed, false, 0, "neuer Port")});
  const QStringList Lines = RawLines();
  ASSERT_EQ(Lines.size(), 2);
  EXPECT_TRUE(Lines[0].endsWith("\"frisch\"")) << Lines[0].toStdString();
  EXPECT_TRUE(Lines[1].endsWith("\"neuer Port\"")) << Lines[1].toStdString();
  EXPECT_EQ(Kept.Sent, 1);
  EXPECT_EQ(Paused.Sent, 0);
  EXPECT_EQ(Changed.Sent, 1);
  EXPECT_EQ(S.Updates, Updates + 1);
}

TEST_F(SessionRun, EmptyBatchDoesNothing) {
  S->Tick();  // no run, no source
  Create("127.0.0.1");
  S->StartMonitoring();
  const int Updates = S.Updates;
  const int EventChanges = S.EventChanges;
  S->Tick();
  S->ApplyResults({});
  EXPECT_EQ(S.Updates, Updates);
  EXPECT_EQ(S.EventChanges, EventChanges);
}

// A result waits in the source until the next cycle takes it; its events
// reach the list and the outage log at once.
TEST_F(SessionRun, TickAppliesQueuedResultsAndLogsTheirEvents) {
  ChangeSettings([](TMonSettings& Settings) {
    Settings.FailCount = 1;
    Settings.RecoverCount = 1;
  });
  TTarget& T = Create("127.0.0.1");
  S->StartMonitoring();
  S.Queue({S.Result(T, false)});
  EXPECT_EQ(T.Sent, 0);
  S->Tick();
  EXPECT_EQ(T.Sent, 1);
  EXPECT_EQ(T.State, tsDown);
  S.Clock.AdvanceSeconds(3);
  Tick({S.Result(T, true, 2.5)});
  EXPECT_EQ(T.State, tsUp);
  EXPECT_EQ(T.Sent, 2);

  QList<TEventKind> Kinds;
  for (const TMonEvent& E : S->Events()) Kinds.append(E.Kind);
  EXPECT_EQ(Kinds, (QList<TEventKind>{ekStart, ekDown, ekUp}));
  QByteArray Expected(
      "\xEF\xBB\xBFZeit;Ziel;Adresse;Ereignis;Dauer;Dauer (s);Details\r\n");
  for (const TMonEvent& E : S->Events())
    Expected += EventToCsv(E).toUtf8() + "\r\n";
  QFile Log(S->OutageLogPath());
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  EXPECT_EQ(Log.readAll(), Expected);
}

TEST_F(SessionRun, OneAlertPerBatchWithNewOutages) {
  ChangeSettings([](TMonSettings& Settings) { Settings.FailCount = 1; });
  TTarget& A = Create("127.0.0.1");
  TTarget& B = Create("127.0.0.2");
  TTarget& C = Create("127.0.0.3");
  S->StartMonitoring();
  Tick({S.Result(A, false), S.Result(B, false)});
  EXPECT_EQ(S.EventsOf(ekDown).size(), 2);
  EXPECT_EQ(S.Alerts, (QList<QList<int32_t>>{{A.Id, B.Id}}));
  Tick({S.Result(A, false), S.Result(B, false)});  // still down
  EXPECT_EQ(S.Alerts.size(), 1);
  Tick({S.Result(C, false)});
  EXPECT_EQ(S.Alerts, (QList<QList<int32_t>>{{A.Id, B.Id}, {C.Id}}));

  // A simulation's outages are recorded but alert nobody.
  S->StopMonitoring("Test");
  S->AdoptRun(std::make_unique<TSilentSource>(S.Sources), S.Clock.Now());
  Tick({S.Result(A, false), S.Result(B, false)});
  EXPECT_EQ(S.EventsOf(ekDown).size(), 5);
  EXPECT_EQ(S.Alerts.size(), 2);
}

// A look-up still running when its probe was due is no check of the target:
// it shows as the last message and reaches neither the raw data nor the
// followers of every result.
TEST_F(SessionRun, ALookUpStillRunningIsShownButNotCounted) {
  ChangeSettings([](TMonSettings& Settings) {
    Settings.RawLog = true;
    Settings.FailCount = 1;
  });
  TTarget& T = Create("nas.example");
  QList<TProbeResult> Followed;
  QObject::connect(&*S, &TMonitorSession::ResultsApplied,
                   [&](const QList<TProbeResult>& R) { Followed += R; });
  S->StartMonitoring();
  Tick({S.Result(T, ocNamePending)});
  EXPECT_EQ(T.LastInfo, QString::fromUtf8("Namensauflösung läuft …"));
  EXPECT_EQ(T.Sent, 0);
  EXPECT_EQ(T.State, tsUnknown);
  EXPECT_TRUE(S.EventsOf(ekDown).isEmpty());
  EXPECT_TRUE(Followed.isEmpty());
  EXPECT_FALSE(QFile::exists(S->RawLogPath(S.Clock.Now())));
}

// What the probe source has to say about itself (too few descriptors for
// the TCP probes, say) reaches the user once, after the batch.
TEST_F(SessionRun, NoticesOfTheProbeSourceAreToldOnce) {
  Create("127.0.0.1");
  S->StartMonitoring();
  S.Sources.Notices = {"Zu wenige Dateideskriptoren"};
  S->Tick();
  S->Tick();
  EXPECT_EQ(S.Messages, QStringList{"Zu wenige Dateideskriptoren"});
  EXPECT_EQ(S.Statuses.last(), "Zu wenige Dateideskriptoren");
}

}  // namespace
