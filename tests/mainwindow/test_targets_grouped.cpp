// The targets table beyond its first 15 columns: the columns a user
// switches on in "Ansicht → Spalten", the marks of maintenance and
// instability in the state cell, the grouped view with its summary rows
// and folding, and the order of rows after cycles of changes, which must
// equal a full sort.
#include <QHeaderView>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TargetsSortProxy.h"
#include "TestWindow.h"

namespace {

// Looks for an exact caption in the "Ansicht" menu and one level of its submenus. The mnemonic
// ampersand is part of the text, so the grouping entry is found as "Nach &Gruppen" and not without
// it. Returns nullptr when nothing matches; a caller that triggers the result at once depends on
// the caption being spelled as in the menu.
QAction* ViewItem(const TfrmMain& W, const QString& Caption) {
  for (QAction* Top : W.menuBar()->actions()) {
    if (Top->text() != QStringLiteral("&Ansicht")) continue;
    for (QAction* A : Top->menu()->actions()) {
      if (A->text() == Caption) return A;
      // The entry's own caption is compared before its submenu is entered; menu() is null for an
      // entry that has none.
      if (!A->menu()) continue;
      for (QAction* Inner : A->menu()->actions())
        if (Inner->text() == Caption) return Inner;
    }
  }
  return nullptr;
}

// Reads the display text through the model the panel shows, so Row counts rows after sorting,
// grouping and folding, not positions in the session.
QString Shown(const TfrmMain& W, int Row, TTargetColumn Column) {
  const QAbstractItemModel& M = W.TargetsPanel().Shown();
  return M.index(Row, Column).data().toString();
}

// What the user sees in the first two columns, top to bottom.
QStringList RowTexts(const TfrmMain& W) {
  QStringList Rows;
  const QAbstractItemModel& M = W.TargetsPanel().Shown();
  for (int Row = 0; Row < M.rowCount(); ++Row)
    Rows.append(Shown(W, Row, tcState) + QLatin1Char('|') +
                Shown(W, Row, tcName));
  return Rows;
}

void Click(QTableView* Grid, int Row) {
  // visualRect() answers in viewport coordinates, which is why the click goes to the viewport and
  // not to the table itself.
  const QRect Cell = Grid->visualRect(Grid->model()->index(Row, tcName));
  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Cell.center());
}

// --- The summary of a group
// ---------------------------------------------------

TEST(GroupSummary, WorstStateCountsAndMarks) {
  // Together the rows pin a ranking: down beats slow, loss beats unknown, unknown beats up, paused
  // beats stopped. Slow and loss both count as warnings; unknown and stopped enter none of the
  // four counts but do enter the total. In the third row, paused, loss and unknown give one
  // warning, one paused and a total of 3.
  const struct {
    QList<std::pair<TTargetState, int>> Targets;
    TTargetState Worst;
    TStateCounts Counts;  // up, warning, down, paused
    int Marks;
  } Cases[] = {
      {{{tsUp, 0}}, tsUp, {1, 0, 0, 0}, 0},
      {{{tsUp, 0}, {tsDown, 0}, {tsSlow, 0}}, tsDown, {1, 1, 1, 0}, 0},
      {{{tsPaused, 0}, {tsLoss, 0}, {tsUnknown, 0}}, tsLoss, {0, 1, 0, 1}, 0},
      {{{tsStopped, 0}, {tsPaused, 0}}, tsPaused, {0, 0, 0, 1}, 0},
      {{{tsUp, 0}, {tsUnknown, 0}}, tsUnknown, {1, 0, 0, 0}, 0},
      // Maintenance only when every target is in it; unstable when one is.
      {{{tsUp, tmMaintenance}, {tsUp, tmMaintenance}},
       tsUp,
       {2, 0, 0, 0},
       tmMaintenance},
      {{{tsUp, tmMaintenance}, {tsUp, 0}}, tsUp, {2, 0, 0, 0}, 0},
      {{{tsUp, 0}, {tsDown, tmUnstable | tmMaintenance}},
       tsDown,
       {1, 0, 1, 0},
       tmUnstable},
  };
  for (const auto& C : Cases) {
    TGroupSummary S;
    // Targets are added one at a time, so the maintenance mark must drop out again when a later
    // target lacks it: maintenance first and a plain target second ends with no marks.
    for (const auto& [State, Marks] : C.Targets) S.Add(State, Marks);
    SCOPED_TRACE(C.Targets.size());
    EXPECT_EQ(S.Worst, C.Worst);
    EXPECT_EQ(S.Total, C.Targets.size());
    EXPECT_EQ(S.Counts.Up, C.Counts.Up);
    EXPECT_EQ(S.Counts.Warning, C.Counts.Warning);
    EXPECT_EQ(S.Counts.Down, C.Counts.Down);
    EXPECT_EQ(S.Counts.Paused, C.Counts.Paused);
    EXPECT_EQ(S.Marks, C.Marks);
  }
}

