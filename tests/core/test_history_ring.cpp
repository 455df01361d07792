// The history ring as the chart reads it: every sample comes back with its
// time and its response time, whatever the times and values were.
#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QtPrinters.h"
#include "uMonitor.h"

namespace {

TDateTime T0() {
  static const TDateTime T =
      DateTimeFromQt(QDateTime(QDate(2026, 12, 17), QTime(9, 39, 0)));
  return T;
}

TProbeResult Result(TDateTime Time, double Rtt) {
  TProbeResult R;
  R.Id = 1;
  R.Time = Time;
  R.Ok = Rtt >= 0;
  R.RTT = Rtt;
  R.IP = R.Ok ? 0x7F000001 : 0;
  if (!R.Ok) R.Info = QStringLiteral("Zeitüberschreitung");
  return R;
}

constexpr double MicroDay = 1e-6 / SecsPerDay;

// What the chart and the statistics show of a response time.
void ExpectSameRtt(float Stored, double Given) {
  if (Given < 0) {
    EXPECT_EQ(Stored, -1.0f);
    return;
  }
  EXPECT_EQ(FormatRtt(Stored), FormatRtt(float(Given))) << Given;
  EXPECT_NEAR(Stored, float(Given), std::abs(Given) * 1e-5) << Given;
}

}  // namespace

TEST(HistoryRing, TimesAndResponseTimesComeBack) {
  // Offsets in seconds from T0 and response times, in the order applied.
  const struct {
    double Sec;
    double Rtt;
  } Cases[] = {
      {0, 0.0123},
      {0.0004567, 2.5},
      {1.0, -1},
      {1.9999, 0.001},
      {2.5, 7.25},
      {60.123456, 9.99},
      {3600.5, 10000},
      {86400 * 3, 123.456789},
      {86400 * 3 + 0.25, 0},  // a zero answer is an answer
      {86400 * 45 + 0.75, 49.95},
      {86400 * 150.0 + 1e-3, 0.5},  // 3600 checks an hour apart
      {86400 * 151.0, 1e-4},
  };
  TTarget T;
  TMonSettings S;
  QList<TMonEvent> Events;
  for (const auto& C : Cases)
    T.Apply(Result(T0() + C.Sec / SecsPerDay, C.Rtt), S, Events);
  ASSERT_EQ(T.HistoryCount(), int32_t(std::size(Cases)));
  for (int32_t I = 0; I < T.HistoryCount(); ++I) {
    SCOPED_TRACE(I);
    const THistSample H = T.HistoryItem(I);
    EXPECT_NEAR(H.Time, T0() + Cases[I].Sec / SecsPerDay, 16 * MicroDay);
    ExpectSameRtt(H.RTT, Cases[I].Rtt);
    EXPECT_EQ(T.HistoryRtt(I), H.RTT);
  }
  // Whole seconds after the first sample come back exactly.
  EXPECT_EQ(T.HistoryItem(2).Time, T0() + 1.0 / SecsPerDay);
  EXPECT_EQ(T.HistoryItem(6).RTT, 10000.0f);
}

// The clock set back (a time before the first sample) and a run more than a
// year after the last one: the ring takes a new base and keeps what fits.
TEST(HistoryRing, ClockSetBackAndLongPausesKeepTheSamples) {
  TTarget T;
  TMonSettings S;
  QList<TMonEvent> Events;
  std::vector<TDateTime> Times;
  for (int I = 0; I < 300; ++I) Times.push_back(T0() + I / SecsPerDay);
  for (int I = 0; I < 10; ++I)
    Times.push_back(T0() - 3600 / SecsPerDay + I / SecsPerDay);
  for (const TDateTime Time : Times) T.Apply(Result(Time, 1.5), S, Events);
  ASSERT_EQ(T.HistoryCount(), 310);
  for (int32_t I = 0; I < 310; ++I)
    EXPECT_NEAR(T.HistoryItem(I).Time, Times[size_t(I)], 16 * MicroDay) << I;

  // 500 days later the oldest samples no longer fit beside the new one:
  // they keep their order and values, their times become the oldest the
  // ring can hold (about 400 days before the newest).
  const TDateTime Later = T0() + 500;
  T.Apply(Result(Later, 3.25), S, Events);
  ASSERT_EQ(T.HistoryCount(), 311);
  const THistSample Newest = T.HistoryItem(310);
  EXPECT_NEAR(Newest.Time, Later, 16 * MicroDay);
  EXPECT_EQ(Newest.RTT, 3.25f);
  const THistSample Oldest = T.HistoryItem(0);
  EXPECT_GT(Oldest.Time, Later - 410);
  EXPECT_LT(Oldest.Time, Later - 390);
  EXPECT_EQ(Oldest.RTT, 1.5f);
}

// The ring fills block by block and wraps; a reset empties it, and filling it
// again gives the new samples only.
TEST(HistoryRing, WrapsAndRefillsAfterAReset) {
  TTarget T;
  TMonSettings S;
  QList<TMonEvent> Events;
  for (int I = 0; I < 3600 + 250; ++I)
    T.Apply(Result(T0() + I / SecsPerDay, I % 7 ? I % 100 : -1), S, Events);
  ASSERT_EQ(T.HistoryCount(), 3600);
  for (int32_t I = 0; I < 3600; I += 37) {
    const int Applied = I + 250;
    EXPECT_EQ(T.HistoryItem(I).Time, T0() + Applied / SecsPerDay) << I;
    EXPECT_EQ(T.HistoryItem(I).RTT, Applied % 7 ? float(Applied % 100) : -1.0f);
  }
  T.ResetStats();
  EXPECT_EQ(T.HistoryCount(), 0);
  T.Apply(Result(T0() + 5000 / SecsPerDay, 4.0), S, Events);
  ASSERT_EQ(T.HistoryCount(), 1);
  EXPECT_EQ(T.HistoryItem(0).Time, T0() + 5000 / SecsPerDay);
  EXPECT_EQ(T.HistoryItem(0).RTT, 4.0f);
}

// A result of a name look-up still in progress is no check: it shows as the
// last message and changes nothing else.
TEST(PendingLookUp, CountsNothingForTheTarget) {
  TTarget T;
  TMonSettings S;
  S.FailCount = 1;
  QList<TMonEvent> Events;
  T.SetState(tsUnknown, T0());
  TProbeResult Pending;
  Pending.Id = 1;
  Pending.Time = T0() + 1 / SecsPerDay;
  Pending.Info = LookUpPendingText();
  ASSERT_TRUE(IsLookUpPending(Pending));
  EXPECT_EQ(Pending.Info, QString::fromUtf8("Namensauflösung läuft …"));
  T.Apply(Pending, S, Events);
  EXPECT_EQ(T.State, tsUnknown);
  EXPECT_EQ(T.Sent, 0);
  EXPECT_EQ(T.Lost, 0);
  EXPECT_EQ(T.ConsecFail, 0);
  EXPECT_EQ(T.HistoryCount(), 0);
  EXPECT_EQ(T.LastSample, 0);
  EXPECT_EQ(T.LastInfo, Pending.Info);
  EXPECT_TRUE(Events.isEmpty());

  // The same text from a probe with an address is an ordinary failure.
  TProbeResult Other = Pending;
  Other.IP = 0x7F000001;
  EXPECT_FALSE(IsLookUpPending(Other));
  T.Apply(Other, S, Events);
  EXPECT_EQ(T.State, tsDown);
  EXPECT_EQ(T.Sent, 1);
}
