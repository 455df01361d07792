// Demo mode: the simulation models, the invented history right after start,
// its repeatability, the catch-up of late ticks, and that the demo leaves no
// file behind.
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "QtPrinters.h"
#include "TempConfig.h"
#include "uMain.h"
#include "uPingTools.h"

namespace {

// TDateTime counts in days, so a minute is 1/1440 of a day and differences are divided by this to
// get minutes.
constexpr double Minute = 1.0 / 1440.0;
// The two seconds between two rounds of simulated checks, the same as the IntervalSec the demo
// sets.
constexpr double Step = 2.0 / 86400.0;

// A window of its own, with its own configuration folder and scripted
// prompts, started with the given switches.
struct TWindow {
  // Stands before the window so that the folder is in place when the window starts and is removed
  // after the window has gone.
  TTempConfig Config;
  // Belongs to the window; valid as long as W is not reset.
  TScriptedPrompts* Prompts = nullptr;
  std::unique_ptr<TfrmMain> W;

  explicit TWindow(const QStringList& Args = {QStringLiteral("-demo")}) {
    auto P = std::make_unique<TScriptedPrompts>();
    Prompts = P.get();
    W = std::make_unique<TfrmMain>(Args, std::move(P));
  }

  // Gives the first target of that name, or null. The object stays the property of the window, so
  // tests check for null before using it.
  TTarget* Find(const char* Name) const {
    for (const auto& T : W->FTargets)
      if (T->Name == QString::fromUtf8(Name)) return T.get();
    return nullptr;
  }

  // Returns copies, which remain valid when the window adds further events.
  QList<TMonEvent> EventsOf(const char* Target) const {
    QList<TMonEvent> Result;
    for (const TMonEvent& E : W->FEvents)
      if (E.Target == QString::fromUtf8(Target)) Result.append(E);
    return Result;
  }
};

}  // namespace

// --- The generator and the models
// ---------------------------------------------

TEST(DemoRandom, LinearCongruentialGeneratorFrom4711) {
  // Each step is seed * 134775813 + 1 in 32 bits: 4711 gives 634928855044, and what remains modulo
  // 2^32 is 3568662532.
  EXPECT_EQ(DemoNextSeed(4711), 3568662532u);
  EXPECT_EQ(DemoNextSeed(3568662532u), 2576181269u);
  // The product overflows on purpose; unsigned arithmetic wraps, and both sides have to wrap
  // alike.
  EXPECT_EQ(DemoNextSeed(0xFFFFFFFFu), 0xFFFFFFFFu * 134775813u + 1u);

  TWindow Demo;
  // The start has already drawn numbers for the history, so the seed is set back before the
  // sequence is compared.
  Demo.W->FDemoSeed = 4711;
  // The seed is advanced first and then divided by 2^32, which gives a value from 0 up to but not
  // including 1, here about 0.831 and then 0.600.
  EXPECT_DOUBLE_EQ(Demo.W->DemoRandom(), 3568662532.0 / 4294967296.0);
  EXPECT_DOUBLE_EQ(Demo.W->DemoRandom(), 2576181269.0 / 4294967296.0);
}