// --- The order after changes
// --------------------------------------------------

// 300 targets in three groups and none; cycles in which random targets get
// random response times and losses. The proxy that followed the cycles
// row by row shows what a proxy sorting everything afresh shows.
class TargetsOrder : public ::testing::Test {
 protected:
  // The groups are set before TargetsUpdated is connected, so the model takes up the 300 targets
  // and their groups through SyncRows(), not through change signals. From the connection on, the
  // session's cycles reach Followed by way of ApplyChanges().
  TargetsOrder() {
    QStringList Addresses;
    for (int I = 0; I < 300; ++I)
      Addresses.append(QStringLiteral("127.0.1.%1").arg(I + 1));
    Session.AddTargets(Addresses, {}, ckIcmp, 0, {});
    const QStringList Groups{"Nord", "Süd", "", "Ost"};
    for (int G = 0; G < Groups.size(); ++G) {
      QList<int32_t> Ids;
      // Deals the targets out in turn, 75 to a group: G = 1 takes positions 1, 5, 9 … 297 for
      // "Süd". The empty name at G = 2 stands for no group.
      for (int I = G; I < 300; I += int(Groups.size()))
        Ids.append(Session.Targets().At(I).Id);
      Session.SetGroup(Ids, Groups[G]);
    }
    Session.StartMonitoring();
    Model.SyncRows();
    Followed.setSourceModel(&Model);
    QObject::connect(&Session, &TMonitorSession::TargetsUpdated, &Model,
                     &TTargetsModel::ApplyChanges);
  }

  // Up to 12 targets change, fewer when a position is drawn twice. About one result in five fails.
  // Response times are 0.5 plus a whole number from 0 to 39, so among 300 targets equal sort keys
  // are common and the order of ties is tested as well.
  void Cycle() {
    S.Clock.AdvanceSeconds(1);
    QList<TProbeResult> Results;
    for (int I = 0; I < 12; ++I) {
      const TTarget& T = Session.Targets().At(int(Random.bounded(300)));
      const bool Ok = Random.bounded(5) != 0;
      Results.append(S.Result(T, Ok, 0.5 + Random.bounded(40)));
    }
    S.Queue(Results);
    Session.Tick();
  }

  // Lists target ids in the order shown. A row without a source row, such as a group's, becomes
  // -1, so comparing two lists also compares where those rows stand.
  static QList<int32_t> Ids(const TTargetsSortProxy& P,
                            const TTargetsModel& M) {
    QList<int32_t> Ids;
    for (int Row = 0; Row < P.rowCount(); ++Row) {
      const QModelIndex Source = P.mapToSource(P.index(Row, 0));
      Ids.append(Source.isValid() ? M.IdAt(Source.row()) : -1);
    }
    return Ids;
  }

