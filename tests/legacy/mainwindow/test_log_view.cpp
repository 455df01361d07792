// Outage-log view: the target filter, newest-first rows, the outage-only
// switch, the info line, the fall-back to "Alle Ziele" and the row tints.
#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "ViewTestWindow.h"

namespace {

// Checks which outage-log rows the window shows for a chosen target. SetUp adds two targets on one
// host, one without a port and one for TCP port 443, appends six events straight to FEvents and
// then rebuilds the filter. The tests set the filter or the check box, call cbFilterChange or
// RedrawEvents and compare FEventRows, which holds indexes into FEvents, so newest first means
// falling numbers.
class LogView : public ::testing::Test {
 protected:
  void SetUp() override {
    Icmp = V.Add(QStringLiteral("10.0.0.5"), QStringLiteral("Server"));
    Tcp = V.Add(QStringLiteral("10.0.0.5"), {}, ckTcp, 443);
    Event(ekStart, {}, {}, -1);
    Event(ekDown, QStringLiteral("Server"), QStringLiteral("10.0.0.5"), -1);
    Event(ekDown, QStringLiteral("10.0.0.5:443"),
          QStringLiteral("10.0.0.5:443"), -1);
    // Durations are fractions of a day: 75 seconds go in here and the cell reads "1 min 15 s"; -1
    // stands for none.
    Event(ekUp, QStringLiteral("10.0.0.5:443"), QStringLiteral("10.0.0.5:443"),
          75.0 / SecsPerDay);
    Event(ekSlow, QStringLiteral("Server"), QStringLiteral("10.0.0.5"), -1);
    Event(ekStop, {}, {}, -1);
    Chk = V.W->findChild<QCheckBox*>(QStringLiteral("chkOnlyOutages"));
    Info = V.W->findChild<QLabel*>(QStringLiteral("lblLogInfo"));
    // Has to follow the two Add calls, as the tests pick the targets by their position in the
    // filter.
    V.W->RebuildFilter();
  }
  void Event(TEventKind Kind, const QString& Target, const QString& Address,
             double Duration) {
    TMonEvent E;
    // The number of events already stored serves as seconds after noon, so the sixth event lands
    // on 12:00:05.
    E.Time = 46000.5 + V.W->FEvents.size() / SecsPerDay;
    E.Kind = Kind;
    E.Target = Target;
    E.Address = Address;
    E.Duration = Duration;
    V.W->FEvents.append(E);
  }
  QString Cell(int Row, int Column) const {
    return V.W->FEventsModel->index(Row, Column).data().toString();
  }
  QList<int32_t> Rows() const { return V.W->FEventRows; }

