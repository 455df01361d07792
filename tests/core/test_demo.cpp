// Demo mode: the simulation models, the invented history right after start,
// its repeatability, the catch-up of late ticks, and that the demo leaves no
// file behind. The demo's session runs on a clock the test sets.
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AppPaths.h"
#include "DemoSource.h"
#include "ManualClock.h"
#include "MonitorSession.h"
#include "QtPrinters.h"
#include "TempConfig.h"
#include "uPingTools.h"

namespace {

// Times here are TDateTime values that count days, so a minute is 1/1440 and the two-second check
// interval below is 2/86400. Offsets in minutes are multiplied by this before they are added to a
// time.
constexpr double Minute = 1.0 / 1440.0;
// Must equal the demo's check interval, which the settings test pins at 2 s. FirstStep and every
// expected number of checks below are worked out from it.
constexpr double Step = 2.0 / 86400.0;
constexpr TDateTime T0 = 46000.5;  // the moment the demo is loaded

// The demo's own session, started at the clock's time, with the alerts it
// raised recorded.
struct TDemo {
  // Declared before the session, which keeps a pointer to it. Members are destroyed in reverse
  // order, so the clock outlives the session.
  TManualClock Clock;
  std::unique_ptr<TMonitorSession> Session;
  QList<QList<int32_t>> Alerts;
  int EventChanges = 0;

  // The signals are connected before StartDemo runs, so alerts and log changes raised while the
  // history is invented are recorded as well. The lambdas and the setup hold addresses inside this
  // object, so a TDemo has to stay where it was built.
  explicit TDemo(TDateTime Start = T0) : Clock(Start) {
    TMonitorSession::TSetup Setup = DemoSessionSetup();
    Setup.Clock = &Clock;
    Session = std::make_unique<TMonitorSession>(Setup);
    QObject::connect(Session.get(), &TMonitorSession::OutageAlert,
                     [this](const QList<int32_t>& Ids) { Alerts.append(Ids); });
    QObject::connect(Session.get(), &TMonitorSession::EventsChanged,
                     [this] { ++EventChanges; });
    StartDemo(*Session);
  }

  // Hands out a non-const session even from a const TDemo, which is why the snapshot test can work
  // with const demos.
  TMonitorSession* operator->() const { return Session.get(); }
  const TTargetList& Targets() const { return Session->Targets(); }

  // Gives nullptr when no target bears exactly this name, so callers assert the result before they
  // use it.
  TTarget* Find(const char* Name) const {
    for (TTarget* T : Session->StartingTargets().Items())
      if (T->Name == QString::fromUtf8(Name)) return T;
    return nullptr;
  }

  // Keeps the order of the session's log, so first and last in the result mean earliest and latest
  // as long as the log is sorted. The start event belongs to "Alle Ziele" and does not turn up
  // under a single target's name.
  QList<TMonEvent> EventsOf(const char* Target) const {
    QList<TMonEvent> Result;
    for (const TMonEvent& E : Session->Events())
      if (E.Target == QString::fromUtf8(Target)) Result.append(E);
    return Result;
  }

  // The first check after the invented history: the two hours before the
  // start are 3600 steps, the last of them at the start itself.
  TDateTime FirstStep() const { return Session->StartTime() + 3601.0 * Step; }
};

// A simulation of its own, outside any session.
struct TSimulation {
  // The list and the clock stand before Sim because its initializer takes both, and members are
  // initialized in the order of their declaration.
  TTargetList Targets;
  TManualClock Clock;
  TDemoSimulation Sim{Targets, Clock, 2, T0};
};

// The value the generator delivers as its draw number Draws, counted from 1: RandomAfter(1) is
// 3568662532 / 2^32, about 0.831. The seed advances before it is used, so 4711 itself is never the
// first value drawn. Dividing by 2^32 keeps the result below 1.
double RandomAfter(int Draws) {
  uint32_t Seed = 4711;
  for (int I = 0; I < Draws; ++I) Seed = DemoNextSeed(Seed);
  return Seed / 4294967296.0;
}

}  // namespace