  // Compares the followed proxy with a new one that has the same grouping, folded groups, sort
  // column and direction. Any further setting that affects the order must be copied here too, or
  // the two differ for a reason unrelated to the cycles.
  void ExpectFullSortOrder(const char* What) {
    TTargetsSortProxy Fresh;
    Fresh.SetGrouped(Followed.Grouped());
    Fresh.SetFoldedGroups(Followed.FoldedGroups());
    Fresh.sort(Followed.SortColumn(), Followed.SortOrder());
    // The source comes last, so the new proxy meets all rows with its settings already in place
    // and has no earlier order to carry over.
    Fresh.setSourceModel(&Model);
    EXPECT_EQ(Ids(Followed, Model), Ids(Fresh, Model)) << What;
  }

  // The order of these members matters: the session is opened from S, the model is built on the
  // session, and destruction runs backwards, so the proxy goes before the model and the model
  // before the session.
  TTestSession S;
  TMonitorSession& Session = S.Open();
  TSkin Look;
  TTargetsModel Model{Session, Look};
  TTargetsSortProxy Followed;
  // The fixed seed repeats the same draws in each run, so a failing order can be reproduced.
  QRandomGenerator Random{20261220};
};

TEST_F(TargetsOrder, AfterCyclesOfChangesEqualsAFullSort) {
  const struct {
    TTargetColumn Column;
    Qt::SortOrder Order;
    bool Grouped;
  } Cases[] = {
      {tcRtt, Qt::AscendingOrder, false},
      {tcRtt, Qt::DescendingOrder, false},
      {tcLost, Qt::AscendingOrder, true},
      {tcState, Qt::DescendingOrder, true},
      {tcAvgRtt, Qt::AscendingOrder, true},
      {tcP95, Qt::DescendingOrder, false},
  };
  // Followed is not rebuilt between the cases: each one starts from the order and the measurements
  // the previous one left behind.
  for (const auto& C : Cases) {
    Followed.SetGrouped(C.Grouped);
    Followed.sort(C.Column, C.Order);
    for (int N = 0; N < 25; ++N) Cycle();
    ExpectFullSortOrder("after cycles");
    // Folded, the hidden rows keep their place too.
    Followed.SetFolded(QStringLiteral("Süd"), true);
    for (int N = 0; N < 10; ++N) Cycle();
    ExpectFullSortOrder("folded");
    Followed.SetFolded(QStringLiteral("Süd"), false);
    // No cycle runs between unfolding and this check, so a row that was not moved while hidden
    // would show up here in its old place.
    ExpectFullSortOrder("unfolded");
  }
}

// The change of group comes from outside a cycle, and RefreshTarget() hands it to the model. The
// row has to move although its sort key, the address, stays the same.
TEST_F(TargetsOrder, ATargetThatChangesItsGroupMovesUnderIt) {
  Followed.SetGrouped(true);
  Followed.sort(tcAddress, Qt::AscendingOrder);
  const int32_t Id = Session.Targets().At(1).Id;  // in "Süd"
  Session.SetGroup({Id}, QStringLiteral("Nord"));
  Model.RefreshTarget(Id);
  ExpectFullSortOrder("regrouped");
  // "Nord" comes first: its row, then its targets by address.
  EXPECT_EQ(Followed.GroupOfRow(0), QStringLiteral("Nord"));
  EXPECT_EQ(Ids(Followed, Model).mid(1, 2),
            QList<int32_t>({Session.Targets().At(0).Id, Id}));
}

// --- The window
// ---------------------------------------------------------------

