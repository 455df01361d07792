// The traces kept behind the path events: found by time, kind and address,
// never for other events, and only the newest MaxKept of them.
#include <gtest/gtest.h>

#include "PathEvents.h"
#include "QtPrinters.h"

namespace {

TMonEvent PathEvent(int I, TEventKind Kind = ekPathAtOutage) {
  TMonEvent E;
  E.Time = 46000.5 + I / 86400.0;
  E.Kind = Kind;
  E.Address = QStringLiteral("198.18.3.%1").arg(I % 250);
  return E;
}

TPathTrace TraceOf(int32_t Id) {
  TPathTrace T;
  T.Request.Id = Id;
  T.Done = true;
  return T;
}

TEST(PathEventHops, FoundByTimeKindAndAddressOnly) {
  TPathEventHops Kept;
  Kept.Keep(PathEvent(1), TraceOf(7));
  Kept.Keep(PathEvent(2, ekPathChanged), TraceOf(8));
  ASSERT_NE(Kept.Find(PathEvent(1)), nullptr);
  EXPECT_EQ(Kept.Find(PathEvent(1))->Request.Id, 7);
  EXPECT_EQ(Kept.Find(PathEvent(2, ekPathChanged))->Request.Id, 8);

  TMonEvent Other = PathEvent(1);
  Other.Address = QStringLiteral("198.18.9.9");
  EXPECT_EQ(Kept.Find(Other), nullptr);
  EXPECT_EQ(Kept.Find(PathEvent(1, ekPathChanged)), nullptr);
  // The outage before its path event has the same time: no hops of its own.
  EXPECT_EQ(Kept.Find(PathEvent(1, ekDown)), nullptr);
}

TEST(PathEventHops, OnlyTheNewestAreKept) {
  TPathEventHops Kept;
  const int Count = int(TPathEventHops::MaxKept) + 1;
  for (int I = 0; I < Count; ++I) Kept.Keep(PathEvent(I), TraceOf(I));
  EXPECT_EQ(Kept.Find(PathEvent(0)), nullptr);
  ASSERT_NE(Kept.Find(PathEvent(1)), nullptr);
  EXPECT_EQ(Kept.Find(PathEvent(Count - 1))->Request.Id, Count - 1);
}

}  // namespace