TEST(DemoResult, EveryModelAtItsTimes) {
  struct Case {
    int Index;
    double M;  // minutes relative to the moment of loading
    bool Ok;
    double Lo, Hi;
    const char* Info;
  };
  // Times lie close to both sides of the changes. A failure window includes its start and excludes
  // its end: index 1 fails at -38 and -34.6 but answers again at -34.5. Index 5 still fails 30
  // minutes after loading, so its outage does not end by itself.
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
  TWindow Demo;
  TfrmMain& W = *Demo.W;
  // A fixed moment of loading makes the cases independent of the clock.
  W.FDemoT0 = 46000.5;
  TTarget T;
  // Arbitrary values that must reappear in the result, which has to name the target and generation
  // it belongs to.
  T.Id = 7;
  T.Gen = 3;
  T.Address = QStringLiteral("192.168.10.71");
  for (const Case& C : Cases) {
    const TDateTime Time = W.FDemoT0 + C.M * Minute;
    const TProbeResult R = W.DemoResult(C.Index, T, Time);
    SCOPED_TRACE(testing::Message() << "index " << C.Index << " at " << C.M);
    EXPECT_EQ(R.Ok, C.Ok);
    EXPECT_EQ(R.Info, QString::fromUtf8(C.Info));
    EXPECT_EQ(R.Id, 7);
    EXPECT_EQ(R.Gen, 3);
    EXPECT_EQ(R.Time, Time);
    if (C.Ok) {
      // The response time lies in a half-open range: Lo may occur, Hi may not.
      EXPECT_GE(R.RTT, C.Lo);
      EXPECT_LT(R.RTT, C.Hi);
    } else {
      // A failed check carries -1 in place of a time.
      EXPECT_EQ(R.RTT, -1);
    }
    // Checked for failed results too, since a numeric address is known without an answer.
    EXPECT_EQ(IpToStr(R.IP), "192.168.10.71");
  }
}

TEST(DemoResult, RandomNumbersAreDrawnOnlyWhereTheModelSaysSo) {
  TWindow Demo;
  TfrmMain& W = *Demo.W;
  W.FDemoT0 = 46000.5;
  TTarget T;
  T.Address = QStringLiteral("1.1.1.1");
  struct Case {
    int Index;
    double M;
    int Draws;
  };
  // Draws of -1 marks a count that depends on the outcome, which is worked out from the result
  // below.
  const Case Cases[] = {
      {0, -1, 1},   // response time
      {1, -1, 2},   // spike decision, response time
      {1, -36, 0},  // inside the failure window
      {4, -1, -1},  // failure decision, and a response time when it answers
      {5, -1, 0},   // in outage
  };
  for (const Case& C : Cases) {
    // Each case starts from the same seed, so the number of draws can be read from where the seed
    // ends up.
    W.FDemoSeed = 4711;
    const TProbeResult R = W.DemoResult(C.Index, T, W.FDemoT0 + C.M * Minute);
    // At index 4 an answer costs two draws and a failure one. An additional draw anywhere would
    // shift every later random number and with it the invented history.
    const int Expected = C.Draws >= 0 ? C.Draws : (R.Ok ? 2 : 1);
    uint32_t Seed = 4711;
    for (int I = 0; I < Expected; ++I) Seed = DemoNextSeed(Seed);
    EXPECT_EQ(W.FDemoSeed, Seed) << "index " << C.Index << " at " << C.M;
  }
}

TEST(DemoResult, HostNamesAnswerFromTheDocumentationAddress) {
  TWindow Demo;
  TTarget T;
  T.Address = QStringLiteral("shop.example");
  // Index 11 lies one past the eleven demo targets, 0 to 10, and is the model for targets added
  // later. A host name is not resolved but gets a fixed address.
  const TProbeResult R = Demo.W->DemoResult(11, T, Demo.W->FDemoT0);
  EXPECT_EQ(IpToStr(R.IP), "203.0.113.10");
}

// --- Right after the start ---------------------------------------------------