class TargetsView : public ::testing::Test {
 protected:
  TargetsView() {
    // With both counts at 1 a single result is enough to turn a target down or up again, so the
    // tests can expect a new state after one cycle.
    TMonSettings Settings = W.Session().Settings();
    Settings.Beep = false;
    Settings.FailCount = 1;
    Settings.RecoverCount = 1;
    W.Session().ApplySettings(Settings);
    W->resize(1180, 760);
    W->show();
  }
  // With one address per call, LastAddedId is the target just added. Tests keep the returned
  // reference while they add more targets, and compare its address with what the panel returns.
  TTarget& Add(const QString& Address, const QString& Name) {
    const auto Outcome = W.Session().AddTargets({Address}, Name, ckIcmp, 0, {});
    return *W.Session().StartingTargets().ById(Outcome.LastAddedId);
  }
  // One check of every target; those in Failing fail.
  void Cycle(const QList<const TTarget*>& Failing) {
    W.S.Clock.AdvanceSeconds(1);
    QList<TProbeResult> Results;
    // Failing is matched by pointer, so it must hold the session's own targets, not copies of
    // them.
    for (const auto& T : W.Session().Targets().Items())
      Results.append(W.S.Result(*T, !Failing.contains(T)));
    W.S.Queue(Results);
    W.Session().Tick();
  }
  int Marks(int Row) const {
    return W->TargetsPanel()
        .Shown()
        .index(Row, tcState)
        .data(MarksRole)
        .toInt();
  }

  TSessionWindow W;
};

TEST_F(TargetsView, NewColumnsAreHiddenUntilChosenAndPersist) {
  QTableView* Grid = W.Ui().sgTargets;
  // In the order of the column enum from tcJitter on, because the loop below finds a caption by C
  // - tcJitter. A column appended to the enum needs its caption here at the same place.
  const QStringList Captions{
      "Jitter",  "p95",    "Verlust (100)",
      "MOS",     "Gruppe", QString::fromUtf8("Verfügbarkeit ohne Wartung"),
      "DNS-Zeit"};
  for (int C = tcJitter; C < TargetColumnCount; ++C) {
    EXPECT_TRUE(Grid->isColumnHidden(C)) << C;
    QAction* Item = ViewItem(*W, Captions[C - tcJitter]);
    ASSERT_NE(Item, nullptr) << C;
    EXPECT_FALSE(Item->isChecked());
  }
  TTarget& LanHost = Add("127.0.0.1", "Drucker");
  W.Session().SetGroup({LanHost.Id}, "Etage 2");
  W.Session().StartMonitoring();
  // Three equal times make the expected texts exact: the 95th percentile is the time itself, the
  // jitter is 0 and nothing is lost.
  for (int N = 0; N < 3; ++N) {
    W.S.Clock.AdvanceSeconds(1);
    W.S.Queue({W.S.Result(LanHost, true, 0.21)});
    W.Session().Tick();
  }
  ViewItem(*W, "p95")->trigger();
  ViewItem(*W, "Gruppe")->trigger();
  ViewItem(*W, "Verlust (100)")->trigger();
  ViewItem(*W, "Status")->trigger();  // a default column can go too
  EXPECT_FALSE(Grid->isColumnHidden(tcP95));
  EXPECT_GT(Grid->columnWidth(tcP95), 20);
  EXPECT_TRUE(Grid->isColumnHidden(tcState));
  EXPECT_EQ(Shown(*W, 0, tcP95), QString::fromUtf8("0,21 ms"));
  EXPECT_EQ(Shown(*W, 0, tcRecentLoss), QString::fromUtf8("0 %"));
  EXPECT_EQ(Shown(*W, 0, tcGroup), "Etage 2");
  EXPECT_EQ(Shown(*W, 0, tcJitter), QString::fromUtf8("0 ms"));

  Grid->horizontalHeader()->resizeSection(tcP95, 123);
  W.Session().StopMonitoring({});
  W.Reopen();
  // Reopen() replaces the window, so the table has to be fetched again; the earlier pointer
  // belongs to the old one.
  Grid = W.Ui().sgTargets;
  for (int C = 0; C < TargetColumnCount; ++C)
    EXPECT_EQ(Grid->isColumnHidden(C),
              C == tcState || (C >= tcJitter && C != tcP95 && C != tcGroup &&
                               C != tcRecentLoss))
        << C;
  EXPECT_EQ(Grid->columnWidth(tcP95), 123);
  EXPECT_TRUE(ViewItem(*W, "p95")->isChecked());
  EXPECT_FALSE(ViewItem(*W, "Status")->isChecked());
}