// --- The generator and the models
// ---------------------------------------------

TEST(DemoRandom, LinearCongruentialGeneratorFrom4711) {
  // 4711 * 134775813 + 1 is 634928855044, and taking away 147 times 2^32 leaves 3568662532.
  EXPECT_EQ(DemoNextSeed(4711), 3568662532u);
  EXPECT_EQ(DemoNextSeed(3568662532u), 2576181269u);
  // Unsigned arithmetic wraps modulo 2^32, and the generator relies on that. The largest seed acts
  // like -1 here, so the next one is 2^32 - 134775813 + 1 = 4160191484.
  EXPECT_EQ(DemoNextSeed(0xFFFFFFFFu), 0xFFFFFFFFu * 134775813u + 1u);

  TSimulation S;
  EXPECT_DOUBLE_EQ(S.Sim.Random(), 3568662532.0 / 4294967296.0);
  EXPECT_DOUBLE_EQ(S.Sim.Random(), 2576181269.0 / 4294967296.0);
}

// The rows sit close to the moments where a model changes. Model 1 still fails at -34.6 and
// answers at -34.5, while model 5 answers at -12.5 and fails from -12.4 on. Moving such a moment
// in a model means moving its rows here and the outage times in the log test too.
TEST(DemoResult, EveryModelAtItsTimes) {
  struct Case {
    int Index;
    double M;  // minutes relative to the moment of loading
    bool Ok;
    // Response time in milliseconds, Lo included and Hi excluded. Failing rows leave both at 0,
    // because their response time has to be -1.
    double Lo, Hi;
    const char* Info;
  };
  const Case Cases[] = {
      {0, -100, true, 0.3, 1.1, ""},
      {1, -38, false, 0, 0, "Zeitüberschreitung"},
      {1, -34.6, false, 0, 0, "Zeitüberschreitung"},
      {1, -34.5, true, 9, 35, ""},
      {2, -1, true, 0.3, 0.9, ""},
      {3, -71, false, 0, 0, "Port 5001 geschlossen"},
      {3, -68.6, true, 0.6, 1.6, ""},
      {5, -12.5, true, 2, 4.5, ""},
      {5, -12.4, false, 0, 0, "Zeitüberschreitung"},
      {5, 30, false, 0, 0, "Zeitüberschreitung"},
      {6, 0, true, 0.8, 1.7, ""},
      {7, -56, true, 3, 14, ""},
      {7, -55, true, 130, 240, ""},
      {7, -47, true, 3, 14, ""},
      {7, -6.3, true, 3, 14, ""},
      {7, -6.2, true, 130, 240, ""},
      {8, -5, true, 18, 27, ""},
      {9, -96, false, 0, 0, "Zeitüberschreitung"},
      {9, -93.2, true, 14, 19, ""},
      {10, -50, true, 1, 2, ""},
      {11, 3, true, 1, 2, ""},
  };
  // One simulation serves all rows, so the random numbers a row gets depend on the rows before it.
  // Checking ranges instead of exact values lets rows be added or reordered.
  TSimulation S;
  EXPECT_EQ(S.Sim.T0(), T0);
  TTarget T;
  // Id and Gen are arbitrary, but they have to come back unchanged in the result, since they tie a
  // result to its target.
  T.Id = 7;
  T.Gen = 3;
  T.Address = QStringLiteral("192.168.10.71");
  for (const Case& C : Cases) {
    const TDateTime Time = T0 + C.M * Minute;
    const TProbeResult R = S.Sim.Result(C.Index, T, Time);
    SCOPED_TRACE(testing::Message() << "index " << C.Index << " at " << C.M);
    EXPECT_EQ(R.Ok, C.Ok);
    EXPECT_EQ(R.Info, QString::fromUtf8(C.Info));
    EXPECT_EQ(R.Id, 7);
    EXPECT_EQ(R.Gen, 3);
    EXPECT_EQ(R.Time, Time);
    if (C.Ok) {
      EXPECT_GE(R.RTT, C.Lo);
      EXPECT_LT(R.RTT, C.Hi);
    } else {
      EXPECT_EQ(R.RTT, -1);
    }
    // Checked for failing rows too: an outage still reports the address that was probed.
    EXPECT_EQ(IpToStr(R.IP), "192.168.10.71");
  }
}

