// Outage-log view: the target filter, newest-first rows, the outage-only
// switch, the info line, the fall-back to "Alle Ziele", the row tints, and
// the session's new events reaching the page.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "EventsModel.h"
#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

// Two targets of one host, loaded from the INI file (no events of their
// own), and six events recorded by the session.
class LogView : public ::testing::Test {
 protected:
  // The INI text alone defines the targets; the second has no Bezeichnung, so it appears under its
  // address and port. The tests name the events by their position here, from 0 for ekStart to 5
  // for ekStop.
  LogView()
      : W(QStringLiteral(
            "[Ziele]\r\nAnzahl=2\r\n"
            "[Ziel.1]\r\nAdresse=10.0.0.5\r\nBezeichnung=Server\r\n"
            "[Ziel.2]\r\nAdresse=10.0.0.5\r\nTcpPort=443\r\n")) {
    Event(ekStart, {}, {}, -1);
    Event(ekDown, QStringLiteral("Server"), QStringLiteral("10.0.0.5"), -1);
    Event(ekDown, QStringLiteral("10.0.0.5:443"),
          QStringLiteral("10.0.0.5:443"), -1);
    // Durations are fractions of a day: these 75 seconds are expected as "1 min 15 s", while -1
    // stands for no duration and leaves the cell empty.
    Event(ekUp, QStringLiteral("10.0.0.5:443"), QStringLiteral("10.0.0.5:443"),
          75.0 / SecsPerDay);
    Event(ekSlow, QStringLiteral("Server"), QStringLiteral("10.0.0.5"), -1);
    Event(ekStop, {}, {}, -1);
  }
  TMonitorSession& Session() const { return W.Session(); }
  const TTarget& Tcp() const { return Session().Targets().At(1); }
  QComboBox* Filter() const { return W.Ui().cbFilter; }
  void Event(TEventKind Kind, const QString& Target, const QString& Address,
             double Duration) {
    TMonEvent E;
    // Times count days, .5 being noon. The number of events already recorded serves as the
    // seconds, so event 5 lands on 12:00:05 and a later call gives a newer event.
    E.Time = 46000.5 + double(Session().Events().size()) / SecsPerDay;
    E.Kind = Kind;
    E.Target = Target;
    E.Address = Address;
    E.Duration = Duration;
    Session().RecordEvents({E});
  }
  QString Cell(int Row, TEventColumn Column) const {
    return W->OutageLogPanel().Model().index(Row, Column).data().toString();
  }
  // The rows as indexes into the session's events.
  QList<int32_t> Rows() const {
    QList<int32_t> Indexes;
    // The index is a pointer difference, so EventAt has to point into the session's own array. The
    // start is fetched at each call because recording may move that array.
    const TMonEvent* First = Session().Events().constData();
    for (int Row = 0; Row < W->OutageLogPanel().Model().rowCount(); ++Row)
      Indexes.append(int32_t(W->OutageLogPanel().Model().EventAt(Row) - First));
    return Indexes;
  }
  QString Info() const { return W.Ui().lblLogInfo->text(); }

  TSessionWindow W;
};