TEST_F(TargetsView, TheStateCellMarksMaintenanceAndInstability) {
  TAlertSettings Rules = W.Session().AlertSettings();
  Rules.FlapChanges = 2;  // more than two changes within ten minutes
  W.Session().ApplyAlertSettings(Rules);
  const struct {
    const char* Name;
    bool Maintenance;
    bool Flapping;
    int Marks;
    const char* Tip;
  } Cases[] = {
      {"Ruhig", false, false, 0, ""},
      {"Gewartet", true, false, tmMaintenance, "In Wartung"},
      {"Wackelig", false, true, tmUnstable, "Unstabil"},
      {"Beides", true, true, tmMaintenance | tmUnstable,
       "In Wartung, Unstabil"},
  };
  QList<const TTarget*> Targets;
  for (int I = 0; I < 4; ++I)
    Targets.append(&Add(QStringLiteral("127.0.0.%1").arg(I + 1),
                        QString::fromUtf8(Cases[I].Name)));
  W.Session().StartMonitoring();
  // One hour outlasts the six cycles of 5 seconds below, so the maintenance is still running when
  // the marks are read.
  for (int I = 0; I < 4; ++I)
    if (Cases[I].Maintenance)
      W.Session().StartMaintenance(
          TMonitorSession::TMaintenanceScope::OfTargets({Targets[I]->Id}),
          mlOneHour);
  // Down and up again, three times over: the flapping ones change state.
  for (int N = 0; N < 6; ++N) {
    W.S.Clock.AdvanceSeconds(5);
    QList<TProbeResult> Results;
    // Steady targets always answer, flapping ones at N = 1, 3 and 5. Since one result is enough to
    // change the state, that makes at least five changes in 30 seconds, above the limit of two.
    // The last cycle leaves all four up.
    for (int I = 0; I < 4; ++I)
      Results.append(W.S.Result(*Targets[I], !Cases[I].Flapping || N % 2 == 1));
    W.S.Queue(Results);
    W.Session().Tick();
  }
  for (int I = 0; I < 4; ++I) {
    SCOPED_TRACE(Cases[I].Name);
    const int Row = W->TargetsPanel().RowOf(Targets[I]);
    EXPECT_EQ(Marks(Row), Cases[I].Marks);
    EXPECT_EQ(W->TargetsPanel()
                  .Shown()
                  .index(Row, tcState)
                  .data(Qt::ToolTipRole)
                  .toString(),
              QString::fromUtf8(Cases[I].Tip));
    // The marks belong to the state cell alone; the name cell of the same row reports none.
    EXPECT_EQ(
        W->TargetsPanel().Shown().index(Row, tcName).data(MarksRole).toInt(),
        0);
  }
  // The marks are drawn at the right end of the state cell: its last
  // pixels differ between a marked and an unmarked row.
  const QImage Image = W.Ui().sgTargets->viewport()->grab().toImage();
  // Cuts out a strip 28 pixels wide that stops short of the cell's right edge and leaves out two
  // pixels at the top and bottom, so the cell's border stays out of the comparison.
  const auto MarkPixels = [&](int Row) {
    const QRect Cell = W.Ui().sgTargets->visualRect(
        W->TargetsPanel().Shown().index(Row, tcState));
    return Image.copy(Cell.right() - 30, Cell.top() + 2, 28, Cell.height() - 4);
  };
  // Both compared targets answered last and show the same state, so the state text does not
  // account for a difference.
  const QImage Plain = MarkPixels(W->TargetsPanel().RowOf(Targets[0]));
  EXPECT_NE(MarkPixels(W->TargetsPanel().RowOf(Targets[3])), Plain);

  // Ended maintenance takes its mark away.
  W.Session().EndMaintenance(
      TMonitorSession::TMaintenanceScope::OfTargets({Targets[1]->Id}));
  // No cycle runs in between: ending maintenance has to update the row by itself.
  EXPECT_EQ(Marks(W->TargetsPanel().RowOf(Targets[1])), 0);
}