// The number of draws is part of a model's behaviour. One draw more or less would shift every
// later value of the shared generator and so change the whole invented history.
TEST(DemoResult, RandomNumbersAreDrawnOnlyWhereTheModelSaysSo) {
  TTarget T;
  T.Address = QStringLiteral("1.1.1.1");
  struct Case {
    int Index;
    double M;
    int Draws;
  };
  const Case Cases[] = {
      {0, -1, 1},   // response time
      {1, -1, 2},   // spike decision, response time
      {1, -36, 0},  // inside the failure window
      {4, -1, -1},  // failure decision, and a response time when it answers
      {5, -1, 0},   // in outage
  };
  for (const Case& C : Cases) {
    // A fresh simulation per row, so that the generator starts from 4711 and the draws of one row
    // can be counted alone.
    TSimulation S;
    const TProbeResult R = S.Sim.Result(C.Index, T, T0 + C.M * Minute);
    // A row with -1 depends on the outcome: one draw decides about failure, and a second one
    // follows only when the target answers. After two draws the next number must equal
    // RandomAfter(3).
    const int Expected = C.Draws >= 0 ? C.Draws : (R.Ok ? 2 : 1);
    // The next number drawn tells how far the generator went.
    EXPECT_DOUBLE_EQ(S.Sim.Random(), RandomAfter(Expected + 1))
        << "index " << C.Index << " at " << C.M;
  }
}

TEST(DemoResult, HostNamesAnswerFromTheDocumentationAddress) {
  TSimulation S;
  TTarget T;
  T.Address = QStringLiteral("shop.example");
  // A host name holds no dotted address to convert and the demo looks nothing up, so the result
  // carries a fixed address from the range reserved for documentation.
  const TProbeResult R = S.Sim.Result(11, T, T0);
  EXPECT_EQ(IpToStr(R.IP), "203.0.113.10");
}

// --- Right after the start ---------------------------------------------------

TEST(DemoStart, ElevenTargetsRunningWithTheDemoSettings) {
  TDemo Demo;
  const TTargetList& Targets = Demo.Targets();
  ASSERT_EQ(Targets.Count(), int(DemoTargets.size()));
  for (int I = 0; I < Targets.Count(); ++I) {
    const TTarget& T = Targets.At(I);
    const TDemoTarget& D = DemoTargets[size_t(I)];
    // Ids count from 1 in the order of the demo table, while the models are chosen by position
    // from 0.
    EXPECT_EQ(T.Id, I + 1);
    EXPECT_EQ(T.Name, QString::fromUtf8(D.Name));
    EXPECT_EQ(T.Address, QString::fromUtf8(D.Address));
    EXPECT_EQ(T.Port, D.Port);
    // Port 0 in the demo table marks a target that is checked by ICMP; a nonzero port makes it a
    // TCP check.
    EXPECT_EQ(T.Kind, D.Port ? ckTcp : ckIcmp);
  }
  EXPECT_TRUE(Demo->Running());
  EXPECT_NEAR((T0 - Demo->StartTime()) * 24, 2.0, 1e-9);
  EXPECT_FALSE(Demo->KeepsSettings());

  const TMonSettings& S = Demo->Settings();
  EXPECT_EQ(S.IntervalSec, 2);
  EXPECT_EQ(S.TimeoutMs, 1000);
  EXPECT_EQ(S.FailCount, 3);
  EXPECT_EQ(S.RecoverCount, 2);
  EXPECT_EQ(S.WarnMs, 100);
  EXPECT_FALSE(S.RawLog);
  EXPECT_FALSE(S.BringToFront);
  EXPECT_EQ(S.LogDir, QString::fromUtf8(DemoLogDir));
  EXPECT_TRUE(S.LogDir.startsWith(QStringLiteral("~/")));
}

