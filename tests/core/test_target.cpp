// The target state machine: sequences of results under given settings, the
// history ring, the monitored-time rule and the derived figures.
#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

#include "QtPrinters.h"

#include "uMonitor.h"

namespace {

QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

// 17.12.2026 09:39:00 local time; every step is given in seconds from it.
// Computed on first use: the date conversion has statics of its own.
TDateTime At(double Sec) {
  // A TDateTime counts in days, hence the division: 43.2 seconds are 0.0005 of a day.
  static const TDateTime T0 =
      DateTimeFromQt(QDateTime(QDate(2026, 12, 17), QTime(9, 39, 0)));
  return T0 + Sec / SecsPerDay;
}

// Adding fractions of a day to a large day number rounds, so derived times and durations are
// compared within this margin. Times taken over unchanged from a result are compared exactly.
constexpr double DayTolerance = 1e-6 / SecsPerDay;  // a microsecond

TProbeResult Ok(double Sec, double Rtt) {
  TProbeResult R;
  R.Id = 1;
  R.Time = At(Sec);
  R.Ok = true;
  R.RTT = Rtt;
  R.IP = 0x7F000001;
  return R;
}

// IP is deliberately left unset: a target must then keep the address of its last answer, which
// OutageAndRecoveryTimesAndTotals checks. RTT is -1 because 0 could pass for a very fast answer.
TProbeResult Fail(double Sec, const char* Info = "Zeitüberschreitung") {
  TProbeResult R;
  R.Id = 1;
  R.Time = At(Sec);
  R.Ok = false;
  R.RTT = -1;
  R.Info = U(Info);
  return R;
}

// Only the three thresholds are set; interval and time-out stay as a new TMonSettings has them,
// and these decide which gaps count as monitored time.
TMonSettings Settings(int FailCount, int RecoverCount, int WarnMs) {
  TMonSettings S;
  S.FailCount = FailCount;
  S.RecoverCount = RecoverCount;
  S.WarnMs = WarnMs;
  return S;
}

constexpr int NoEvent = -1;
// The same -1 that an event carries in Duration when it has none, so the test can compare it
// exactly.
constexpr double NoDuration = -1;

// EventSec is separate from Sec because an event can be dated earlier than the result that raises
// it. The defaults let a step without an event stop after State.
struct TStep {
  double Sec;
  double Rtt;  // negative: the check fails with "Zeitüberschreitung"
  TTargetState State;
  int Event = NoEvent;  // TEventKind of the one event this result raises
  double EventSec = 0;
  double DurationSec = NoDuration;
  const char* Details = "";
};

struct TScenario {
  const char* Name;
  int FailCount, RecoverCount, WarnMs;
  std::vector<TStep> Steps;
};

// In the first scenario the third failure, at second 2, declares the outage but dates it to the
// first failure at 0. Two answers are needed to end it: the one at 4 raises ekUp, dated to the
// first answer at 3, so the outage lasted 3 seconds. Single failures show tsLoss without an event.
// Slowness uses FailCount in both directions: with 3, three slow answers in a row set it and three
// fast ones clear it.
const TScenario Scenarios[] = {
    {"OutageRecoveryAndLoss",
     3,
     2,
     0,
     {{0, -1, tsLoss},
      {1, -1, tsLoss},
      {2, -1, tsDown, ekDown, 0, NoDuration,
       "Zeitüberschreitung – 3 Prüfungen ohne Antwort"},
      {3, 12, tsDown},
      {4, 12, tsUp, ekUp, 3, 3,
       "Ausfall seit 17.12.2026 09:39:00, Antwortzeit 12 ms"},
      {5, -1, tsLoss},
      {6, 12, tsUp}}},
    {"RecoveryStreakBrokenStartsAgain",
     2,
     3,
     0,
     {{0, -1, tsLoss},
      {1, -1, tsDown, ekDown, 0, NoDuration,
       "Zeitüberschreitung – 2 Prüfungen ohne Antwort"},
      {2, 5, tsDown},
      {3, 5, tsDown},
      {4, -1, tsDown},
      {5, 5, tsDown},
      {6, 5, tsDown},
      {7, 2.5, tsUp, ekUp, 5, 5,
       "Ausfall seit 17.12.2026 09:39:00, Antwortzeit 2,5 ms"}}},
    {"SlowAtThirdAndNormalAtThirdFast",
     3,
     2,
     100,
     {{0, 150, tsUp},
      {1, 150, tsUp},
      {2, 150, tsSlow, ekSlow, 2, NoDuration, "150 ms (Grenze 100 ms)"},
      {3, 50, tsSlow},
      {4, 100, tsSlow},  // exactly the limit counts as fast
      {5, 50, tsUp, ekNormal, 5, NoDuration, "50 ms (Grenze 100 ms)"}}},
    {"SlowStreakBrokenByFastAnswer",
     3,
     2,
     100,
     {{0, 150, tsUp},
      {1, 150, tsUp},
      {2, 100, tsUp},
      {3, 150, tsUp},
      {4, 150, tsUp},
      {5, 101, tsSlow, ekSlow, 5, NoDuration, "101 ms (Grenze 100 ms)"}}},
    {"FailureOfSlowTargetShowsLossAndKeepsSlow",
     3,
     2,
     100,
     {{0, 150, tsUp},
      {1, 150, tsUp},
      {2, 150, tsSlow, ekSlow, 2, NoDuration, "150 ms (Grenze 100 ms)"},
      {3, -1, tsLoss},
      {4, 20, tsSlow},
      {5, 20, tsSlow},
      {6, 20, tsUp, ekNormal, 6, NoDuration, "20 ms (Grenze 100 ms)"}}},
    {"OutageClearsSlowAndCountingResumesAtRecovery",
     2,
     2,
     100,
     {{0, 150, tsUp},
      {1, 150, tsUp},
      {2, 150, tsSlow, ekSlow, 2, NoDuration, "150 ms (Grenze 100 ms)"},
      {3, -1, tsLoss},
      {4, -1, tsDown, ekDown, 3, NoDuration,
       "Zeitüberschreitung – 2 Prüfungen ohne Antwort"},
      {5, 150, tsDown},  // not counted as slow during the outage
      {6, 150, tsUp, ekUp, 5, 2,
       "Ausfall seit 17.12.2026 09:39:03, Antwortzeit 150 ms"},
      {7, 150, tsUp},
      {8, 150, tsSlow, ekSlow, 8, NoDuration, "150 ms (Grenze 100 ms)"}}},
    {"FirstFailureIsOutageFirstSuccessEndsIt",
     1,
     1,
     0,
     {{0, 1, tsUp},
      {1, -1, tsDown, ekDown, 1, NoDuration,
       "Zeitüberschreitung – 1 Prüfungen ohne Antwort"},
      {2, -1, tsDown},
      {3, 0.5, tsUp, ekUp, 3, 2,
       "Ausfall seit 17.12.2026 09:39:01, Antwortzeit < 1 ms"}}},
    {"NoSlownessWithoutLimit",
     3,
     2,
     0,
     {{0, 5000, tsUp}, {1, 5000, tsUp}, {2, 5000, tsUp}, {3, 5000, tsUp}}},
};

// The fixture is empty because each scenario brings its own settings and the test builds its own
// target.
class TargetSequence : public ::testing::TestWithParam<TScenario> {};

TEST_P(TargetSequence, StatesEventsAndCounters) {
  const TScenario& Sc = GetParam();
  const TMonSettings S = Settings(Sc.FailCount, Sc.RecoverCount, Sc.WarnMs);
  // One target lives through the whole scenario, so streaks and flags carry over from step to
  // step.
  TTarget T;
  T.Address = "127.0.0.1";
  T.Name = "Router";
  // These totals are built from the steps and the observed events, apart from the target's own
  // counters, and compared with them at the end.
  int64_t Failures = 0, Outages = 0;
  double RttSum = 0;
  for (const TStep& Step : Sc.Steps) {
    SCOPED_TRACE(testing::Message() << "second " << Step.Sec);
    // A fresh list for each step shows exactly what this one result raised.
    QList<TMonEvent> Events;
    const bool Success = Step.Rtt >= 0;
    T.Apply(Success ? Ok(Step.Sec, Step.Rtt) : Fail(Step.Sec), S, Events);
    Failures += !Success;
    if (Success) RttSum += Step.Rtt;
    EXPECT_EQ(T.State, Step.State);
    // An outage clears the slow flag, so the two may never be set together, whatever the displayed
    // state.
    EXPECT_FALSE(T.Down && T.Slow);
    // Most results raise nothing; a repeated event during an unchanged outage or slow phase would
    // fail here.
    if (Step.Event == NoEvent) {
      EXPECT_TRUE(Events.isEmpty());
      continue;
    }
    ASSERT_EQ(Events.size(), 1);
    const TMonEvent& E = Events.front();
    EXPECT_EQ(E.Kind, TEventKind(Step.Event));
    EXPECT_NEAR(E.Time, At(Step.EventSec), DayTolerance);
    // A missing duration must be exactly -1, while a real one is a difference of rounded times and
    // needs the margin.
    if (Step.DurationSec < 0)
      EXPECT_EQ(E.Duration, -1);
    else
      EXPECT_NEAR(E.Duration, Step.DurationSec / SecsPerDay, DayTolerance);
    EXPECT_EQ(E.Details, U(Step.Details));
    EXPECT_EQ(E.Target, "Router");
    EXPECT_EQ(E.Address, "127.0.0.1");
    Outages += E.Kind == ekDown;
  }
  EXPECT_EQ(T.Sent, int64_t(Sc.Steps.size()));
  EXPECT_EQ(T.Lost, Failures);
  // Only answered checks enter the average, so the count of times must equal sent minus lost.
  EXPECT_EQ(T.RttCount, T.Sent - T.Lost);
  EXPECT_DOUBLE_EQ(T.RttSum, RttSum);
  EXPECT_EQ(T.Outages, Outages);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, TargetSequence,
                         ::testing::ValuesIn(Scenarios),
                         [](const testing::TestParamInfo<TScenario>& I) {
                           // The scenario name becomes part of the test name, so it must be unique
                           // and may hold only letters, digits and underscores.
                           return I.param.Name;
                         });

TEST(TargetApply, OutageAndRecoveryTimesAndTotals) {
  const TMonSettings S = Settings(3, 2, 0);
  TTarget T;
  QList<TMonEvent> Events;
  T.Apply(Ok(0, 10), S, Events);
  // With FailCount 3 the failure at 12 declares the outage, but it began at 10.
  for (int Sec : {10, 11, 12})
    T.Apply(Fail(Sec, "Ziel nicht erreichbar"), S, Events);
  EXPECT_NEAR(T.StateSince, At(10),
              DayTolerance);  // dated to the first failure
  EXPECT_NEAR(T.DownSince, At(10), DayTolerance);
  EXPECT_EQ(T.LastInfo, "Ziel nicht erreichbar");
  EXPECT_EQ(T.LastRtt, -1);
  // While the outage runs, the total reaches up to the last result: 12 minus 10 gives 2 seconds.
  EXPECT_NEAR(T.DownTimeTotal(), 2 / SecsPerDay, DayTolerance);  // running
  T.Apply(Ok(13, 30), S, Events);
  T.Apply(Ok(14, 20), S, Events);
  // The two times differ on purpose: the state changes with the second answer at 14, but the
  // outage ended with the first at 13, so DownTotal is 13 minus 10, or 3 seconds.
  EXPECT_NEAR(T.StateSince, At(14), DayTolerance);
  EXPECT_NEAR(T.DownTotal, 3 / SecsPerDay, DayTolerance);
  EXPECT_NEAR(T.DownTimeTotal(), 3 / SecsPerDay, DayTolerance);
  EXPECT_EQ(T.LastInfo, "");
  EXPECT_EQ(T.LastRtt, 20);
  EXPECT_EQ(T.RttMin, 10);
  EXPECT_EQ(T.RttMax, 30);
  // The answers took 10, 30 and 20 ms, 60 in total over three; the failures do not lower the
  // average.
  EXPECT_EQ(T.AvgRtt(), 20);
  EXPECT_NEAR(T.LastOk, At(14), DayTolerance);
  EXPECT_EQ(T.IP, 0x7F000001u);  // a failure without address kept it
  // One ekDown and one ekUp; the single failures at 10 and 11 raised nothing.
  EXPECT_EQ(Events.size(), 2);
}

TEST(TargetApply, StaleOrderOfStatesStillFollowsFlags) {
  // Whatever the window set before (unknown, paused), a result decides.
  const TMonSettings S = Settings(3, 2, 0);
  TTarget T;
  // SetState changes only what is shown. Apply works out the state from its own flags, so the next
  // answer gives tsUp at its own time.
  T.SetState(tsUnknown, At(0));
  QList<TMonEvent> Events;
  T.Apply(Ok(1, 5), S, Events);
  EXPECT_EQ(T.State, tsUp);
  EXPECT_NEAR(T.StateSince, At(1), DayTolerance);
  T.SetState(tsUp, At(9));  // same state: the time stays
  EXPECT_NEAR(T.StateSince, At(1), DayTolerance);
}

TEST(TargetHistory, RingKeepsTheNewest3600) {
  const TMonSettings S = Settings(3, 2, 0);
  TTarget T;
  QList<TMonEvent> Events;
  for (int I = 0; I < 3600; ++I)
    T.Apply(I % 2 ? Fail(I) : Ok(I, I % 100), S, Events);
  EXPECT_EQ(T.HistoryCount(), 3600);
  EXPECT_EQ(T.HistoryItem(0).Time, At(0));
  EXPECT_EQ(T.HistoryItem(3599).Time, At(3599));
  EXPECT_EQ(T.HistoryItem(1).RTT, -1.0f);  // a failure, never 0
  EXPECT_EQ(T.HistoryItem(2).RTT, 2.0f);

  // One result more than fits: the oldest is dropped, index 0 moves on to second 1 and the newest
  // stays at the last index.
  T.Apply(Ok(3600, 7.25), S, Events);
  EXPECT_EQ(T.HistoryCount(), 3600);
  EXPECT_EQ(T.HistoryItem(0).Time, At(1));  // the second result
  EXPECT_EQ(T.HistoryItem(3599).Time, At(3600));
  // The history holds the time as a float; 7.25 has an exact binary form, so comparing for
  // equality is sound.
  EXPECT_EQ(T.HistoryItem(3599).RTT, 7.25f);
}

TEST(TargetMonitored, GapRule) {
  // The limit is three times the longer of interval and time-out, plus two seconds: 3 × 1 + 2 = 5
  // seconds for the first rows and 3 × 3600 + 2 = 10802 for the last. A gap equal to the limit
  // still counts; a longer one adds nothing at all, not even the part up to the limit.
  const struct {
    int IntervalSec, TimeoutMs;
    double GapSec;
    bool Counts;
  } Cases[] = {
      {1, 1000, 5.0, true},       // limit 5000 ms with the defaults
      {1, 1000, 5.01, false},     //
      {10, 1000, 32.0, true},     // three intervals plus two seconds
      {10, 1000, 32.5, false},    //
      {1, 10000, 32.0, true},     // three time-outs when they are longer
      {1, 10000, 33.0, false},    //
      {3600, 1000, 10802, true},  // the longest interval
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.IntervalSec << " s, " << C.TimeoutMs
                                    << " ms, gap " << C.GapSec);
    TMonSettings S;
    S.IntervalSec = C.IntervalSec;
    S.TimeoutMs = C.TimeoutMs;
    TTarget T;
    QList<TMonEvent> Events;
    T.Apply(Ok(0, 1), S, Events);
    EXPECT_EQ(T.Monitored, 0);  // the first result of a run adds nothing
    T.Apply(Ok(C.GapSec, 1), S, Events);
    EXPECT_NEAR(T.Monitored, C.Counts ? C.GapSec / SecsPerDay : 0,
                DayTolerance);
    // The last sample moves on even when the gap was too long, so the next gap is measured from
    // here.
    EXPECT_EQ(T.LastSample, At(C.GapSec));
  }
}