TEST(DemoStart, ElevenTargetsRunningWithTheDemoSettings) {
  TWindow Demo;
  TfrmMain& W = *Demo.W;
  ASSERT_TRUE(W.FDemo);
  ASSERT_EQ(W.FTargets.size(), DemoTargets.size());
  for (size_t I = 0; I < DemoTargets.size(); ++I) {
    const TTarget& T = *W.FTargets[I];
    // Ids start at 1, so they are one higher than the index.
    EXPECT_EQ(T.Id, static_cast<int>(I) + 1);
    EXPECT_EQ(T.Name, QString::fromUtf8(DemoTargets[I].Name));
    EXPECT_EQ(T.Address, QString::fromUtf8(DemoTargets[I].Address));
    EXPECT_EQ(T.Port, DemoTargets[I].Port);
    EXPECT_EQ(T.Kind, DemoTargets[I].Port ? ckTcp : ckIcmp);
  }
  EXPECT_TRUE(W.FRunning);
  // No engine is created although the run is on; DemoTick supplies the results.
  EXPECT_EQ(W.FEngine, nullptr);
  // Times 24 turns days into hours: the invented run began two hours before loading.
  EXPECT_NEAR((W.FDemoT0 - W.FStartTime) * 24, 2.0, 1e-9);
  // The history is filled up to the present, so the next round is due within one step after it.
  EXPECT_GT(W.FDemoNext, W.FDemoT0);
  EXPECT_LE(W.FDemoNext, W.FDemoT0 + Step + 1e-9);

  const TMonSettings& S = W.FSettings;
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

TEST(DemoStart, CameraInOutageWlanSlowSpareRouterPaused) {
  TWindow Demo;
  TfrmMain& W = *Demo.W;

  const TTarget* Camera = Demo.Find("Kamera Hof");
  ASSERT_NE(Camera, nullptr);
  EXPECT_EQ(Camera->State, tsDown);
  EXPECT_TRUE(Camera->Down);
  EXPECT_EQ(Camera->LastInfo, QStringLiteral("Zeitüberschreitung"));
  // The start of the outage falls on one of the two-second rounds, hence a range and not an exact
  // value.
  const double DownMinutes = (W.FDemoT0 - Camera->DownSince) / Minute;
  EXPECT_GT(DownMinutes, 12.0);
  EXPECT_LT(DownMinutes, 12.5);
  const QList<TMonEvent> CameraEvents = Demo.EventsOf("Kamera Hof");
  ASSERT_FALSE(CameraEvents.isEmpty());
  EXPECT_EQ(CameraEvents.last().Kind, ekDown);
  EXPECT_EQ(CameraEvents.last().Details,
            QStringLiteral("Zeitüberschreitung – 3 Prüfungen ohne Antwort"));

  const TTarget* Wlan = Demo.Find("WLAN-Zugang Lager");
  ASSERT_NE(Wlan, nullptr);
  EXPECT_EQ(Wlan->State, tsSlow);
  EXPECT_GT(Wlan->LastRtt, 100);

  const TTarget* Spare = Demo.Find("Ersatzrouter Werkstatt");
  ASSERT_NE(Spare, nullptr);
  EXPECT_FALSE(Spare->Active);
  EXPECT_EQ(Spare->State, tsPaused);
  EXPECT_NEAR((W.FDemoT0 - Spare->StateSince) / Minute, 25.0, 1e-6);
  EXPECT_GT(Spare->Sent, 0);  // it answered until it was paused
  const QList<TMonEvent> SpareEvents = Demo.EventsOf("Ersatzrouter Werkstatt");
  // The pause is its only event, and its time has to equal the moment the state changed.
  ASSERT_EQ(SpareEvents.size(), 1);
  EXPECT_EQ(SpareEvents[0].Kind, ekPaused);
  EXPECT_EQ(SpareEvents[0].Address, QStringLiteral("192.168.10.2"));
  EXPECT_EQ(SpareEvents[0].Time, Spare->StateSince);
  EXPECT_TRUE(SpareEvents[0].Details.isEmpty());

  const TTarget* Shop = Demo.Find("Webshop");
  ASSERT_NE(Shop, nullptr);
  EXPECT_EQ(IpToStr(Shop->IP), "203.0.113.10");
  EXPECT_EQ(Shop->State, tsUp);
}

TEST(DemoStart, LogHoldsTheFinishedOutagesSortedAfterTheStartEvent) {
  TWindow Demo;
  TfrmMain& W = *Demo.W;
  ASSERT_FALSE(W.FEvents.isEmpty());
  const TMonEvent& First = W.FEvents.first();
  EXPECT_EQ(First.Kind, ekStart);
  EXPECT_EQ(First.Time, W.FStartTime);
  EXPECT_EQ(First.Target, QStringLiteral("Alle Ziele"));
  EXPECT_TRUE(First.Address.isEmpty());
  EXPECT_EQ(First.Details,
            QStringLiteral("11 aktive Ziele  ·  ") + W.FSettings.Summary());
  // Neighbours may share a time, since targets are checked in the same round.
  for (qsizetype I = 1; I < W.FEvents.size(); ++I)
    EXPECT_LE(W.FEvents[I - 1].Time, W.FEvents[I].Time) << I;

  struct Outage {
    const char* Target;
    double FromMinute;  // relative to the moment of loading
    double ToMinute;
    const char* Info;
  };
  // These times fall on the two-second grid that begins at -120 minutes: -93.2 is 26.8 minutes
  // after the start, or 804 steps.
  const Outage Outages[] = {
      {"Filiale Lindtal (VPN)", -96, -93.2, "Zeitüberschreitung"},
      {"NAS Buchhaltung", -71, -68.6, "Port 5001 geschlossen"},
      {"Internet (DNS-Server)", -38, -34.5, "Zeitüberschreitung"},
  };
  for (const Outage& O : Outages) {
    SCOPED_TRACE(O.Target);
    QList<TMonEvent> Ends;
    for (const TMonEvent& E : Demo.EventsOf(O.Target))
      if (E.Kind == ekDown || E.Kind == ekUp) Ends.append(E);
    ASSERT_EQ(Ends.size(), 2);
    EXPECT_EQ(Ends[0].Kind, ekDown);
    // The tolerance is 0.006 seconds, so the event must carry the time of the first failed check.
    // The third one, which confirms the outage, comes four seconds later.
    EXPECT_NEAR((Ends[0].Time - W.FDemoT0) / Minute, O.FromMinute, 1e-4);
    EXPECT_TRUE(Ends[0].Details.startsWith(QString::fromUtf8(O.Info)));
    EXPECT_EQ(Ends[1].Kind, ekUp);
    EXPECT_NEAR((Ends[1].Time - W.FDemoT0) / Minute, O.ToMinute, 1e-4);
    // The duration runs from the first failure to the first answer, 2.8 minutes for the VPN,
    // although two answers are needed to confirm the recovery.
    EXPECT_NEAR(Ends[1].Duration / Minute, O.ToMinute - O.FromMinute, 1e-4);
  }

  int SlowPhases = 0;
  for (const TMonEvent& E : Demo.EventsOf("WLAN-Zugang Lager"))
    if (E.Kind == ekSlow) ++SlowPhases;
  // One phase from minute -55 to -47 and one from -6.2 that is still going on.
  EXPECT_EQ(SlowPhases, 2);
}

TEST(DemoStart, TwoStartsInventTheSameHistory) {
  // Sums are written with 17 digits, enough to tell any two doubles apart. Event times are taken
  // relative to loading and rounded to seconds, because the two starts happen at different
  // moments. Details of ekUp events are left out of the comparison.
  auto Snapshot = [](const TfrmMain& W) {
    QStringList Lines;
    for (const auto& T : W.FTargets)
      Lines.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                       .arg(T->Name)
                       .arg(T->Sent)
                       .arg(T->Lost)
                       .arg(T->Outages)
                       .arg(T->RttSum, 0, 'g', 17)
                       .arg(T->RttMax, 0, 'g', 17)
                       .arg(int(T->State)));
    for (const TMonEvent& E : W.FEvents)
      Lines.append(QStringLiteral("%1 %2 %3 %4")
                       .arg(int(E.Kind))
                       .arg(E.Target)
                       .arg(std::lround((E.Time - W.FDemoT0) * 86400.0))
                       .arg(E.Kind == ekUp ? QString() : E.Details));
    return Lines;
  };
  QStringList First;
  {
    TWindow Demo;
    First = Snapshot(*Demo.W);
  }
  TWindow Demo;
  EXPECT_EQ(Snapshot(*Demo.W), First);
}