TEST_F(TargetsView, GroupedRowsSummariseFoldAndAreRemembered) {
  TTarget& A = Add("127.0.0.1", "Kasse");
  TTarget& B = Add("127.0.0.2", "Arbeitsplatz");
  TTarget& C = Add("127.0.0.3", "Server");
  Add("127.0.0.4", "Gast");
  W.Session().SetGroup({A.Id, B.Id}, QString::fromUtf8("Filiale Lindtal"));
  W.Session().SetGroup({C.Id}, "Zentrale");
  W.Session().StartMonitoring();
  Cycle({&A});  // the till is down
  QAction* Grouped = ViewItem(*W, "Nach &Gruppen");
  ASSERT_NE(Grouped, nullptr);
  ASSERT_FALSE(Grouped->isChecked());
  Grouped->trigger();
  ClickHeader(*W, tcName);  // inside the groups by name

  // Seven rows, three for groups and four for targets. A group's row takes the worst state among
  // its targets, so "Kasse" alone turns "Filiale Lindtal" to AUSFALL. Targets without a group come
  // last, under a row of their own.
  EXPECT_EQ(RowTexts(*W),
            QStringList({QString::fromUtf8("AUSFALL|▾ Filiale Lindtal (2)"),
                         "Erreichbar|Arbeitsplatz", "AUSFALL|Kasse",
                         QString::fromUtf8("Erreichbar|▾ Zentrale (1)"),
                         "Erreichbar|Server",
                         QString::fromUtf8("Erreichbar|▾ (ohne Gruppe) (1)"),
                         "Erreichbar|Gast"}));
  // The cell names just the counts above zero, the worst first, while the tooltip spells out all
  // four.
  EXPECT_EQ(Shown(*W, 0, tcAddress),
            QString::fromUtf8("1 Ausfall · 1 erreichbar"));
  EXPECT_EQ(W->TargetsPanel()
                .Shown()
                .index(0, tcAddress)
                .data(Qt::ToolTipRole)
                .toString(),
            "2 Ziele: 1 erreichbar, 0 Warnung, 1 Ausfall, 0 pausiert");
  // A group's row has no target behind it, so callers of TargetInRow() must expect nullptr.
  EXPECT_EQ(W->TargetsPanel().TargetInRow(0), nullptr);
  EXPECT_EQ(W->TargetsPanel().TargetInRow(2), &A);

  // The till answers again: its group's row follows.
  Cycle({});
  EXPECT_EQ(Shown(*W, 0, tcState), "Erreichbar");
  EXPECT_EQ(Shown(*W, 0, tcAddress), "2 erreichbar");

  // A click on a group's row folds it, another unfolds it.
  Click(W.Ui().sgTargets, 0);
  // Folding hides the group's two targets and keeps its row: 7 - 2 = 5. "Zentrale" moves up to row
  // 1 and its server to row 2.
  EXPECT_EQ(W->TargetsPanel().Shown().rowCount(), 5);
  EXPECT_EQ(Shown(*W, 0, tcName), QString::fromUtf8("▸ Filiale Lindtal (2)"));
  EXPECT_EQ(W->TargetsPanel().TargetInRow(2), &C);
  Click(W.Ui().sgTargets, 0);
  EXPECT_EQ(W->TargetsPanel().Shown().rowCount(), 7);
  // From the keyboard on the current row: Left folds, Right unfolds,
  // Space toggles.
  QTableView* Grid = W.Ui().sgTargets;
  // Set once for all four keys, so the current index must stay on the group's row while the rows
  // below it come and go.
  Grid->setCurrentIndex(Grid->model()->index(0, tcName));
  QTest::keyClick(Grid, Qt::Key_Left);
  EXPECT_EQ(W->TargetsPanel().Shown().rowCount(), 5);
  QTest::keyClick(Grid, Qt::Key_Right);
  EXPECT_EQ(W->TargetsPanel().Shown().rowCount(), 7);
  QTest::keyClick(Grid, Qt::Key_Space);
  EXPECT_EQ(W->TargetsPanel().Shown().rowCount(), 5);
  QTest::keyClick(Grid, Qt::Key_Space);
  EXPECT_EQ(W->TargetsPanel().Shown().rowCount(), 7);
  // Row 3 is right because the first group is unfolded again and fills rows 0 to 2. "Zentrale"
  // stays folded from here on, for the export and the reopened window.
  Click(Grid, 3);  // "Zentrale"
  EXPECT_EQ(W->TargetsPanel().Shown().rowCount(), 6);

  // The export holds every target in the order shown, no group rows.
  const QString Export = W.S.Folder() + "/statistik.csv";
  // The answer for the file dialog has to be in place before the action runs and asks for it.
  W.Prompts->FileAnswers = {Export};
  Trigger(*W, "actExportStatistics");
  QFile File(Export);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  // The server counts too, although its group is folded at this moment.
  EXPECT_EQ(File.readAll().count("\r\n"), 5);  // header and four targets

  W.Session().StopMonitoring({});
  W.Reopen();
  EXPECT_TRUE(ViewItem(*W, "Nach &Gruppen")->isChecked());
  EXPECT_EQ(W->TargetsPanel().FoldedGroups(), QStringList{"Zentrale"});
  EXPECT_EQ(W->TargetsPanel().Shown().rowCount(), 6);

  ViewItem(*W, "Nach &Gruppen")->trigger();  // flat again
  // In the flat view "Zentrale" being folded hides nothing. The sort by name has outlived the
  // reopening, so "Arbeitsplatz", added second, is in row 0.
  EXPECT_EQ(W->TargetsPanel().Shown().rowCount(), 4);
  EXPECT_EQ(W->TargetsPanel().TargetInRow(0), &W.Session().Targets().At(1));
}

}  // namespace