TEST(TargetMonitored, ResultNotLaterAddsNothingButBecomesLastSample) {
  TMonSettings S;
  TTarget T;
  QList<TMonEvent> Events;
  T.Apply(Ok(10, 1), S, Events);
  // The clock went back by two seconds. Nothing is subtracted, but LastSample follows to 8; had it
  // stayed at 10, the result at 9 below would add nothing instead of one second.
  T.Apply(Ok(8, 1), S, Events);
  EXPECT_EQ(T.Monitored, 0);
  EXPECT_EQ(T.LastSample, At(8));
  T.Apply(Ok(8, 1), S, Events);
  EXPECT_EQ(T.Monitored, 0);
  T.Apply(Ok(9, 1), S, Events);
  EXPECT_NEAR(T.Monitored, 1 / SecsPerDay, DayTolerance);
}

TEST(TargetFigures, AvailabilityNeedsTenSeconds) {
  TMonSettings S;
  TTarget T;
  QList<TMonEvent> Events;
  T.Apply(Ok(0, 1), S, Events);
  for (int Sec = 1; Sec <= 9; ++Sec) T.Apply(Ok(Sec, 1), S, Events);
  // Just under ten seconds, so the figure is still withheld as -1.
  T.Apply(Ok(9.999, 1), S, Events);
  EXPECT_EQ(T.Availability(), -1);
  // Each gap is a rounded difference, so the sum may miss ten seconds by a hair; the figure must
  // appear all the same. It is a fraction, and 1 means no outage time.
  T.Apply(Ok(10, 1), S, Events);  // ten seconds summed from ten gaps
  EXPECT_EQ(T.Availability(), 1);
}