// --- The running simulation --------------------------------------------------

TEST(DemoTick, LateTickCatchesUpEveryStepWithItsOwnTime) {
  TWindow Demo;
  TfrmMain& W = *Demo.W;
  // Ten seconds late means six rounds are due, at 0, 2, 4, 6, 8 and 10 seconds after Due; the next
  // one follows at 12.
  const TDateTime Due = Now() - 10.0 / 86400.0;
  W.FDemoNext = Due;
  std::vector<int64_t> SentBefore;
  for (const auto& T : W.FTargets) SentBefore.push_back(T->Sent);

  W.DemoTick();

  for (size_t I = 0; I < W.FTargets.size(); ++I) {
    const TTarget& T = *W.FTargets[I];
    SCOPED_TRACE(T.Name.toStdString());
    if (!T.Active) {
      EXPECT_EQ(T.Sent, SentBefore[I]);
      continue;
    }
    ASSERT_EQ(T.Sent, SentBefore[I] + 6);
    // The last six entries of the history, oldest first, must carry the planned times and not the
    // moment of the late tick.
    for (int K = 0; K < 6; ++K)
      EXPECT_NEAR(T.HistoryItem(T.HistoryCount() - 6 + K).Time, Due + K * Step,
                  1e-9);
  }
  EXPECT_NEAR(W.FDemoNext, Due + 6 * Step, 1e-9);

  // Not yet due: nothing happens.
  const int64_t Sent = W.FTargets[0]->Sent;
  W.DemoTick();
  EXPECT_EQ(W.FTargets[0]->Sent, Sent);
}