TEST(DemoStart, TheFirstCheckFollowsOneStepAfterTheStart) {
  TDemo Demo;
  // The start time lies 3600 steps before T0, so step 3601 falls two seconds after it. The
  // tolerance of 1e-9 days is about 0.09 ms and covers the rounding of day fractions.
  const TDateTime First = Demo.FirstStep();
  EXPECT_GT(First, T0);
  EXPECT_LE(First, T0 + Step + 1e-9);
  const TTarget& Router = Demo.Targets().At(0);
  // Copied as a number, because Router refers to the live target and its counter moves with the
  // ticks.
  const int64_t Sent = Router.Sent;

  Demo.Clock.Set(First - 0.1 / SecsPerDay);
  Demo->Tick();
  EXPECT_EQ(Router.Sent, Sent);

  // A check is due at exactly its own time, not only after it.
  Demo.Clock.Set(First);
  Demo->Tick();
  ASSERT_EQ(Router.Sent, Sent + 1);
  EXPECT_NEAR(Router.HistoryItem(Router.HistoryCount() - 1).Time, First, 1e-9);
}

TEST(DemoStart, CameraInOutageWlanSlowSpareRouterPaused) {
  TDemo Demo;

  const TTarget* Camera = Demo.Find("Kamera Hof");
  ASSERT_NE(Camera, nullptr);
  EXPECT_EQ(Camera->State, tsDown);
  EXPECT_TRUE(Camera->Down);
  EXPECT_EQ(Camera->LastInfo, QStringLiteral("Zeitüberschreitung"));
  const double DownMinutes = (T0 - Camera->DownSince) / Minute;
  EXPECT_GT(DownMinutes, 12.0);
  EXPECT_LT(DownMinutes, 12.5);
  const QList<TMonEvent> CameraEvents = Demo.EventsOf("Kamera Hof");
  ASSERT_FALSE(CameraEvents.isEmpty());
  EXPECT_EQ(CameraEvents.last().Kind, ekDown);
  EXPECT_EQ(CameraEvents.last().Details,
            QStringLiteral("Zeitüberschreitung – 3 Prüfungen ohne Antwort"));

  const TTarget* Wlan = Demo.Find("WLAN-Zugang Lager");
  ASSERT_NE(Wlan, nullptr);
  // From -6.2 minutes on this target answers in 130 to 240 ms, above the warning limit of 100 ms.
  EXPECT_EQ(Wlan->State, tsSlow);
  EXPECT_GT(Wlan->LastRtt, 100);

  const TTarget* Spare = Demo.Find("Ersatzrouter Werkstatt");
  ASSERT_NE(Spare, nullptr);
  EXPECT_FALSE(Spare->Active);
  EXPECT_EQ(Spare->State, tsPaused);
  EXPECT_NEAR((T0 - Spare->StateSince) / Minute, 25.0, 1e-6);
  EXPECT_GT(Spare->Sent, 0);  // it answered until it was paused
  const QList<TMonEvent> SpareEvents = Demo.EventsOf("Ersatzrouter Werkstatt");
  ASSERT_EQ(SpareEvents.size(), 1);
  EXPECT_EQ(SpareEvents[0].Kind, ekPaused);
  EXPECT_EQ(SpareEvents[0].Address, QStringLiteral("192.168.10.2"));
  // Compared exactly: the pause event and the target's state carry the same time value.
  EXPECT_EQ(SpareEvents[0].Time, Spare->StateSince);
  EXPECT_TRUE(SpareEvents[0].Details.isEmpty());

  const TTarget* Shop = Demo.Find("Webshop");
  ASSERT_NE(Shop, nullptr);
  EXPECT_EQ(IpToStr(Shop->IP), "203.0.113.10");
  EXPECT_EQ(Shop->State, tsUp);
}