TEST_F(LogView, FilterItemsAndAllEventsNewestFirst) {
  ASSERT_EQ(Filter()->count(), 3);
  EXPECT_EQ(Filter()->itemText(0), QStringLiteral("Alle Ziele"));
  EXPECT_EQ(Filter()->itemText(1), QStringLiteral("Server  (10.0.0.5)"));
  EXPECT_EQ(Filter()->itemText(2), QStringLiteral("10.0.0.5:443"));
  // The empty key belongs to "Alle Ziele"; the port in the last key keeps the TCP target apart
  // from the ICMP target at the same address.
  EXPECT_EQ(W->OutageLogPanel().FilterKeys(),
            QStringList({QString(), QStringLiteral("10.0.0.5"),
                         QStringLiteral("10.0.0.5:443")}));
  EXPECT_TRUE(W->OutageLogPanel().Changed());  // the session's events changed

  ASSERT_TRUE(WaitForEventList(*W));  // the next repaint shows them
  EXPECT_FALSE(W->OutageLogPanel().Changed());
  EXPECT_EQ(Rows(), QList<int32_t>({5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(Cell(0, ecTime), QStringLiteral("09.12.2025 12:00:05"));
  EXPECT_EQ(Cell(0, ecKind), QStringLiteral("Überwachung beendet"));
  EXPECT_EQ(Cell(0, ecDuration), QString());  // no duration
  EXPECT_EQ(Cell(2, ecTarget), QStringLiteral("10.0.0.5:443"));
  EXPECT_EQ(Cell(2, ecKind), QStringLiteral("Wieder erreichbar"));
  EXPECT_EQ(Cell(2, ecDuration), QStringLiteral("1 min 15 s"));
  // Row 2 shows event 3, the ekUp. fromRgba keeps the alpha byte 0x30, which the plain
  // QColor(QRgb) constructor would ignore.
  EXPECT_EQ(
      W->OutageLogPanel().Model().index(2, ecDetails).data(Qt::BackgroundRole),
      QColor::fromRgba(0x303FB950));
  // A kind without a tint has to give an invalid variant, not a transparent colour.
  EXPECT_FALSE(W->OutageLogPanel()
                   .Model()
                   .index(0, ecTime)
                   .data(Qt::BackgroundRole)
                   .isValid());
  EXPECT_EQ(Info(),
            QStringLiteral("6 Ereignisse angezeigt, davon 2 Ausfälle  ·  "
                           "Protokolldatei: ") +
                Session().OutageLogPath());

  Event(ekNormal, QStringLiteral("Server"), QStringLiteral("10.0.0.5"), -1);
  EXPECT_TRUE(W->OutageLogPanel().Changed());
  ASSERT_TRUE(WaitForEventList(*W));
  EXPECT_EQ(Rows().first(), 6);
}

TEST_F(LogView, TcpAndIcmpTargetsOfOneHostAreFilteredApart) {
  // No wait for a repaint is needed: a changed filter refills the table at once, even with events
  // the page has not shown before.
  Filter()->setCurrentIndex(2);
  EXPECT_EQ(Rows(), QList<int32_t>({3, 2}));
  Filter()->setCurrentIndex(1);
  EXPECT_EQ(Rows(), QList<int32_t>({4, 1}));  // start/stop only under all

  W.Ui().chkOnlyOutages->setChecked(true);
  EXPECT_EQ(Rows(), QList<int32_t>({1}));
  Filter()->setCurrentIndex(0);
  // The switch keeps returns as well as outages: events 5, 4 and 0 (stop, slow, start) drop out
  // and the ekUp 3 stays. Hence three rows, but two outages in the info line.
  EXPECT_EQ(Rows(), QList<int32_t>({3, 2, 1}));
  EXPECT_TRUE(Info().startsWith(
      QStringLiteral("3 Ereignisse angezeigt, davon 2 Ausfälle")));
}

TEST_F(LogView, RemovedChoiceFallsBackToAllAndAddingKeepsTheChoice) {
  Filter()->setCurrentIndex(2);
  Session().AddTargets({QStringLiteral("10.0.0.9")}, {}, ckIcmp, 0, {});
  EXPECT_EQ(Filter()->currentIndex(), 2);
  EXPECT_EQ(Filter()->count(), 4);

  Session().RemoveTarget(Tcp().Id);
  EXPECT_EQ(Filter()->count(), 3);
  EXPECT_EQ(Filter()->currentIndex(), 0);
  Filter()->setCurrentIndex(1);  // the user's choice still filters
  EXPECT_EQ(Rows(), QList<int32_t>({4, 1}));
}

TEST_F(LogView, TargetLogItemSelectsTheTargetAndShowsThePage) {
  QTabWidget* Tabs = W.Ui().tcMain;
  SelectTarget(*W, nullptr);
  Trigger(*W, "actTargetLog");
  EXPECT_EQ(Tabs->currentWidget(), W.Ui().tiLog) << "the page alone";
  EXPECT_EQ(Filter()->currentIndex(), 0);
  // Back to the first page, so that the next trigger has to switch pages again to pass.
  Tabs->setCurrentIndex(0);

  SelectTarget(*W, &Tcp());
  Trigger(*W, "actTargetLog");
  EXPECT_EQ(Tabs->currentWidget(), W.Ui().tiLog);
  EXPECT_EQ(Filter()->currentIndex(), 2);
  EXPECT_EQ(Rows(), QList<int32_t>({3, 2}));
  Filter()->setCurrentIndex(0);  // the user's choice still filters
  EXPECT_EQ(Rows().size(), 6);
}

// Filling the filter anew is the program's doing: the table is not refilled
// for every entry it passes through, only once the choice changes.
TEST_F(LogView, ChangesWhileTheProgramFillsTheFilterAreIgnored) {
  ASSERT_TRUE(WaitForEventList(*W));
  // The spy starts after the first fill, which would otherwise be counted. No event loop runs
  // between adding the target and the count, so the repaint timer cannot add a refill.
  QSignalSpy Refills(&W->OutageLogPanel().Model(),
                     &QAbstractItemModel::modelReset);
  Session().AddTargets({QStringLiteral("10.0.0.9")}, {}, ckIcmp, 0, {});
  EXPECT_EQ(Filter()->count(), 4);
  EXPECT_EQ(Refills.count(), 0);
  Filter()->setCurrentIndex(2);
  EXPECT_EQ(Refills.count(), 1);
  EXPECT_EQ(Rows(), QList<int32_t>({3, 2}));
}

TEST_F(LogView, AtMost5000RowsNewestFirst) {
  // The session keeps up to 6000 events; the page shows the newest 5000.
  QList<TMonEvent> Many(5990);
  for (qsizetype I = 0; I < Many.size(); ++I) {
    Many[I].Time = 46001 + double(I) / SecsPerDay;
    Many[I].Kind = ekChanged;
  }
  Session().RecordEvents(Many);
  // The 6 events of the fixture plus 5990 stay below the 6000 limit, so none is dropped. The
  // newest has index 5995, and the last of 5000 rows has 5996 - 5000 = 996.
  ASSERT_EQ(Session().Events().size(), 5996);
  ASSERT_TRUE(WaitForEventList(*W));
  ASSERT_EQ(W->OutageLogPanel().Model().rowCount(), 5000);
  EXPECT_EQ(Rows().first(), 5995);
  EXPECT_EQ(Rows().last(), 996);
}

TEST(LogViewTints, OnlyOutagesReturnsAndSlowPhasesAreTinted) {
  EXPECT_EQ(EventRowTint(ekDown), 0x38E5484Du);
  EXPECT_EQ(EventRowTint(ekUp), 0x303FB950u);
  EXPECT_EQ(EventRowTint(ekSlow), 0x30E3A008u);
  // The kinds are listed by hand: one added to the enumeration is not checked until it is entered
  // here.
  for (TEventKind K : {ekStart, ekStop, ekNormal, ekPaused, ekResumed, ekAdded,
                       ekRemoved, ekChanged})
    EXPECT_EQ(EventRowTint(K), 0u) << int(K);
}

}  // namespace