TEST(DemoTick, NewEventsReachTheLogAndAStoppedDemoStaysStopped) {
  TWindow Demo;
  TfrmMain& W = *Demo.W;
  // Moving the simulated present far ahead lets the camera answer again.
  W.FDemoT0 = Now() + 1;
  // With the moment of loading a day ahead, the current rounds lie at about -1440 minutes, long
  // before the camera fails at -12.4. Six overdue rounds are more than the two answers a recovery
  // takes.
  W.FDemoNext = Now() - 10.0 / 86400.0;
  const qsizetype EventsBefore = W.FEvents.size();
  W.DemoTick();
  bool CameraBack = false;
  // Starts behind the events of the invented history, so an older recovery cannot count.
  for (qsizetype I = EventsBefore; I < W.FEvents.size(); ++I)
    CameraBack |= W.FEvents[I].Kind == ekUp &&
                  W.FEvents[I].Target == QStringLiteral("Kamera Hof");
  EXPECT_TRUE(CameraBack);
  EXPECT_TRUE(W.FEventsDirty);
  EXPECT_EQ(Demo.Prompts->Beeps, 0);

  W.StopMonitoring(QStringLiteral("vom Anwender gestoppt"));
  EXPECT_FALSE(W.FRunning);
  // In demo mode a stopped run cannot be started again, and no real engine may be created in its
  // place.
  W.StartMonitoring();
  EXPECT_FALSE(W.FRunning);
  EXPECT_EQ(W.FEngine, nullptr);
  const int64_t Sent = W.FTargets[0]->Sent;
  // Makes a round overdue, so that an unchanged count shows the effect of the stop and not just a
  // tick that came too early.
  W.FDemoNext = Now() - 10.0 / 86400.0;
  W.DemoTick();
  EXPECT_EQ(W.FTargets[0]->Sent, Sent);
}

