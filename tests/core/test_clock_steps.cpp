// Steps of the wall clock during a run (an administrator sets the clock,
// time synchronisation corrects it): durations, outage times,
// availabilities and the run time go on as measured on the monotonic clock,
// the outage time never falls, and the step is noted once.
#include <gtest/gtest.h>

#include "ClockWatch.h"
#include "QtPrinters.h"
#include "TestSession.h"

namespace {

TEST(ClockWatch, SlewAndLongPausesAreNoStepButASetClockIs) {
  TManualClock Clock;
  TClockWatch Watch;
  EXPECT_EQ(Watch.Look(Clock), 0) << "the first look sees nothing";
  // Time synchronisation slews: half a millisecond a second, for an hour.
  for (int I = 0; I < 3600; ++I) {
    Clock.AdvanceSeconds(1);
    Clock.StepWallSeconds(0.0005);
    ASSERT_EQ(Watch.Look(Clock), 0) << I;
  }
  // A day without a look gathers more than the threshold of slew.
  Clock.AdvanceSeconds(86400);
  Clock.StepWallSeconds(40);
  EXPECT_EQ(Watch.Look(Clock), 0);
  Clock.AdvanceSeconds(0.25);
  Clock.StepWallSeconds(-3);
  EXPECT_NEAR(Watch.Look(Clock) * SecsPerDay, -3, 1e-3);
  Clock.AdvanceSeconds(0.25);
  EXPECT_EQ(Watch.Look(Clock), 0) << "a step is seen once";
}

class ClockSteps : public ::testing::TestWithParam<double> {
 protected:
  void SetUp() override {
    S.Open();
    S->AddTargets({"127.0.0.1"}, "Weg", ckIcmp, 0, "127.0.0.1");
    S->AddTargets({"127.0.0.2"}, "Da", ckIcmp, 0, "127.0.0.2");
    S->StartMonitoring();
  }
  TTarget& Down() const { return S->StartingTargets().At(0); }
  TTarget& Up() const { return S->StartingTargets().At(1); }
  // One second of the run: a result for each target, then the tick.
  void Second() {
    S.Queue({S.Result(Down(), false), S.Result(Up(), true)});
    S->Tick();
    S.Clock.AdvanceSeconds(1);
  }
  QList<TMonEvent> ClockNotes() const {
    QList<TMonEvent> Notes;
    for (const TMonEvent& E : S.EventsOf(ekChanged))
      if (E.Target == "Systemuhr") Notes.append(E);
    return Notes;
  }

  TTestSession S;
};

TEST_P(ClockSteps, FiguresGoOnAsMeasuredOnTheMonotonicClock) {
  const double StepSec = GetParam();
  for (int I = 0; I < 20; ++I) Second();
  ASSERT_TRUE(Down().Down);
  const double OutageBefore = Down().DownTimeTotal() * SecsPerDay;
  const double MonitoredBefore = Up().Monitored * SecsPerDay;
  EXPECT_NEAR(OutageBefore, 19, 1e-3);

  // A result of the cycle that began before the step comes after it.
  const TProbeResult Late = S.Result(Down(), false);
  S.Clock.StepWallSeconds(StepSec);
  S.Queue({Late, S.Result(Up(), true)});
  S->Tick();
  S.Clock.AdvanceSeconds(1);
  double Outage = Down().DownTimeTotal() * SecsPerDay;
  EXPECT_NEAR(Outage, OutageBefore + 1, 1e-3);
  for (int I = 0; I < 5; ++I) {
    Second();
    const double Now = Down().DownTimeTotal() * SecsPerDay;
    EXPECT_NEAR(Now, Outage + 1, 1e-3) << "a second of outage per second";
    Outage = Now;
  }

  EXPECT_NEAR(Up().Monitored * SecsPerDay, MonitoredBefore + 6, 1e-3);
  EXPECT_DOUBLE_EQ(Up().Availability(), 1);
  EXPECT_NEAR(Down().Availability(),
              1 - Outage / (Down().Monitored * SecsPerDay), 1e-9);
  EXPECT_NEAR(S->RunDuration() * SecsPerDay, 26, 1e-3);
  // The times kept read as the clock reads now.
  EXPECT_NEAR((S.Clock.Now() - S->StartTime()) * SecsPerDay, 26, 1e-3);
  EXPECT_NEAR((S.Clock.Now() - Down().DownSince) * SecsPerDay, 26, 1e-3);
  const int32_t Last = Up().HistoryCount() - 1;
  EXPECT_NEAR((Up().HistoryItem(Last).Time - Up().HistoryItem(Last - 1).Time) *
                  SecsPerDay,
              1, 1e-3);

  const QList<TMonEvent> Notes = ClockNotes();
  ASSERT_EQ(Notes.size(), 1);
  EXPECT_EQ(Notes[0].Details,
            StepSec < 0 ? "Systemuhr um 1 h 00 min zurückgestellt – Dauern, "
                          "Ausfallzeiten und Verfügbarkeit zählen ohne den "
                          "Sprung weiter"
                        : "Systemuhr um 1 T 00 h vorgestellt – Dauern, "
                          "Ausfallzeiten und Verfügbarkeit zählen ohne den "
                          "Sprung weiter");

  S->StopMonitoring("vom Anwender gestoppt");
  const TMonEvent Stop = S.EventsOf(ekStop).last();
  EXPECT_EQ(Stop.Time, S.Clock.Now()) << "stamped with the wall clock";
  EXPECT_TRUE(Stop.Details.contains("Laufzeit 26 s"))
      << Stop.Details.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BackAnHourAndForwardADay, ClockSteps,
                         ::testing::Values(-3600.0, 86400.0));

}  // namespace