TEST(TargetFigures, AvailabilityWithRunningOutage) {
  // 60 s monitored, the outage began 15 s before the last result.
  const TMonSettings S = Settings(1, 2, 0);
  TTarget T;
  QList<TMonEvent> Events;
  // FailCount is 1, so the failure at 45 starts the outage at once. It is still open at 60 and
  // must count: 1 - 15 / 60 = 0.75.
  for (int Sec = 0; Sec <= 60; ++Sec)
    T.Apply(Sec < 45 ? Ok(Sec, 1) : Fail(Sec), S, Events);
  EXPECT_TRUE(T.Down);
  EXPECT_NEAR(T.Monitored, 60 / SecsPerDay, DayTolerance);
  EXPECT_NEAR(T.DownTimeTotal(), 15 / SecsPerDay, DayTolerance);
  EXPECT_NEAR(T.Availability(), 0.75, 1e-6);
}

TEST(TargetFigures, LossAndAverage) {
  // Without data the loss is 0 but average and availability are -1, meaning unknown; none of them
  // may divide by zero.
  TTarget T;
  EXPECT_EQ(T.LossPercent(), 0);
  EXPECT_EQ(T.AvgRtt(), -1);
  EXPECT_EQ(T.Availability(), -1);
  // The counters are set by hand, so the formulas are tested without Apply. There are no times
  // yet, so the average stays unknown although checks were sent.
  T.Sent = 3;
  T.Lost = 1;
  EXPECT_DOUBLE_EQ(T.LossPercent(), 100.0 / 3);
  EXPECT_EQ(T.AvgRtt(), -1);
  T.RttSum = 7;
  T.RttCount = 2;
  EXPECT_EQ(T.AvgRtt(), 3.5);
  T.Sent = 4'000'000'000LL;  // beyond 32 bits, as after years at 1 s
  T.Lost = 3'000'000'000LL;
  EXPECT_DOUBLE_EQ(T.LossPercent(), 75);
}