TEST(DemoTick, TargetsAddedInDemoModeAnswerFromTheLastModel) {
  TWindow Demo;
  TfrmMain& W = *Demo.W;
  int Skipped = 0;
  TTarget* Added = nullptr;
  ASSERT_EQ(W.AddTarget({QStringLiteral("neu.example")}, QStringLiteral("Neu"),
                        ckTcp, 8443, Skipped, Added),
            1);
  W.AfterTargetsAdded(1, Skipped, Added, QStringLiteral("neu.example"));
  EXPECT_EQ(Added->State, tsUnknown);  // the demo run is on
  // Four seconds late gives three rounds, at 0, 2 and 4 seconds.
  W.FDemoNext = Now() - 4.0 / 86400.0;
  W.DemoTick();
  EXPECT_EQ(Added->Sent, 3);
  EXPECT_EQ(Added->Lost, 0);
  EXPECT_GE(Added->RttMin, 1);
  EXPECT_LT(Added->RttMax, 2);
  EXPECT_EQ(IpToStr(Added->IP), "203.0.113.10");
  EXPECT_EQ(Added->State, tsUp);
}

// --- The switches that act together with "demo"
// --------------------------------

TEST(DemoSwitches, LightSkinOnlyTogetherWithDemo) {
  {
    // The block ends this window before the dark one starts. The switches are accepted with a
    // slash and in capitals as well.
    TWindow Light({QStringLiteral("/DEMO"), QStringLiteral("/HELL")});
    EXPECT_EQ(CurrentSkin(), skLight);
  }
  TWindow Dark({QStringLiteral("-demo")});
  EXPECT_EQ(CurrentSkin(), skDark);
}

TEST(DemoSwitches, SettingsDialogOpensLaterAndChangesNothing) {
  TWindow Demo({QStringLiteral("-demo"), QStringLiteral("-einstellungen")});
  int Dialogs = 0;
  QString Ini, LogDir;
  // Can be set after the window has been built because the dialog is queued and not opened by the
  // constructor.
  Demo.Prompts->SettingsAnswer = [&](TMonSettings& S, TAppSkin& Skin,
                                     const QString& IniFileName,
                                     const QString& DefaultLogDir) {
    ++Dialogs;
    Ini = IniFileName;
    LogDir = S.LogDir;
    (void)DefaultLogDir;
    // The answer accepts the dialog with a new interval and skin; the checks below show that the
    // demo keeps its own.
    S.IntervalSec = 60;
    Skin = skDarkOrange;
    return true;
  };
  EXPECT_EQ(Dialogs, 0);  // queued, not inside the start
  // Runs the event loop, without which the queued dialog would not open.
  QTest::qWait(700);
  EXPECT_EQ(Dialogs, 1);
  EXPECT_FALSE(Ini.startsWith(Demo.Config.Path()));
  EXPECT_EQ(LogDir, QString::fromUtf8(DemoLogDir));
  EXPECT_EQ(Demo.W->FSettings.IntervalSec, 2);
  EXPECT_EQ(CurrentSkin(), skDark);
}

// --- Nothing on disk
// -----------------------------------------------------------

TEST(DemoFiles, ADemoSessionLeavesNoFileBehind) {
  // The demo's log folder is an unexpanded "~/…" text; a command that used it
  // as a path would create a folder "~" in the working folder.
  const QString StrayFolder = QDir::current().filePath(QStringLiteral("~"));
  // Noted beforehand so that a folder already present does not fail the test.
  const bool StrayBefore = QFileInfo::exists(StrayFolder);

  TWindow Demo;
  TfrmMain& W = *Demo.W;
  W.FDemoT0 = Now() + 1;  // the camera answers again: events are recorded
  W.FDemoNext = Now() - 10.0 / 86400.0;
  W.DemoTick();
  W.btnOpenLogDirClick();  // does nothing in demo mode
  EXPECT_TRUE(Demo.Prompts->Opened.isEmpty());
  W.close();  // stops the run and records its stop event
  EXPECT_EQ(W.FEvents.last().Kind, ekStop);
  Demo.W.reset();  // saving the state at the end writes nothing either

  // Not even the data folder is created.
  EXPECT_EQ(
      QDir(Demo.Config.Path())
          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
      QStringList());
  EXPECT_EQ(QFileInfo::exists(StrayFolder), StrayBefore);
}
