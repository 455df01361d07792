// The link-quality figures of a target: jitter, spread, percentiles, loss
// runs, MOS, their reset, the texts of the table columns, and the minute
// aggregates with their 8-byte form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CsvExchange.h"
#include "LinkQuality.h"
#include "MinuteRing.h"
#include "uMonitor.h"

namespace {

constexpr double Second = 1.0 / SecsPerDay;
// A minute's first moment, so that 60 checks a second apart fill it.
const TDateTime T0 = MinuteStart(MinuteOf(46000.5));

TProbeResult Check(TDateTime Time, double Rtt) {
  TProbeResult R;
  R.Id = 1;
  R.Time = Time;
  R.Ok = Rtt >= 0;
  R.RTT = R.Ok ? Rtt : -1;
  R.IP = 0x7F000001;
  if (!R.Ok) R.Info = QString::fromUtf8("Zeitüberschreitung");
  return R;
}

// Applies the response times one second apart (-1 = lost) from Start on.
void ApplyAll(TTarget& T, const std::vector<double>& Rtts,
              TDateTime Start = T0) {
  TMonSettings S;
  QList<TMonEvent> Events;
  for (size_t I = 0; I < Rtts.size(); ++I)
    T.Apply(Check(Start + double(I) * Second, Rtts[I]), S, Events);
}

// "O" answered (10 ms), "X" lost.
std::vector<double> Pattern(const std::string& Text) {
  std::vector<double> Rtts;
  for (const char C : Text) Rtts.push_back(C == 'X' ? -1 : 10);
  return Rtts;
}

}  // namespace

TEST(LinkQuality, JitterFollowsRfc3550OverSuccessiveAnswers) {
  const struct {
    const char* Name;
    std::vector<double> Rtts;
    double Jitter;
  } Cases[] = {
      {"one answer: no figure", {10}, -1},
      {"steady", {10, 10, 10}, 0},
      {"one step of 16 ms", {10, 26}, 1.0},
      {"back again", {10, 26, 10}, 1.0 + (16 - 1.0) / 16},
      {"a loss between is skipped", {10, -1, 26}, 1.0},
      {"only losses", {-1, -1}, -1},
  };
  for (const auto& C : Cases) {
    TTarget T;
    ApplyAll(T, C.Rtts);
    EXPECT_NEAR(T.Quality.Jitter(), C.Jitter, 1e-9) << C.Name;
  }
}

TEST(LinkQuality, StandardDeviationOfTheAnswers) {
  const struct {
    std::vector<double> Rtts;
    double StdDev;
  } Cases[] = {
      {{10}, -1},
      {{5, 5, 5}, 0},
      {{10, 20}, std::sqrt(50.0)},
      {{10, -1, 20, -1}, std::sqrt(50.0)},
      {{2, 4, 4, 4, 5, 5, 7, 9}, std::sqrt(32.0 / 7)},
  };
  for (const auto& C : Cases) {
    TTarget T;
    ApplyAll(T, C.Rtts);
    EXPECT_NEAR(T.Quality.StdDev(), C.StdDev, 1e-9) << C.Rtts.size();
  }
}

