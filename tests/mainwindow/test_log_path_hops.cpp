// The path events of the outage log and their hops: selecting a path event
// shows the hops of its trace beside the log, another event hides them, a
// refill keeps the event selected, and an event of an earlier run says
// where its hops are.
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>

#include <gtest/gtest.h>

#include "EventsModel.h"
#include "IcmpEcho.h"
#include "IpAddress.h"
#include "PathHopsModel.h"
#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

// Plays an outage with a path trace through the session and reads the log table and the pane with
// the hops beside it. The clock, the check results and the traces are all supplied by the test,
// and the session picks them up when Tick is called. The log table catches up later, so a test
// waits for it before it looks up a row by kind and selects it. Hop builds one hop of a trace;
// without an address it stands for a hop that did not answer, given with -1 as its time and 0
// answers.
TPathHop Hop(int32_t Number, const char* Address, double RttMs,
             int32_t Answered, const char* Other = nullptr) {
  TPathHop H;
  H.Hop = Number;
  H.Asked = 3;
  H.Answered = Answered;
  H.RttMs = RttMs;
  H.IcmpStatus = IcmpStatus::TtlExpiredTransit;
  if (Address) {
    EXPECT_TRUE(TryParseIpLiteral(QString::fromLatin1(Address), H.Address));
  }
  TIpAddress A;
  if (Other && TryParseIpLiteral(QString::fromLatin1(Other), A))
    H.Others.append(A);
  return H;
}

class LogPathHops : public ::testing::Test {
 protected:
  // With AusfallNach and ErreichbarNach at 1, a single failed check is an outage and a single good
  // one the return, which is what one call of Check produces. Autostart is off, so OutageWithTrace
  // starts the monitoring itself.
  LogPathHops()
      : W(QStringLiteral(
            "[Ueberwachung]\r\nAusfallNach=1\r\nErreichbarNach="
            "1\r\nPfadPruefenMin=0\r\n"
            "Autostart=0\r\n[Benachrichtigung]\r\nSignalton=0\r\n"
            "[Ziele]\r\nAnzahl=1\r\n"
            "[Ziel.1]\r\nAdresse=198.18.3.2\r\nBezeichnung=Filiale\r\n")) {}