TEST(DemoStart, LogHoldsTheFinishedOutagesSortedAfterTheStartEvent) {
  TDemo Demo;
  const QList<TMonEvent>& Events = Demo->Events();
  ASSERT_FALSE(Events.isEmpty());
  const TMonEvent& First = Events.first();
  EXPECT_EQ(First.Kind, ekStart);
  EXPECT_EQ(First.Time, Demo->StartTime());
  EXPECT_EQ(First.Target, QStringLiteral("Alle Ziele"));
  EXPECT_TRUE(First.Address.isEmpty());
  // Eleven targets count as active because the event describes the start two hours back, and the
  // spare router is paused only 25 minutes before T0.
  EXPECT_EQ(First.Details, QStringLiteral("11 aktive Ziele  ·  ") +
                               Demo->Settings().Summary());
  for (qsizetype I = 1; I < Events.size(); ++I)
    EXPECT_LE(Events[I - 1].Time, Events[I].Time) << I;

  struct Outage {
    const char* Target;
    double FromMinute;  // relative to the moment of loading
    double ToMinute;
    const char* Info;
  };
  const Outage Outages[] = {
      {"Filiale Lindtal (VPN)", -96, -93.2, "Zeitüberschreitung"},
      {"NAS Buchhaltung", -71, -68.6, "Port 5001 geschlossen"},
      {"Internet (DNS-Server)", -38, -34.5, "Zeitüberschreitung"},
  };
  for (const Outage& O : Outages) {
    SCOPED_TRACE(O.Target);
    QList<TMonEvent> Ends;
    // Slow phases are logged under the same target name, so only the two ends of an outage are
    // kept.
    for (const TMonEvent& E : Demo.EventsOf(O.Target))
      if (E.Kind == ekDown || E.Kind == ekUp) Ends.append(E);
    ASSERT_EQ(Ends.size(), 2);
    EXPECT_EQ(Ends[0].Kind, ekDown);
    // The tolerance of 1e-4 minutes is 6 ms. With three failures needed, an outage is confirmed 4
    // s after its first failed check, so this holds the event to the beginning of the outage and
    // not to its confirmation.
    EXPECT_NEAR((Ends[0].Time - T0) / Minute, O.FromMinute, 1e-4);
    EXPECT_TRUE(Ends[0].Details.startsWith(QString::fromUtf8(O.Info)));
    EXPECT_EQ(Ends[1].Kind, ekUp);
    // Likewise the return is dated to the first check that answered, although two answers are
    // needed before the target counts as up.
    EXPECT_NEAR((Ends[1].Time - T0) / Minute, O.ToMinute, 1e-4);
    EXPECT_NEAR(Ends[1].Duration / Minute, O.ToMinute - O.FromMinute, 1e-4);
  }

  int SlowPhases = 0;
  for (const TMonEvent& E : Demo.EventsOf("WLAN-Zugang Lager"))
    if (E.Kind == ekSlow) ++SlowPhases;
  // The model is slow around -55 minutes, normal again at -47 and slow from -6.2 on. Its fast and
  // slow ranges lie on either side of the 100 ms limit, so chance cannot add a phase.
  EXPECT_EQ(SlowPhases, 2);
}

TEST(DemoStart, TwoStartsInventTheSameHistory) {
  // Relative to their own start: two starts at different moments.
  auto Snapshot = [](const TDemo& Demo) {
    const TDateTime Start = Demo.Clock.Now();
    // Response times are written with 17 significant digits, which tell any two doubles apart, so
    // equal lines mean that the same random numbers were drawn in the same order.
    QStringList Lines;
    for (const auto& T : Demo.Targets().Items())
      Lines.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                       .arg(T->Name)
                       .arg(T->Sent)
                       .arg(T->Lost)
                       .arg(T->Outages)
                       .arg(T->RttSum, 0, 'g', 17)
                       .arg(T->RttMax, 0, 'g', 17)
                       .arg(int(T->State)));
    // Event times enter as whole seconds from each demo's own start, because day fractions around
    // two different moments round differently.
    for (const TMonEvent& E : Demo->Events())
      Lines.append(QStringLiteral("%1 %2 %3 %4")
                       .arg(int(E.Kind))
                       .arg(E.Target)
                       .arg(std::lround((E.Time - Start) * 86400.0))
                       .arg(E.Kind == ekUp ? QString() : E.Details));
    return Lines;
  };
  const TDemo First;
  // An offset that is no multiple of the two-second step, so the second demo checks at other
  // moments of the clock than the first.
  const TDemo Later(T0 + 1234.5678 / SecsPerDay);
  EXPECT_EQ(Snapshot(Later), Snapshot(First));
}