// Each test starts inside an outage: answers from 0 to 5, failures from 6 to 10. The third
// failure, at 8, declares it, dated back to 6.
class TargetInOutage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int Sec = 0; Sec <= 5; ++Sec) T.Apply(Ok(Sec, 1), S, Events);
    for (int Sec = 6; Sec <= 10; ++Sec) T.Apply(Fail(Sec), S, Events);
    // A failed ASSERT in SetUp keeps the test body from running, so no test goes on with a target
    // that is not down.
    ASSERT_TRUE(T.Down);
    ASSERT_EQ(T.State, tsDown);
    // The ekDown of the preparation is dropped, so the tests see only events they cause
    // themselves.
    Events.clear();
  }
  const TMonSettings S = Settings(3, 2, 0);
  TTarget T;
  QList<TMonEvent> Events;
};

TEST_F(TargetInOutage, ResetStatsKeepsOutageCountedFromReset) {
  // ResetStats reads the real clock, so the new start times can only be checked to lie between two
  // readings.
  const TDateTime Before = Now();
  T.ResetStats();
  const TDateTime After = Now();
  EXPECT_EQ(T.State, tsDown);
  EXPECT_TRUE(T.Down);
  // The counter restarts at 1, not 0, because the running outage belongs to the new period too.
  EXPECT_EQ(T.Outages, 1);
  EXPECT_GE(T.DownSince, Before);
  EXPECT_LE(T.DownSince, After);
  EXPECT_GE(T.StatsSince, Before);
  EXPECT_EQ(T.Sent, 0);
  EXPECT_EQ(T.Lost, 0);
  EXPECT_EQ(T.RttCount, 0);
  EXPECT_EQ(T.RttMin, -1);
  EXPECT_EQ(T.RttMax, -1);
  EXPECT_EQ(T.DownTotal, 0);
  EXPECT_EQ(T.Monitored, 0);
  EXPECT_EQ(T.LastSample, 0);
  EXPECT_EQ(T.HistoryCount(), 0);
  EXPECT_EQ(T.ConsecFail, 5);  // the run-time part is untouched

  // The outage goes on without a second ekDown.
  TProbeResult R = Fail(0);
  // The outage now counts from the real clock. The fixed date behind Fail could lie before that,
  // so the result gets the current time.
  R.Time = Now();
  T.Apply(R, S, Events);
  EXPECT_TRUE(Events.isEmpty());
  EXPECT_EQ(T.Outages, 1);
  EXPECT_EQ(T.HistoryCount(), 1);
}

