// The smoke chart's columns from samples and from minute aggregates.
#include <gtest/gtest.h>

#include "ChartColumns.h"

namespace {

// Times are counted in days, so a second is this fraction of one.
constexpr double Sec = 1.0 / 86400;

// Ten columns of one second each from T0; Rtts[i] < 0 is a loss.
QList<THistSample> Samples(std::initializer_list<std::pair<double, float>> S) {
  // The offset is given in seconds from 1000, the same start that the tests pass as the left edge.
  QList<THistSample> Out;
  for (const auto& [Offset, Rtt] : S) Out.append({1000 + Offset * Sec, Rtt});
  return Out;
}

// The numbers in Want stand for index, checks, lost, p10, median and p90, in this order. A column
// without samples is expected to be missing, not to be present with zeros.
struct TColumnCase {
  const char* Name;
  QList<THistSample> In;
  std::vector<TChartColumn> Want;
  bool Spread;
};

TEST(ChartColumns, FromSamples) {
  // Losses count as checks but stay out of the figures. In the first case the answers are 10, 20,
  // 30 and 40: the median is 20, the lower of the middle two, not their mean of 25. A column with
  // losses alone has -1 for all three. The spread shows as soon as a column has several checks,
  // even if all are lost.
  const TColumnCase Cases[] = {
      {"several checks per column",
       Samples({{0.0, 10},
                {0.1, 30},
                {0.2, 20},
                {0.3, 40},
                {0.4, -1},
                {2.5, 5},
                {2.6, 7}}),
       {{0, 5, 1, 10, 20, 40}, {2, 2, 0, 5, 5, 7}},
       true},
      {"one per column",
       Samples({{0.5, 10}, {1.5, -1}, {2.5, 12}}),
       {{0, 1, 0, 10, 10, 10}, {1, 1, 1, -1, -1, -1}, {2, 1, 0, 12, 12, 12}},
       false},
      {"all lost",
       Samples({{3.1, -1}, {3.2, -1}, {3.3, -1}}),
       {{3, 3, 3, -1, -1, -1}},
       true},
      {"empty, and samples outside the range left out",
       Samples({{-0.5, 10}, {10.5, 10}}),
       {},
       false},
  };
  for (const TColumnCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<TChartColumn> Got =
        ChartColumnsOfSamples(C.In, 1000, 10 * Sec, 10);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(Got.size(), C.Want.size());
    for (size_t I = 0; I < Got.size(); ++I) {
      EXPECT_EQ(Got[I].Index, C.Want[I].Index);
      EXPECT_EQ(Got[I].Checks, C.Want[I].Checks);
      EXPECT_EQ(Got[I].Lost, C.Want[I].Lost);
      EXPECT_FLOAT_EQ(Got[I].P10, C.Want[I].P10);
      EXPECT_FLOAT_EQ(Got[I].Median, C.Want[I].Median);
      EXPECT_FLOAT_EQ(Got[I].P90, C.Want[I].P90);
      EXPECT_DOUBLE_EQ(Got[I].LostShare(), C.Want[I].LostShare());
    }
    EXPECT_EQ(ChartColumnsShowSpread(Got), C.Spread);
  }
}

TEST(ChartColumns, TheLastSampleAtTheRightEdgeBelongsToTheLastColumn) {
  // Ten seconds divided by one second a column gives index 10, one past the end, so the right edge
  // is drawn into column 9. A sample at 10.5 is left out.
  const auto Got =
      ChartColumnsOfSamples(Samples({{10.0, 3}}), 1000, 10 * Sec, 10);
  ASSERT_EQ(Got.size(), 1u);
  EXPECT_EQ(Got[0].Index, 9);
}

// Min and Max are merely set to the outer percentiles, as no test here looks at them.
TMinuteAggregate Minute(int64_t M, int32_t Checks, int32_t Lost, float P10,
                        float Median, float P90) {
  TMinuteAggregate A;
  A.Start = MinuteStart(M);
  A.Checks = Checks;
  A.Lost = Lost;
  A.P10 = P10;
  A.Median = Median;
  A.P90 = P90;
  A.Min = P10;
  A.Max = P90;
  return A;
}

TEST(ChartColumns, FromMinuteAggregates) {
  // T0 is the start of minute M0, so minutes M0 and M0 + 1 share column 0. The range of 8 / 1440
  // days ends before M0 + 8.
  const int64_t M0 = 64'000'000;
  const TDateTime T0 = MinuteStart(M0);
  // Four columns of two minutes each.
  const std::vector<TMinuteAggregate> In{
      // One minute alone: its own figures.
      Minute(M0, 60, 3, 10, 12, 20),
      // Two minutes: medians weighted by answers (50 of 20 ms beat 10 of
      // 40 ms), p10 and p90 their weighted means.
      Minute(M0 + 2, 50, 0, 15, 20, 25), Minute(M0 + 3, 60, 50, 30, 40, 60),
      // All lost.
      Minute(M0 + 4, 60, 60, -1, -1, -1),
      // A minute past the range is left out.
      Minute(M0 + 9, 60, 0, 1, 2, 3)};
  const auto Got = ChartColumnsOfMinutes(In, T0, 8.0 / 1440, 4);
  // Nothing falls into minutes M0 + 6 and M0 + 7, so the fourth column is absent.
  ASSERT_EQ(Got.size(), 3u);
  EXPECT_EQ(Got[0].Index, 0);
  EXPECT_EQ(Got[0].Checks, 60);
  EXPECT_DOUBLE_EQ(Got[0].LostShare(), 3.0 / 60);
  EXPECT_FLOAT_EQ(Got[0].P10, 10);
  EXPECT_FLOAT_EQ(Got[0].Median, 12);
  EXPECT_FLOAT_EQ(Got[0].P90, 20);
  EXPECT_EQ(Got[1].Index, 1);
  EXPECT_EQ(Got[1].Checks, 110);
  EXPECT_EQ(Got[1].Lost, 50);
  EXPECT_FLOAT_EQ(Got[1].Median, 20);
  // The second minute has 60 - 50 = 10 answers, so the weights are 50 and 10: (750 + 300) / 60 =
  // 17.5. Weighting by checks would give the mostly lost minute far too much say.
  EXPECT_NEAR(Got[1].P10, (15 * 50 + 30 * 10) / 60.0, 1e-9);
  EXPECT_NEAR(Got[1].P90, (25 * 50 + 60 * 10) / 60.0, 1e-9);
  EXPECT_EQ(Got[2].Index, 2);
  EXPECT_DOUBLE_EQ(Got[2].LostShare(), 1);
  // A negative median marks a column without any answer.
  EXPECT_LT(Got[2].Median, 0);
  EXPECT_TRUE(ChartColumnsShowSpread(Got));
  EXPECT_TRUE(ChartColumnsOfMinutes({}, T0, 1, 4).empty());
}

TEST(ChartColumns, LossBarsFillTheLowestQuarterAtMost) {
  // The height is the loss share times a quarter of the chart: 0.5 * 200 / 4 = 25. A share above 1
  // is capped at the full quarter, 50.
  EXPECT_DOUBLE_EQ(ChartLossBarHeight(0, 200), 0);
  EXPECT_DOUBLE_EQ(ChartLossBarHeight(0.5, 200), 25);
  EXPECT_DOUBLE_EQ(ChartLossBarHeight(1, 200), 50);
  EXPECT_DOUBLE_EQ(ChartLossBarHeight(3, 200), 50);
  // Without the spread every outage band shows; with it only those as wide
  // as a column.
  EXPECT_TRUE(ChartDrawsFailureBand(0.3, 0));
  EXPECT_FALSE(ChartDrawsFailureBand(0.3, 1));
  EXPECT_TRUE(ChartDrawsFailureBand(2.5, 1));
}

}  // namespace