// --- A name checked at each of its addresses
// ----------------------------------

class AddressRows : public TargetsView {
 protected:
  // The three references are initialised in the order of their declaration, which is also the
  // order of adding. By name Multi lies between the other two, so it keeps the middle place
  // whichever way the names are sorted.
  AddressRows()
      : Multi(Add("viele.test", "Mitte")),
        Before(Add("127.0.0.2", "Anfang")),
        After(Add("127.0.0.3", "Zuletzt")) {
    W.Session().SetEveryAddress(Multi.Id, true, false);
    W.Session().StartMonitoring();
  }
  // One cycle: the name answers at 127.0.0.6 and 127.0.0.7 (with Rtt) and
  // not at 127.0.0.8; the others answer.
  void Check(double Rtt) {
    W.S.Clock.AdvanceSeconds(1);
    QList<TProbeResult> Results;
    for (const auto& T : W.Session().Targets().Items()) {
      TProbeResult R = W.S.Result(*T, true, Rtt);
      if (T->Id == Multi.Id) {
        // The first address takes the caller's Rtt while the second stays at 2, so a test can tell
        // whether the first address row follows a new measurement.
        R.Checks = {{Ip("127.0.0.6"), true, Rtt, {}, ocAnswered},
                    {Ip("127.0.0.7"), true, 2, {}, ocAnswered},
                    {Ip("127.0.0.8"), false, -1,
                     QString::fromUtf8("Zeitüberschreitung"), ocTimedOut}};
        // One failed address makes the whole result a failure here: the target gets no response
        // time and carries the message of the address that timed out.
        R.Ok = false;
        R.RTT = -1;
        R.Info = QString::fromUtf8("Zeitüberschreitung");
        R.Outcome = ocTimedOut;
      }
      Results.append(R);
    }
    W.S.Queue(Results);
    W.Session().Tick();
  }
  static TIpAddress Ip(const char* Text) {
    TIpAddress Address;
    TryParseIpLiteral(QString::fromLatin1(Text), Address);
    return Address;
  }
  // The "IP-Adresse" and state of the address rows right below Multi's.
  QStringList RowsBelow() const {
    const TTargetsPanel& Panel = W->TargetsPanel();
    // The cast gives access to IsAddressRow(), so the panel must be showing a TTargetsSortProxy.
    const auto& Proxy = static_cast<const TTargetsSortProxy&>(Panel.Shown());
    QStringList Texts;
    const int Row = Panel.RowOf(&Multi);
    // Stops at the first row that is not an address row. Multi can be the last target, so
    // IsAddressRow() has to be false past the end as well.
    for (int Below = Row + 1; Proxy.IsAddressRow(Below); ++Below) {
      EXPECT_FALSE(Proxy.flags(Proxy.index(Below, tcName)) &
                   Qt::ItemIsSelectable);
      EXPECT_EQ(Shown(*W, Below, tcName), QString());
      Texts.append(Shown(*W, Below, tcIp) + "|" + Shown(*W, Below, tcState) +
                   "|" + Shown(*W, Below, tcLastInfo));
    }
    return Texts;
  }
  const TTarget& Multi;
  const TTarget& Before;
  const TTarget& After;
};