TEST_F(TargetInOutage, ResetRuntimeEndsOutageSilently) {
  T.ResetRuntime();
  EXPECT_FALSE(T.Down);
  EXPECT_FALSE(T.Slow);
  // The open outage is closed at the last result, not at the present time: 10 minus 6 gives 4
  // seconds.
  EXPECT_NEAR(T.DownTotal, 4 / SecsPerDay, DayTolerance);  // 6 … 10
  EXPECT_EQ(T.State, tsDown);  // the caller sets the state
  // Zero marks the start of a run, so the next result has no earlier one to measure a gap from.
  EXPECT_EQ(T.LastSample, 0);
  EXPECT_EQ(T.ConsecFail, 0);
  EXPECT_EQ(T.Outages, 1);
  EXPECT_NEAR(T.DownTimeTotal(), 4 / SecsPerDay, DayTolerance);

  // A new run starts counting from scratch: the first success is up.
  T.Apply(Ok(100, 1), S, Events);
  // With Down already cleared, this answer ends no outage, so there is no ekUp and one success is
  // enough for tsUp despite RecoverCount 2.
  EXPECT_TRUE(Events.isEmpty());
  EXPECT_EQ(T.State, tsUp);
  // Only seconds 0 to 10 count; the 90 seconds between the runs were not monitored.
  EXPECT_NEAR(T.Monitored, 10 / SecsPerDay, DayTolerance);  // gap not counted
}