// --- The running simulation --------------------------------------------------

TEST(DemoTick, LateTickCatchesUpEveryStepWithItsOwnTime) {
  TDemo Demo;
  const TDateTime Due = Demo.FirstStep();
  std::vector<int64_t> SentBefore;
  for (const auto& T : Demo.Targets().Items()) SentBefore.push_back(T->Sent);

  // Ten seconds late makes six checks due, at 0, 2, 4, 6, 8 and 10 s after Due.
  Demo.Clock.Set(Due + 10.0 / SecsPerDay);
  Demo->Tick();

  for (int I = 0; I < Demo.Targets().Count(); ++I) {
    const TTarget& T = Demo.Targets().At(I);
    SCOPED_TRACE(T.Name.toStdString());
    // The paused spare router must gain nothing from the catch-up.
    if (!T.Active) {
      EXPECT_EQ(T.Sent, SentBefore[size_t(I)]);
      continue;
    }
    ASSERT_EQ(T.Sent, SentBefore[size_t(I)] + 6);
    for (int K = 0; K < 6; ++K)
      EXPECT_NEAR(T.HistoryItem(T.HistoryCount() - 6 + K).Time, Due + K * Step,
                  1e-9);
  }

  // Not yet due again: nothing happens.
  const int64_t Sent = Demo.Targets().At(0).Sent;
  // The clock now stands 11 s after Due, and the next check falls at 12 s.
  Demo.Clock.AdvanceSeconds(1);
  Demo->Tick();
  EXPECT_EQ(Demo.Targets().At(0).Sent, Sent);
}

TEST(DemoTick, AVeryLateTickCatchesUpOneHourAtMost) {
  TSimulation S;
  S.Targets.Create(QStringLiteral("192.168.10.1"), {}, ckIcmp, 0, true,
                   tsUnknown, T0);
  // Without this call the test would depend on the time the simulation chose for its first check.
  S.Sim.SetNext(T0);
  S.Clock.Set(T0 + 3.0 / 24);  // the machine slept three hours

  const QList<TProbeResult> Results = S.Sim.TakeResults();
  // An hour of two-second steps gives 1800 results for the single target.
  ASSERT_EQ(Results.size(), 1800);
  // It is the newest hour that is caught up: the last result lies within one step of the clock,
  // and the two hours before it are dropped.
  EXPECT_NEAR(Results.last().Time, T0 + 3.0 / 24, Step);
  // Steps are summed here: a millisecond of rounding over the hour.
  EXPECT_NEAR(Results.last().Time - Results.first().Time, 1799 * Step,
              0.001 / SecsPerDay);
  // The next check has to lie in the future afterwards; otherwise the skipped hours would come
  // back with the following call.
  EXPECT_GT(S.Sim.Next(), S.Clock.Now());
  EXPECT_TRUE(S.Sim.TakeResults().isEmpty());
}

