// The targets table follows the session's cycles row by row: a cycle that
// changes 3 of 2000 targets refreshes those rows only, and the sort proxy
// re-sorts once, and only when a sort key changed.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TargetsModel.h"
#include "TargetsSortProxy.h"
#include "TestSession.h"

namespace {

class TargetsChanges : public ::testing::Test {
 protected:
  TargetsChanges() {
    QStringList Addresses;
    for (int I = 0; I < 2000; ++I)
      Addresses.append(
          QStringLiteral("127.0.%1.%2").arg(I / 250).arg(I % 250 + 1));
    Session.AddTargets(Addresses, {}, ckIcmp, 0, {});
    Session.StartMonitoring();
    Model.SyncRows();
    Proxy.setSourceModel(&Model);
    QObject::connect(&Session, &TMonitorSession::TargetsUpdated, &Model,
                     &TTargetsModel::ApplyChanges);
  }

  // One cycle in which the targets at these positions answer.
  void Cycle(const QList<int>& Positions, double Rtt) {
    S.Clock.AdvanceSeconds(1);
    QList<TProbeResult> Results;
    for (const int Position : Positions)
      Results.append(S.Result(Session.Targets().At(Position), true, Rtt));
    S.Queue(Results);
    Session.Tick();
  }

  TTestSession S;
  TMonitorSession& Session = S.Open();
  TSkin Look;
  TTargetsModel Model{Session, Look};
  TTargetsSortProxy Proxy;
};

}  // namespace

TEST_F(TargetsChanges, ThreeOfTwoThousandRefreshOnlyTheirRows) {
  QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);
  Cycle({1500, 7, 8}, 4);

  // Adjacent rows in one range, whole rows, in row order.
  ASSERT_EQ(Changed.size(), 2);
  const auto Range = [&](int I) {
    const auto TopLeft = Changed[I][0].value<QModelIndex>();
    const auto BottomRight = Changed[I][1].value<QModelIndex>();
    EXPECT_EQ(TopLeft.column(), 0);
    EXPECT_EQ(BottomRight.column(), TargetColumnCount - 1);
    return std::make_pair(TopLeft.row(), BottomRight.row());
  };
  EXPECT_EQ(Range(0), std::make_pair(7, 8));
  EXPECT_EQ(Range(1), std::make_pair(1500, 1500));
  EXPECT_EQ(Model.index(1500, tcSent).data().toString(), QStringLiteral("1"));

  Changed.clear();
  Cycle({}, 4);  // a cycle without results touches no row
  EXPECT_EQ(Changed.size(), 0);
}

TEST_F(TargetsChanges, NoResortOnlyRowsWhoseKeyMovedThemShift) {
  Proxy.sort(tcName);  // the cycles below change no name
  QSignalSpy Resorted(&Proxy, &QAbstractItemModel::layoutChanged);
  QSignalSpy Moved(&Proxy, &QAbstractItemModel::rowsMoved);
  QSignalSpy Changed(&Proxy, &QAbstractItemModel::dataChanged);
  // The rows shown between First and Last (all columns) changed.
  const auto Covered = [&](int First, int Last) {
    for (const QList<QVariant>& Signal : Changed) {
      const auto TopLeft = Signal[0].value<QModelIndex>();
      const auto BottomRight = Signal[1].value<QModelIndex>();
      if (TopLeft.row() == First && BottomRight.row() == Last &&
          TopLeft.column() == 0 &&
          BottomRight.column() == TargetColumnCount - 1)
        return true;
    }
    return false;
  };
  Cycle({3, 4, 1999}, 4);
  EXPECT_EQ(Resorted.size(), 0);

  Proxy.sort(tcRtt);
  Resorted.clear();
  Changed.clear();
  Cycle({3, 4, 1999}, 9);  // three new response times, still first
  EXPECT_EQ(Resorted.size(), 0);
  EXPECT_FALSE(Covered(0, 2));  // their own cells only, no shift
  // The measured ones first, equal times in the order of adding.
  const auto Shown = [&](int Row) {
    return Model.TargetAt(Proxy.mapToSource(Proxy.index(Row, 0)).row());
  };
  EXPECT_EQ(Shown(0), &Session.Targets().At(3));
  EXPECT_EQ(Shown(1), &Session.Targets().At(4));
  EXPECT_EQ(Shown(2), &Session.Targets().At(1999));

  // One more measured: it alone moves to the top, from its row among the
  // unmeasured ones (after 0 … 2, without 3 and 4), and a persistent index
  // (the selection's) goes with it.
  const QPersistentModelIndex Held = Proxy.index(1001, tcName);
  Changed.clear();
  Cycle({1000}, 5);
  EXPECT_EQ(Resorted.size(), 0);
  EXPECT_EQ(Moved.size(), 0);
  EXPECT_TRUE(Covered(0, 1001));
  EXPECT_EQ(Shown(0), &Session.Targets().At(1000));
  EXPECT_EQ(Shown(1), &Session.Targets().At(3));
  EXPECT_EQ(Held.row(), 0);
  EXPECT_EQ(Held.column(), tcName);
}
