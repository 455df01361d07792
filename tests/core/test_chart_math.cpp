// The chart's rules that window and web view share: which answers a line
// joins and where the outage bands lie.
#include <gtest/gtest.h>

#include "ChartMath.h"

namespace {

constexpr double Second = 1.0 / SecsPerDay;
constexpr double T0 = 46000.5;

// Samples one second apart from T0 on; -1 is a check without answer.
QList<THistSample> Series(std::initializer_list<float> Rtts,
                          double Step = Second) {
  QList<THistSample> Samples;
  double Time = T0;
  for (const float Rtt : Rtts) {
    Samples.append({Time, Rtt});
    Time += Step;
  }
  return Samples;
}

TEST(ChartMath, LineRunsBreakAtFailuresAndLongGaps) {
  QList<THistSample> Samples = Series({1, 2, -1, 3, 4});
  // Four gap lengths after the last one: not joined to it.
  Samples.append({T0 + 8 * Second, 5});
  // Before the range: left out.
  Samples.prepend({T0 - 10 * Second, 9});
  const auto Runs = ChartLineRuns(Samples, T0, Second);
  ASSERT_EQ(Runs.size(), 3);
  EXPECT_EQ(Runs[0].size(), 2);
  EXPECT_EQ(Runs[1].size(), 2);
  EXPECT_EQ(Runs[2].size(), 1);
  EXPECT_FLOAT_EQ(Runs[1][0].RTT, 3);
  // Up to three gap lengths apart still joins.
  EXPECT_EQ(ChartLineRuns(Series({1, 2}, 2.9 * Second), T0, Second).size(), 1);
}

TEST(ChartMath, FailuresInARowAreOneBandUntilAGapLengthAfterTheLast) {
  const QList<THistSample> Samples = Series({-1, -1, -1, 2, -1, 3});
  const auto Bands = ChartFailureBands(Samples, T0, Second);
  ASSERT_EQ(Bands.size(), 2);
  EXPECT_DOUBLE_EQ(Bands[0].From, T0);
  EXPECT_NEAR(Bands[0].To, T0 + 3 * Second, 1e-9);
  EXPECT_NEAR(Bands[1].From, T0 + 4 * Second, 1e-9);
  EXPECT_NEAR(Bands[1].To, T0 + 5 * Second, 1e-9);
  // A check a little late continues the band, an answer between ends it.
  EXPECT_EQ(
      ChartFailureBands(Series({-1, -1, -1}, 1.2 * Second), T0, Second).size(),
      1);
  // A failure before the range is not drawn.
  EXPECT_TRUE(ChartFailureBands(Series({-1}), T0 + Second, Second).isEmpty());
}

TEST(ChartMath, MappingClampsAtTheScaleAndTheGapIsTheLongerOfTheTwo) {
  TChartMapping M{60, 200, 600, 100, T0, 600 * Second, 20};
  EXPECT_DOUBLE_EQ(M.X(T0), 60);
  EXPECT_NEAR(M.X(T0 + 300 * Second), 360, 1e-6);
  EXPECT_DOUBLE_EQ(M.Y(0), 200);
  EXPECT_DOUBLE_EQ(M.Y(10), 150);
  EXPECT_DOUBLE_EQ(M.Y(500), 100);
  EXPECT_DOUBLE_EQ(ChartGapDays(1, 2500), 2.5 * Second);
  EXPECT_DOUBLE_EQ(ChartGapDays(5, 1000), 5 * Second);
  EXPECT_EQ(ChartValueLabel(2.5), QStringLiteral("2,5 ms"));
  EXPECT_EQ(ChartValueLabel(10), QStringLiteral("10 ms"));
  EXPECT_EQ(ChartTimePattern(15.0 / 1440), QStringLiteral("hh:mm:ss"));
  EXPECT_EQ(ChartTimePattern(1.0 / 24), QStringLiteral("hh:mm"));
}

}  // namespace