TEST(TargetTexts, DisplayName) {
  // A name of nothing but white space, tabs and line breaks included, gives way to the address.
  // Any other name is shown unchanged, with its outer blanks.
  const struct {
    const char* Name;
    const char* Expected;
  } Cases[] = {
      {"", "server.example"},
      {"   ", "server.example"},
      {"\t \n", "server.example"},
      {"  Router Halle 2  ", "  Router Halle 2  "},
      {"Büro", "Büro"},
  };
  for (const auto& C : Cases) {
    TTarget T;
    T.Address = "server.example";
    T.Name = U(C.Name);
    EXPECT_EQ(T.DisplayName(), U(C.Expected)) << C.Name;
  }
}

TEST(TargetTexts, AddressCheckAndJob) {
  TTarget T;
  T.Id = 7;
  T.Gen = 3;
  T.Address = "127.0.0.1";
  // An ICMP check has no port, so the text is the bare address; the port appears only after the
  // switch to ckTcp.
  EXPECT_EQ(T.AddressText(), "127.0.0.1");
  EXPECT_EQ(T.CheckText(), "ICMP");
  T.Kind = ckTcp;
  T.Port = 443;
  EXPECT_EQ(T.AddressText(), "127.0.0.1:443");
  EXPECT_EQ(T.CheckText(), "TCP 443");
  // The job repeats Id and Gen along with the address, kind and port to be checked.
  const TProbeJob J = T.Job();
  EXPECT_EQ(J.Id, 7);
  EXPECT_EQ(J.Gen, 3);
  EXPECT_EQ(J.Address, "127.0.0.1");
  EXPECT_EQ(J.Kind, ckTcp);
  EXPECT_EQ(J.Port, 443);
}