  const TTarget& Target() const { return W.Session().Targets().At(0); }
  // One check two seconds later.
  void Check(bool Ok) {
    // The order matters: the clock moves on, the result is queued, and only then does Tick collect
    // it.
    W.S.Clock.AdvanceSeconds(2);
    W.S.Queue({W.S.Result(Target(), Ok)});
    W.Session().Tick();
  }
  // An outage whose trace ends after two answering hops.
  void OutageWithTrace() {
    W.Session().StartMonitoring();
    // The target answers once before it fails, so the log shows a real change from reachable to
    // down.
    Check(true);
    Check(false);
    // The failed check must have asked for exactly one trace; the answer below is built from that
    // request.
    ASSERT_EQ(W.S.Sources.TraceRequests.size(), 1);
    TPathTrace Done;
    // The answer carries its request, which ties it to the trace that the outage asked for.
    Done.Request = W.S.Sources.TraceRequests[0];
    Done.Done = true;
    // The second hop has two addresses, as when probes of one hop take different ways; hops 3 to 5
    // stay silent.
    Done.Hops = {Hop(1, "198.18.0.2", 0.42, 3),
                 Hop(2, "198.18.1.2", 3.5, 2, "198.18.1.6"),
                 Hop(3, nullptr, -1, 0), Hop(4, nullptr, -1, 0),
                 Hop(5, nullptr, -1, 0)};
    W.S.Sources.TraceQueue.push_back(Done);
    W.S.Clock.AdvanceSeconds(1);
    W.Session().Tick();
    ASSERT_TRUE(WaitForEventList(*W));
  }
  const TEventsModel& Events() const { return W->OutageLogPanel().Model(); }
  const TPathHopsModel& Hops() const { return W->OutageLogPanel().HopsModel(); }
  // Searches from the top and gives the first match, or -1 when the log has no such event; callers
  // that index with the result need a match.
  int RowOfKind(TEventKind Kind) const {
    for (int Row = 0; Row < Events().rowCount(); ++Row)
      if (Events().EventAt(Row)->Kind == Kind) return Row;
    return -1;
  }
  // As a click on the row does.
  void SelectRow(int Row) const {
    // Sets the current row as well as the selection, as a click does; the refill test reads the
    // current index afterwards.
    W.Ui().sgEvents->selectionModel()->setCurrentIndex(
        Events().index(Row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  QWidget* Pane() const { return W->findChild<QWidget*>("pnPathHops"); }
  QString Caption() const {
    return W->findChild<QLabel*>("lblPathHops")->text();
  }
  QString HopCell(int Row, TPathHopColumn Column) const {
    return Hops().index(Row, Column).data().toString();
  }

  TSessionWindow W;
};

TEST_F(LogPathHops, SelectingThePathEventShowsItsHops) {
  OutageWithTrace();
  ASSERT_TRUE(Pane());
  // Asks isHidden, not isVisible, because isVisible is also false for every child of a window that
  // is not shown.
  EXPECT_TRUE(Pane()->isHidden());
  const int PathRow = RowOfKind(ekPathAtOutage);
  ASSERT_GE(PathRow, 0);
  // Newer events stand higher, and the trace came in a second after the outage, so the outage is
  // the row below.
  EXPECT_EQ(Events().EventAt(PathRow + 1)->Kind, ekDown);  // it follows
  SelectRow(PathRow);

  EXPECT_FALSE(Pane()->isHidden());
  const TMonEvent& E = *Events().EventAt(PathRow);
  EXPECT_EQ(Caption(), QStringLiteral("Pfad bei Ausfall · Filiale · ") +
                           EventCellText(ecTime, E));
  // Silent hops at the end count too, although only the first three rows are compared in detail.
  ASSERT_EQ(Hops().rowCount(), 5);
  EXPECT_EQ(Hops().headerData(hcAnswered, Qt::Horizontal, Qt::DisplayRole),
            QStringLiteral("Antworten"));
  struct TRow {
    const char* Hop;
    const char* Address;
    double Rtt;
    const char* Answered;
  } const Expected[] = {
      {"1", "198.18.0.2", 0.42, "3 von 3"},
      {"2", "198.18.1.2 / 198.18.1.6", 3.5, "2 von 3"},
      {"3", "*", -1, "0 von 3"},
  };
  for (int Row = 0; Row < 3; ++Row) {
    SCOPED_TRACE(Row);
    EXPECT_EQ(HopCell(Row, hcHop), Expected[Row].Hop);
    EXPECT_EQ(HopCell(Row, hcAddress), Expected[Row].Address);
    EXPECT_EQ(HopCell(Row, hcRtt), FormatRtt(Expected[Row].Rtt));
    EXPECT_EQ(HopCell(Row, hcAnswered), Expected[Row].Answered);
  }

  SelectRow(RowOfKind(ekDown));
  EXPECT_TRUE(Pane()->isHidden());
  // The hops are dropped, not merely hidden, so none of them can turn up under another event.
  EXPECT_EQ(Hops().rowCount(), 0);
}

TEST_F(LogPathHops, ARefillKeepsThePathEventSelected) {
  OutageWithTrace();
  SelectRow(RowOfKind(ekPathAtOutage));
  Check(true);  // the return: a new row on top
  ASSERT_TRUE(WaitForEventList(*W));
  // The new row pushes the older ones down by one, so a selection kept by row number would now be
  // on the wrong event.
  ASSERT_EQ(Events().EventAt(0)->Kind, ekUp);
  const QModelIndex Current = W.Ui().sgEvents->selectionModel()->currentIndex();
  ASSERT_TRUE(Current.isValid());
  EXPECT_EQ(Events().EventAt(Current.row())->Kind, ekPathAtOutage);
  EXPECT_FALSE(Pane()->isHidden());
  EXPECT_EQ(Hops().rowCount(), 5);
}

// A path event read back from the log file has no hops in memory.
TEST_F(LogPathHops, AnEventOfAnEarlierRunNamesPfadeCsv) {
  TMonEvent E;
  E.Time = 46000.5;
  E.Kind = ekPathChanged;
  E.Target = QStringLiteral("Filiale");
  E.Address = QStringLiteral("198.18.3.2");
  E.Details =
      QStringLiteral("198.18.0.2 · 198.18.1.2 → 198.18.0.2 · 198.18.1.6");
  // Recorded directly, without a trace, so the session has no hops to go with it.
  W.Session().RecordEvents({E});
  ASSERT_TRUE(WaitForEventList(*W));
  SelectRow(RowOfKind(ekPathChanged));
  EXPECT_FALSE(Pane()->isHidden());
  EXPECT_TRUE(Caption().startsWith(QStringLiteral("Pfad geändert · Filiale")));
  EXPECT_TRUE(Caption().endsWith(
      QStringLiteral("Die Hops dieses Ereignisses sind nicht mehr "
                     "gespeichert; sie stehen in Pfade.csv.")));
  // The pane stays open for its caption, while the empty table is hidden.
  EXPECT_TRUE(W->findChild<QTableView*>("sgPathHops")->isHidden());
}

}  // namespace