  TViewTestWindow V;
  TTarget* Icmp = nullptr;
  TTarget* Tcp = nullptr;
  QCheckBox* Chk = nullptr;
  QLabel* Info = nullptr;
};

TEST_F(LogView, FilterItemsAndAllEventsNewestFirst) {
  ASSERT_EQ(V.Filter->count(), 3);
  EXPECT_EQ(V.Filter->itemText(0), QStringLiteral("Alle Ziele"));
  EXPECT_EQ(V.Filter->itemText(1), QStringLiteral("Server  (10.0.0.5)"));
  EXPECT_EQ(V.Filter->itemText(2), QStringLiteral("10.0.0.5:443"));
  EXPECT_EQ(V.W->FFilterKeys,
            QStringList({QString(), QStringLiteral("10.0.0.5"),
                         QStringLiteral("10.0.0.5:443")}));
  // Still stale at this point: rebuilding the filter does not fill the rows, RedrawEvents does and
  // clears the flag.
  EXPECT_TRUE(V.W->FEventsDirty);

  V.W->RedrawEvents();
  EXPECT_FALSE(V.W->FEventsDirty);
  EXPECT_EQ(Rows(), QList<int32_t>({5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(Cell(0, 0), QStringLiteral("09.12.2025 12:00:05"));
  EXPECT_EQ(Cell(0, 3), QStringLiteral("Überwachung beendet"));
  EXPECT_EQ(Cell(0, 4), QString());  // no duration
  EXPECT_EQ(Cell(2, 1), QStringLiteral("10.0.0.5:443"));
  EXPECT_EQ(Cell(2, 3), QStringLiteral("Wieder erreichbar"));
  EXPECT_EQ(Cell(2, 4), QStringLiteral("1 min 15 s"));
  EXPECT_EQ(Info->text(),
            QStringLiteral("6 Ereignisse angezeigt, davon 2 Ausfälle  ·  "
                           "Protokolldatei: ") +
                V.W->OutageLogPath());
}

TEST_F(LogView, TcpAndIcmpTargetsOfOneHostAreFilteredApart) {
  V.Filter->setCurrentIndex(2);
  V.W->cbFilterChange();
  EXPECT_EQ(Rows(), QList<int32_t>({3, 2}));
  V.Filter->setCurrentIndex(1);
  V.W->cbFilterChange();
  EXPECT_EQ(Rows(), QList<int32_t>({4, 1}));  // start/stop only under all

  // The switch drops the slow phase (4) as well as start and stop, but keeps the return (3). The
  // info line therefore counts three events and only two outages.
  Chk->setChecked(true);
  V.W->cbFilterChange();
  EXPECT_EQ(Rows(), QList<int32_t>({1}));
  V.Filter->setCurrentIndex(0);
  V.W->cbFilterChange();
  EXPECT_EQ(Rows(), QList<int32_t>({3, 2, 1}));
  EXPECT_TRUE(Info->text().startsWith(
      QStringLiteral("3 Ereignisse angezeigt, davon 2 Ausfälle")));
}

TEST_F(LogView, RemovedChoiceFallsBackToAllAndAddingKeepsTheChoice) {
  V.Filter->setCurrentIndex(2);
  V.Add(QStringLiteral("10.0.0.9"));
  V.W->RebuildFilter();
  EXPECT_EQ(V.Filter->currentIndex(), 2);
  EXPECT_EQ(V.Filter->count(), 4);

  // Erasing the entry destroys the target, so Tcp must not be dereferenced after this.
  std::erase_if(V.W->FTargets, [&](const auto& T) { return T.get() == Tcp; });
  V.W->RebuildFilter();
  EXPECT_EQ(V.Filter->currentIndex(), 0);
  EXPECT_FALSE(V.W->FUpdatingFilter);
}

TEST_F(LogView, ShowTargetLogSelectsTheTargetAndShowsThePage) {
  auto* Tabs = V.W->findChild<QTabWidget*>(QStringLiteral("tcMain"));
  // Without a target the call leaves the current page alone.
  V.W->ShowTargetLog(nullptr);
  EXPECT_EQ(Tabs->currentIndex(), 0);

  V.W->ShowTargetLog(Tcp);
  EXPECT_EQ(Tabs->currentWidget()->objectName(), QStringLiteral("tiLog"));
  EXPECT_EQ(V.Filter->currentIndex(), 2);
  EXPECT_EQ(Rows(), QList<int32_t>({3, 2}));
  EXPECT_FALSE(V.W->FUpdatingFilter);
}

TEST_F(LogView, ChangesWhileTheProgramFillsTheFilterAreIgnored) {
  V.W->RedrawEvents();
  // With the flag set, cbFilterChange returns without rebuilding the rows; otherwise choice 2
  // would leave two of the six.
  V.W->FUpdatingFilter = true;
  V.Filter->setCurrentIndex(2);
  V.W->cbFilterChange();
  EXPECT_EQ(Rows().size(), 6);
}

TEST_F(LogView, AtMost5000RowsNewestFirst) {
  V.W->FEvents.clear();
  for (int I = 0; I < 6000; ++I) Event(ekChanged, {}, {}, -1);
  V.W->RedrawEvents();
  ASSERT_EQ(V.W->FEventsModel->rowCount(), 5000);
  // Of the indexes 0 to 5999 the oldest 1000 are left out, so the last row is event 1000.
  EXPECT_EQ(Rows().first(), 5999);
  EXPECT_EQ(Rows().last(), 1000);
}

TEST(LogViewTints, OnlyOutagesReturnsAndSlowPhasesAreTinted) {
  EXPECT_EQ(EventRowTint(ekDown), 0x38E5484Du);
  EXPECT_EQ(EventRowTint(ekUp), 0x303FB950u);
  EXPECT_EQ(EventRowTint(ekSlow), 0x30E3A008u);
  for (TEventKind K : {ekStart, ekStop, ekNormal, ekPaused, ekResumed, ekAdded,
                       ekRemoved, ekChanged})
    EXPECT_EQ(EventRowTint(K), 0u) << int(K);
}

}  // namespace