TEST_F(AddressRows, OneRowPerAddressFollowsTheTargetAndGoesWithTheOption) {
  Check(1);
  // Ends in a separator because an address that answered has an empty last part, the message.
  const QString Ok = QString::fromUtf8(StateTexts[tsUp]) + "|";
  const QStringList Expected{
      AddressRowMark + "127.0.0.6|" + Ok, AddressRowMark + "127.0.0.7|" + Ok,
      AddressRowMark + "127.0.0.8|" + QString::fromUtf8(StateTexts[tsDown]) +
          QString::fromUtf8("|Zeitüberschreitung")};
  EXPECT_EQ(RowsBelow(), Expected);
  QTableView* Grid = W.Ui().sgTargets;
  const int Row = W->TargetsPanel().RowOf(&Multi);
  // Row + 3 is the third address, the one that timed out, so it shows the colour for down although
  // two others answered.
  EXPECT_EQ(Grid->model()->index(Row + 3, tcState).data(Qt::DecorationRole),
            QVariant(QColor::fromRgba(StateColor(
                tsDown, W->TargetsPanel().Model().Look().Colors()))));

  // Pressing an address row chooses its target.
  SelectTarget(*W, &Before);
  // Another target was selected just before, so finding Multi selected afterwards can only come
  // from this click.
  const QRect Cell = Grid->visualRect(Grid->model()->index(Row + 2, tcIp));
  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Cell.center());
  EXPECT_EQ(W->TargetsPanel().Selected(), &Multi);

  // A re-sort, then response times that move the rows: they follow.
  ClickHeader(*W, tcName);
  ClickHeader(*W, tcName);
  EXPECT_EQ(W->TargetsPanel().RowOf(&Multi), 1);
  EXPECT_EQ(RowsBelow(), Expected);
  ClickHeader(*W, tcRtt);
  // The times go down and up again, on both sides of the second address's fixed 2, and the first
  // address row must show the new value after each check.
  for (const double Rtt : {9.0, 0.5, 5.0}) {
    Check(Rtt);
    EXPECT_EQ(RowsBelow().size(), 3) << Rtt;
    EXPECT_EQ(Shown(*W, W->TargetsPanel().RowOf(&Multi) + 1, tcRtt),
              FormatRtt(Rtt));
  }
  W.Session().SetGroup({Multi.Id}, "Etage 2");
  ViewItem(*W, "Nach &Gruppen")->trigger();
  Check(1);
  EXPECT_EQ(RowsBelow(), Expected);
  EXPECT_EQ(W->TargetsPanel().Selected(), &Multi);

  // Check() still delivers results for three addresses afterwards, so it is the option that takes
  // the rows away. What is left is two group rows and three targets, 5 in all.
  W.Session().SetEveryAddress(Multi.Id, false, false);
  Check(1);
  EXPECT_EQ(RowsBelow(), QStringList());
  EXPECT_EQ(W->TargetsPanel().Shown().rowCount(), 5);  // two groups
}