TEST(DemoTick, NewEventsReachTheLogWithoutAlertAndAStoppedDemoStaysStopped) {
  TDemo Demo;
  // Removing the first target hands every model to the target behind it:
  // the camera gets the printer's (it answers again) and the telephone
  // system the camera's (it fails from now on).
  Demo->RemoveTarget(Demo.Targets().At(0).Id);
  // Taken after the removal, so that events the removal itself logs are not mistaken for results
  // of the tick.
  const qsizetype EventsBefore = Demo->Events().size();
  const int ChangesBefore = Demo.EventChanges;
  // Six checks fall due, enough for the three failures that make an outage and the two answers
  // that end one.
  Demo.Clock.Set(Demo.FirstStep() + 10.0 / SecsPerDay);
  Demo->Tick();

  bool CameraBack = false;
  bool PhonesDown = false;
  for (qsizetype I = EventsBefore; I < Demo->Events().size(); ++I) {
    const TMonEvent& E = Demo->Events()[I];
    CameraBack |= E.Kind == ekUp && E.Target == QStringLiteral("Kamera Hof");
    PhonesDown |=
        E.Kind == ekDown && E.Target == QStringLiteral("Telefonanlage");
  }
  EXPECT_TRUE(CameraBack);
  EXPECT_TRUE(PhonesDown);
  EXPECT_GT(Demo.EventChanges, ChangesBefore);
  // The list has been filling since before the demo started, so this covers the outages of the
  // invented history as well.
  EXPECT_TRUE(Demo.Alerts.isEmpty());  // a simulated outage alerts nobody

  Demo->StopMonitoring(QStringLiteral("vom Anwender gestoppt"));
  EXPECT_FALSE(Demo->Running());
  EXPECT_EQ(Demo->Events().last().Kind, ekStop);
  // Starting again has no effect on a stopped demo, and the ten seconds below, time for several
  // checks, must leave the counter alone.
  Demo->StartMonitoring();
  EXPECT_FALSE(Demo->Running());
  const int64_t Sent = Demo.Targets().At(0).Sent;
  Demo.Clock.AdvanceSeconds(10);
  Demo->Tick();
  EXPECT_EQ(Demo.Targets().At(0).Sent, Sent);
}

TEST(DemoTick, TargetsAddedInDemoModeAnswerFromTheLastModel) {
  TDemo Demo;
  const TMonitorSession::TAddOutcome Outcome = Demo->AddTargets(
      {QStringLiteral("neu.example")}, QStringLiteral("Neu"), ckTcp, 8443, {});
  ASSERT_EQ(Outcome.Added, 1);
  const TTarget* Added = Demo.Targets().ById(Outcome.LastAddedId);
  // A new target has no state until its first check, which comes with the tick below.
  EXPECT_EQ(Added->State, tsUnknown);  // the demo run is on
  Demo.Clock.Set(Demo.FirstStep() + 4.0 / SecsPerDay);
  Demo->Tick();
  // Checks fall at 0, 2 and 4 s after the first step.
  EXPECT_EQ(Added->Sent, 3);
  EXPECT_EQ(Added->Lost, 0);
  // From 1 up to 2 ms is the range of index 11, one past the eleven demo targets.
  EXPECT_GE(Added->RttMin, 1);
  EXPECT_LT(Added->RttMax, 2);
  EXPECT_EQ(IpToStr(Added->IP), "203.0.113.10");
  EXPECT_EQ(Added->State, tsUp);
}

// --- Nothing on disk
// -----------------------------------------------------------

TEST(DemoFiles, ADemoSessionLeavesNoFileBehind) {
  // The demo's log folder is an unexpanded "~/…" text; a command that used it
  // as a path would create a folder "~" in the working folder.
  const QString StrayFolder = QDir::current().filePath(QStringLiteral("~"));
  // A folder of this name may already be there, so the test compares before and after instead of
  // demanding that it is absent.
  const bool StrayBefore = QFileInfo::exists(StrayFolder);
  // Created before the session, so that anything the session wrote to its usual folders would show
  // up in this temporary one.
  const TTempConfig Config;

  {
    // The inner scope destroys the session before the folder is examined, which also catches a
    // file written while it closes down.
    TDemo Demo;
    Demo->RemoveTarget(Demo.Targets().At(0).Id);  // events and a save
    Demo.Clock.Set(Demo.FirstStep() + 10.0 / SecsPerDay);
    Demo->Tick();  // outages and returns
    EXPECT_TRUE(Demo->LogFolderToOpen().isEmpty());
    EXPECT_TRUE(Demo->IniFileToOpen().isEmpty());
    EXPECT_EQ(Demo->IniPathText(), QString::fromUtf8(DemoIniText));
    Demo->StopMonitoring(QStringLiteral("Programm beendet"));
    Demo->Finish();  // flushes and saves: nothing to write to
  }

  // Not even the data folder is created.
  EXPECT_EQ(
      QDir(Config.Path())
          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
      QStringList());
  EXPECT_EQ(QFileInfo::exists(StrayFolder), StrayBefore);
}