TEST(TargetTexts, NewTarget) {
  const TDateTime Before = Now();
  TTarget T;
  EXPECT_EQ(T.State, tsStopped);
  EXPECT_TRUE(T.Active);
  EXPECT_GE(T.StateSince, Before);
  // Compared for equality, so both must hold the same time; two separate readings of the clock
  // could differ.
  EXPECT_EQ(T.StatsSince, T.StateSince);
  EXPECT_EQ(T.HistoryCount(), 0);
  EXPECT_EQ(T.LastRtt, -1);
}

TEST(TargetTexts, RecoveryDateUsesRegionalTimeSeparator) {
  // A default-constructed QLocale is a copy of the current default, kept so that it can be put
  // back.
  const QLocale Saved;
  QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
  // Read while the Finnish locale is active, as Apply does below when it builds the text.
  const QChar Sep = TimeSeparator();
  TTarget T;
  QList<TMonEvent> Events;
  const TMonSettings S = Settings(1, 1, 0);
  T.Apply(Fail(0), S, Events);
  T.Apply(Ok(1, 12), S, Events);
  // Restored before the first ASSERT: a failing one leaves the function at once, and later tests
  // would then run with the Finnish default.
  QLocale::setDefault(Saved);
  ASSERT_EQ(Events.size(), 2);
  // If the separator were a colon, the text would look the same without any regional setting and
  // the check below would prove nothing.
  ASSERT_NE(Sep, QLatin1Char(':'));
  // With a full stop as separator this gives 09.39.00; the date keeps its own fixed form.
  const QString Time = QStringList{"09", "39", "00"}.join(Sep);
  EXPECT_EQ(Events[1].Details,
            "Ausfall seit 17.12.2026 " + Time + ", Antwortzeit 12 ms");
}

}  // namespace