TEST(LinkQuality, PercentilesByNearestRank) {
  std::vector<float> OneToTwenty;
  for (int I = 1; I <= 20; ++I) OneToTwenty.push_back(float(I));
  const struct {
    std::vector<float> Sorted;
    double Percent;
    double Expected;
  } Cases[] = {
      {{}, 50, -1},
      {{7}, 50, 7},
      {{7}, 99, 7},
      {{1, 2, 2, 2, 3}, 50, 2},  // ties
      {{1, 2, 2, 2, 3}, 80, 2},
      {{1, 2, 2, 2, 3}, 95, 3},
      {OneToTwenty, 50, 10},
      {OneToTwenty, 95, 19},
      {OneToTwenty, 99, 20},
      {OneToTwenty, 100, 20},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(PercentileOfSorted(C.Sorted, C.Percent), C.Expected)
        << C.Sorted.size() << " values, p" << C.Percent;
}

TEST(LinkQuality, PercentilesOfTheHistoryFollowNewChecks) {
  TTarget T;
  std::vector<double> Rtts;
  for (int I = 100; I >= 1; --I) Rtts.push_back(I);  // any order
  Rtts.push_back(-1);                                // losses do not count
  ApplyAll(T, Rtts);
  TRttPercentiles P = RttPercentiles(T);
  EXPECT_EQ(P.P50, 50);
  EXPECT_EQ(P.P95, 95);
  EXPECT_EQ(P.P99, 99);
  // Asked again without a check: the same figures (from the cache).
  EXPECT_EQ(RttPercentiles(T).P95, 95);
  ApplyAll(T, std::vector<double>(100, 500.0), T0 + 200 * Second);
  P = RttPercentiles(T);  // 1 … 100 and 100 × 500 ms
  EXPECT_EQ(P.P50, 100);
  EXPECT_EQ(P.P95, 500);
}

TEST(LinkQuality, FiguresOfAPeriodOfTheHistory) {
  TTarget T;
  ApplyAll(T, {50, 10, 26, -1, 10, 20});  // seconds 0 … 5
  const struct {
    double From, To;  // seconds
    int32_t Checks, Lost;
    double Jitter, P95;
  } Cases[] = {
      {0, 5, 6, 1, (40 + 16 + 16 + 10) / 4.0, 50},
      {1, 5, 5, 1, (16 + 16 + 10) / 3.0, 26},
      {1, 2, 2, 0, 16, 26},
      {4, 4, 1, 0, -1, 10},  // one answer: no jitter
      {3, 3, 1, 1, -1, -1},
      {10, 20, 0, 0, -1, -1},
  };
  for (const auto& C : Cases) {
    const TPeriodFigures F =
        PeriodFigures(T, T0 + C.From * Second, T0 + C.To * Second);
    EXPECT_EQ(F.Checks, C.Checks) << C.From << "–" << C.To;
    EXPECT_EQ(F.Lost, C.Lost) << C.From << "–" << C.To;
    EXPECT_NEAR(F.Jitter, C.Jitter, 1e-9) << C.From << "–" << C.To;
    EXPECT_EQ(F.P95, C.P95) << C.From << "–" << C.To;
  }
}

// The longer ranges have only the minutes' figures: the jitter weighted by
// answers, p95 of the minutes taken as spread evenly between their five
// figures.
TEST(LinkQuality, FiguresOfAPeriodOfMinutes) {
  const auto Minute = [](int32_t Checks, int32_t Lost, float Min, float P10,
                         float Median, float P90, float Max, float Jitter) {
    return TMinuteAggregate{0,      Checks, Lost, Min,   P10,
                            Median, P90,    Max,  Jitter};
  };
  const struct {
    const char* Name;
    std::vector<TMinuteAggregate> Minutes;
    int32_t Checks, Lost;
    double Jitter, P95;
  } Cases[] = {
      {"none", {}, 0, 0, -1, -1},
      {"all lost", {Minute(60, 60, -1, -1, -1, -1, -1, -1)}, 60, 60, -1, -1},
      {"one flat minute", {Minute(60, 0, 10, 10, 10, 10, 10, 0)}, 60, 0, 0, 10},
      {"one minute 0 … 100",
       {Minute(60, 3, 0, 10, 50, 90, 100, 4)},
       60,
       3,
       4,
       95},
      {"half at 10, half at 100",
       {Minute(60, 0, 10, 10, 10, 10, 10, 2),
        Minute(30, 10, 100, 100, 100, 100, 100, 5)},
       90,
       10,
       (60 * 2 + 20 * 5) / 80.0,
       100},
      {"a single answer has no jitter",
       {Minute(1, 0, 7, 7, 7, 7, 7, 0), Minute(60, 0, 7, 7, 7, 7, 7, 3)},
       61,
       0,
       3,
       7},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TPeriodFigures F = PeriodFiguresOfMinutes(C.Minutes);
    EXPECT_EQ(F.Checks, C.Checks);
    EXPECT_EQ(F.Lost, C.Lost);
    EXPECT_NEAR(F.Jitter, C.Jitter, 1e-9);
    EXPECT_NEAR(F.P95, C.P95, 1e-6);
  }
}

TEST(LinkQuality, LossRunsAndTheLastHundredChecks) {
  const struct {
    std::string Checks;
    int32_t Longest;
    int32_t Runs;
    double RecentLoss;
  } Cases[] = {
      {"", 0, 0, -1},
      {"OOOO", 0, 0, 0},
      {"X", 1, 1, 100},
      {"OXXOXOOXXX", 3, 3, 60},
      {"XXOXX", 2, 2, 80},
      // Only the last 100 count for the loss: 50 lost, then 100 answers.
      {std::string(50, 'X') + std::string(100, 'O'), 50, 1, 0},
      {std::string(100, 'O') + std::string(5, 'X'), 5, 1, 5},
  };
  for (const auto& C : Cases) {
    TTarget T;
    ApplyAll(T, Pattern(C.Checks));
    EXPECT_EQ(T.Quality.LongestLossRun(), C.Longest) << C.Checks;
    EXPECT_EQ(T.Quality.LossRuns(), C.Runs) << C.Checks;
    EXPECT_DOUBLE_EQ(T.Quality.RecentLossPercent(), C.RecentLoss) << C.Checks;
  }
}

TEST(LinkQuality, MeanOpinionScoreCorners) {
  const struct {
    double Avg, Jitter, Loss, Mos;
  } Cases[] = {
      {-1, 0, 0, -1},       // nothing answered: no score
      {0, 0, 0, 4.4044},    // the best a network gives (R 92.95)
      {20, 10, 0, 4.3838},  // effective latency 50 ms
      {20, 10, 5, 4.0030},  // 5 % loss costs 12.5 of R
      {150, 0, 0, 4.3189},  // 160 ms, where the two slopes meet
      {300, 50, 0, 3.3146}, {0, 0, 40, 1.0},  // R below 0: the lowest score
      {5000, 0, 0, 1.0},                      // likewise
  };
  for (const auto& C : Cases)
    EXPECT_NEAR(MeanOpinionScore(C.Avg, C.Jitter, C.Loss), C.Mos, 5e-5)
        << C.Avg << " ms, jitter " << C.Jitter << ", " << C.Loss << " %";
  // Never beyond 4.5, whatever comes in.
  EXPECT_LE(MeanOpinionScore(0, -5, -5), 4.5);
}

TEST(LinkQuality, ResetStartsTheFiguresAfreshAndKeepsTheMinutes) {
  TTarget T;
  ApplyAll(T, {10, 30, -1, -1, 20, 25});
  TMonSettings S;
  QList<TMonEvent> Events;
  T.Apply(Check(T0 + 61 * Second, 12), S, Events);  // closes the minute
  ASSERT_GT(T.Quality.Jitter(), 0);
  ASSERT_EQ(T.Quality.LongestLossRun(), 2);
  ASSERT_EQ(MinuteAggregates(T, T0, T0 + 1.0).size(), 1u);

  T.ResetStats();
  EXPECT_EQ(T.Quality.Jitter(), -1);
  EXPECT_EQ(T.Quality.StdDev(), -1);
  EXPECT_EQ(T.Quality.LongestLossRun(), 0);
  EXPECT_EQ(T.Quality.LossRuns(), 0);
  EXPECT_EQ(T.Quality.RecentLossPercent(), -1);
  EXPECT_EQ(T.Quality.Mos(T.AvgRtt()), -1);
  EXPECT_EQ(RttPercentiles(T).P50, -1);
  EXPECT_EQ(MinuteAggregates(T, T0, T0 + 1.0).size(), 1u);
  // Pointed at another address, the target forgets the minutes too.
  T.Retarget("127.0.0.2", ckIcmp, 0, tsStopped, T0);
  EXPECT_TRUE(MinuteAggregates(T, T0, T0 + 1.0).empty());
}

TEST(LinkQuality, TextsOfTheTableColumns) {
  const struct {
    double Value;
    const char* Text;
  } Cases[] = {
      {-1, "–"},           {0, "0 ms"},         {0.21, "0,21 ms"},
      {0.2149, "0,21 ms"}, {0.045, "0,045 ms"}, {0.0052, "0,0052 ms"},
      {0.996, "1,0 ms"},  // rounds up to the next range
      {2.5, "2,5 ms"},     {124.4, "124 ms"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(FormatQualityMs(C.Value), QString::fromUtf8(C.Text)) << C.Value;
  EXPECT_EQ(FormatMos(4.4044), "4,4");
  EXPECT_EQ(FormatMos(-1), QString::fromUtf8("–"));
  EXPECT_EQ(FormatLossPercent(5), "5 %");
  EXPECT_EQ(FormatLossPercent(100.0 / 3), "33,3 %");
  EXPECT_EQ(FormatLossPercent(-1), QString::fromUtf8("–"));
}

// --- Minute aggregates --------------------------------------------------

TEST(MinuteAggregates, PackedFormKeepsTheFiguresWithinItsSteps) {
  const struct {
    TMinuteAggregate A;
  } Cases[] = {
      {{0, 60, 3, 18.2f, 19.5f, 20.1f, 24.9f, 31.0f, 2.7f}},
      {{0, 61, 0, 0.004f, 0.0045f, 0.005f, 0.006f, 0.02f, 0.0003f}},
      {{0, 1, 0, 7.25f, 7.25f, 7.25f, 7.25f, 7.25f, 0}},
      {{0, 12, 1, 1.0f, 1.0f, 10.0f, 800.0f, 2000.0f, 150.0f}},
  };
  for (const auto& C : Cases) {
    const TMinuteAggregate B = UnpackMinute(PackMinute(C.A), 0);
    const auto Near = [](float Got, float Want, double Share) {
      EXPECT_NEAR(Got, Want, std::fabs(Want) * Share + 1e-9) << Want;
    };
    EXPECT_EQ(B.Checks, C.A.Checks);
    EXPECT_EQ(B.Lost, C.A.Lost);
    Near(B.Median, C.A.Median, 0.0014);
    Near(B.Jitter, C.A.Jitter, 0.0014);
    // The ratios add the median's own step.
    Near(B.P10, C.A.P10, 0.023);
    Near(B.P90, C.A.P90, 0.023);
    Near(B.Min, C.A.Min, 0.046);
    Near(B.Max, C.A.Max, 0.046);
  }
  // Ratios beyond the range stay at its end; nothing answered has no times.
  const TMinuteAggregate Wide =
      UnpackMinute(PackMinute({0, 5, 0, 0.001f, 1, 1, 1, 5000, 0}), 0);
  EXPECT_NEAR(Wide.Min, 1.0 / std::exp2(63.0 / 8), 1e-4);
  const TMinuteAggregate AllLost =
      UnpackMinute(PackMinute({0, 60, 60, -1, -1, -1, -1, -1, -1}), 7);
  EXPECT_EQ(AllLost.Checks, 60);
  EXPECT_EQ(AllLost.Lost, 60);
  EXPECT_EQ(AllLost.Median, -1);
  EXPECT_EQ(AllLost.Start, MinuteStart(7));
  EXPECT_EQ(PackMinute({}), 0u);
}

TEST(MinuteAggregates, EachMinuteOfChecksBecomesOneAggregate) {
  TTarget T;
  std::vector<double> Rtts;
  for (int I = 0; I < 60; ++I) Rtts.push_back(I % 10 == 9 ? -1 : 10 + I % 10);
  for (int I = 0; I < 60; ++I) Rtts.push_back(-1);  // a minute all lost
  Rtts.push_back(5);                                // opens the third
  ApplyAll(T, Rtts);
  const std::vector<TMinuteAggregate> M = MinuteAggregates(T, T0, T0 + 1.0);
  ASSERT_EQ(M.size(), 2u);  // the third is still open
  EXPECT_DOUBLE_EQ(M[0].Start, T0);
  EXPECT_EQ(M[0].Checks, 60);
  EXPECT_EQ(M[0].Lost, 6);
  EXPECT_NEAR(M[0].Min, 10, 0.5);
  EXPECT_NEAR(M[0].P10, 10, 0.5);
  EXPECT_NEAR(M[0].Median, 14, 0.1);
  EXPECT_NEAR(M[0].P90, 18, 0.5);
  EXPECT_NEAR(M[0].Max, 18, 1);
  EXPECT_GT(M[0].Jitter, 0);
  EXPECT_EQ(M[1].Checks, 60);
  EXPECT_EQ(M[1].Lost, 60);
  EXPECT_EQ(M[1].Median, -1);
  // The open minute ends when the session says no result can come for it.
  EXPECT_TRUE(T.Quality.CloseMinuteBefore(MinuteOf(T0) + 3));
  EXPECT_EQ(MinuteAggregates(T, T0, T0 + 1.0).size(), 3u);
}

TEST(MinuteAggregates, RingKeepsItsSpanAndMergesPartsOfAMinute) {
  TMinuteRing Ring(1);
  const auto Minute = [](int32_t Checks, int32_t Lost, float Median) {
    return PackMinute(
        {0, Checks, Lost, Median, Median, Median, Median, Median, 1});
  };
  Ring.Put(1000, Minute(30, 0, 20));
  Ring.Put(1000, Minute(20, 2, 40));  // the same minute again
  TMinuteAggregate A = UnpackMinute(Ring.At(1000), 1000);
  EXPECT_EQ(A.Checks, 50);
  EXPECT_EQ(A.Lost, 2);
  EXPECT_NEAR(A.Median, 20, 0.03);  // the part with more answers
  EXPECT_NEAR(A.Max, 40, 1);
  Ring.Put(1000 + 1439, Minute(1, 0, 1));
  EXPECT_NE(Ring.At(1000), 0u);  // still within a day
  Ring.Put(1000 + 1440, Minute(1, 0, 1));
  EXPECT_EQ(Ring.At(1000), 0u);   // fell out
  Ring.Put(10, Minute(1, 0, 1));  // far too old: ignored
  EXPECT_EQ(Ring.At(10), 0u);
  std::vector<TMinuteAggregate> Out;
  Ring.Collect(0, 10000, Out);
  EXPECT_EQ(Out.size(), 2u);
  // A longer span keeps what there is.
  Ring.SetDays(7);
  EXPECT_EQ(Ring.Capacity(), 7 * 1440);
  EXPECT_NE(Ring.At(1000 + 1439), 0u);
  Ring.Put(1000 + 1440 * 6, Minute(1, 0, 1));
  EXPECT_NE(Ring.At(1000 + 1439), 0u);
}

// The statistics file's columns after the table's own: the texts of the
// figures, a row without a target left as it is.
TEST(LinkQuality, StatisticsFileColumnsAfterTheTablesOwn) {
  TTarget T;
  ApplyAll(T, {0.2, 0.2, -1, -1, 0.2, 0.52});
  QList<QStringList> Rows = {
      {"Status", "Bezeichnung"}, {"Erreichbar", "Eins"}, {"Gestoppt", "Zwei"}};
  AppendQualityColumns(Rows, {&T, nullptr});
  EXPECT_EQ(
      Rows[0].mid(2),
      QStringList({"Jitter", "Standardabweichung", "p50", "p95", "p99",
                   "Verlust (100)", QString::fromUtf8("Längste Verlustserie"),
                   "Verlustserien", "MOS"}));
  // Jitter 0.32 / 16 = 0.02 ms; spread of 0.2, 0.2, 0.2, 0.52 is 0.16 ms;
  // a third of the checks lost leaves the lowest score.
  EXPECT_EQ(Rows[1].mid(2),
            QStringList({"0,020 ms", "0,16 ms", "0,20 ms", "0,52 ms", "0,52 ms",
                         "33,3 %", "2", "1", "1,0"}));
  EXPECT_EQ(Rows[2], QStringList({"Gestoppt", "Zwei"}));
}
