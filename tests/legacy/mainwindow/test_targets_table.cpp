// Targets table: comparison routines, cell texts, sorting by every column,
// the header arrows and the selection kept across a re-sort.
#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "ViewTestWindow.h"

namespace {

// Checks how the targets table compares, formats and orders its data, first through the plain
// functions and then in a window with a table. Fields are set directly in the targets, and
// RedrawTargets or a header click brings them into the table, with FView holding the displayed
// order. Missing measurements and empty texts sort last going up, and equal keys are settled by
// the target id, ascending in both directions.
TEST(TargetsTableRoutines, CompareMeasuredPutsMissingValuesLast) {
  // Here -1 means not measured and ranks after a number, so {-1, 0} gives 1. Nearly equal numbers
  // tie, with a margin that grows with their size: at 1e6 a gap of about 1e-7 is a tie, while near
  // 0 the limit lies between 1e-13 and 1e-11.
  struct {
    double A, B;
    int Expected;
  } Cases[] = {
      {-1, 0, 1},
      {0, -1, -1},
      {-1, -1, 0},
      {1, 2, -1},
      {2, 1, 1},
      {5, 5 + 1e-13, 0},
      {1e6, 1e6 * (1 + 1e-13), 0},
      {1e6, 1e6 + 1, -1},
      {0, 1e-13, 0},
      {0, 1e-11, -1},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(CompareMeasured(C.A, C.B), C.Expected) << C.A << " vs " << C.B;
  // The plain comparison knows no missing value, so -2 simply comes before -1.
  EXPECT_EQ(CompareReal(-2, -1), -1);
  EXPECT_EQ(CompareReal(-1, -2), 1);
}

TEST(TargetsTableRoutines, TextAndAddressComparison) {
  struct {
    const char* A;
    const char* B;
    int Expected;
  } Texts[] = {
      {"", "a", 1},       {"a", "", -1}, {"", "", 0},       {"abc", "ABC", 0},
      {"Abc", "abd", -1}, {"b", "A", 1}, {"ab", "abc", -1},
  };
  for (const auto& C : Texts)
    EXPECT_EQ(
        CompareTextsEmptyLast(QString::fromUtf8(C.A), QString::fromUtf8(C.B)),
        C.Expected)
        << C.A << " vs " << C.B;

  struct {
    const char* A;
    const char* B;
    int Expected;
  } Addresses[] = {
      {"10.0.0.9", "10.0.0.10", -1},     {"10.0.0.10", "10.0.0.9", 1},
      {"9.255.255.255", "10.0.0.0", -1}, {"192.168.1.1", "192.168.1.1", 0},
      {"host", "10.0.0.1", 1},           {"HOST", "host", 0},
      {"a.example", "b.example", -1},
  };
  for (const auto& C : Addresses)
    EXPECT_EQ(CompareAddresses(QString::fromUtf8(C.A), QString::fromUtf8(C.B)),
              C.Expected)
        << C.A << " vs " << C.B;
}

TEST(TargetsTableRoutines, FormatRttNumberAndStateRank) {
  EXPECT_EQ(FormatRttNumber(-1), QStringLiteral("–"));
  EXPECT_EQ(FormatRttNumber(0.4), QStringLiteral("<1"));
  EXPECT_EQ(FormatRttNumber(2.24), QStringLiteral("2,2"));
  // The form is chosen before rounding: 9.96 is below 10 and keeps one decimal, giving 10,0, while
  // 12.6 becomes the whole number 13.
  EXPECT_EQ(FormatRttNumber(9.96), QStringLiteral("10,0"));
  EXPECT_EQ(FormatRttNumber(12.6), QStringLiteral("13"));
  EXPECT_EQ(FormatRttNumber(1234.4), QStringLiteral("1234"));

  const TTargetState Ascending[] = {tsDown, tsLoss,   tsUnknown, tsSlow,
                                    tsUp,   tsPaused, tsStopped};
  // Each neighbouring pair must rise strictly, which fixes the order of all seven states and rules
  // out ties.
  for (int I = 1; I < 7; ++I)
    EXPECT_LT(StateSortRank(Ascending[I - 1]), StateSortRank(Ascending[I]));
  EXPECT_EQ(StateColor(tsDown), 0xFFE5484Du);
  EXPECT_EQ(StateColor(tsSlow), 0xFFE3A008u);
  EXPECT_EQ(StateColor(tsStopped), 0xFF8A8A8Au);
}

class TargetsTable : public ::testing::Test {
 protected:
  TViewTestWindow V;
};

TEST_F(TargetsTable, SetupGivesHeadersWidthsAndNoRows) {
  // The checks below index the columns directly, so a wrong count has to stop the test here.
  ASSERT_EQ(V.W->FTargetsModel->columnCount(), 15);
  ASSERT_EQ(V.W->FEventsModel->columnCount(), 6);
  EXPECT_EQ(V.W->FTargetsModel->Headers()[13], QStringLiteral("Verfügbarkeit"));
  EXPECT_EQ(V.W->FEventsModel->Headers()[5], QStringLiteral("Details"));
  EXPECT_EQ(V.Targets->horizontalHeader()->sectionSize(0), 125);
  EXPECT_EQ(V.Targets->horizontalHeader()->sectionSize(14), 240);
  EXPECT_EQ(V.Events->horizontalHeader()->sectionSize(5), 520);
  EXPECT_EQ(V.W->FTargetsModel->rowCount(), 0);
  EXPECT_EQ(V.W->FEventsModel->rowCount(), 0);
}

TEST_F(TargetsTable, CellTextsOfPausedStoppedAndOutage) {
  TTarget* Paused = V.Add(QStringLiteral("10.0.0.1"), QStringLiteral("Router"));
  Paused->State = tsPaused;
  // Times count in days, hence the division. The extra 0.2 s keeps the elapsed time clear of the
  // 65 s border, where a rounding error could show one second less.
  Paused->StateSince = Now() - 65.2 / SecsPerDay;
  Paused->Sent = 3;
  Paused->Lost = 0;
  // A value is present, so the empty cell in column 5 must come from the paused state and not from
  // a missing measurement.
  Paused->LastRtt = 4;
  Paused->RttCount = 3;
  Paused->RttSum = 12;
  Paused->RttMin = 0.4;
  Paused->RttMax = 12.6;
  Paused->IP = 0x0A000001;

  TTarget* Stopped = V.Add(QStringLiteral("host.example"));
  Stopped->State = tsStopped;
  Stopped->StateSince = Now() - 1;
  Stopped->Sent = 2;
  Stopped->LastRtt = 3;
  Stopped->RttCount = 2;
  Stopped->RttMin = 2.24;
  Stopped->RttMax = 9.96;

  TTarget* Down = V.Add(QStringLiteral("10.0.0.3"));
  // State and the outage flag are separate fields. The last column joins the reason from LastInfo
  // with the time from DownSince, without the year.
  Down->State = tsDown;
  Down->Down = true;
  Down->DownSince =
      DateTimeFromQt(QDateTime(QDate(2026, 3, 17), QTime(14, 5, 9)));
  Down->LastInfo = QStringLiteral("Zeitüberschreitung");
  Down->Outages = 2;
  Down->DownTotal = 90.0 / SecsPerDay;

  V.W->RedrawTargets();
  ASSERT_EQ(V.W->FTargetsModel->rowCount(), 3);
  struct {
    int Row, Column;
    QString Expected;
  } Cases[] = {
      {0, 0, QStringLiteral("      Pausiert")},
      {0, 1, QStringLiteral("Router")},
      {0, 3, QStringLiteral("10.0.0.1")},
      {0, 5, QString()},  // paused: no current response time
      {0, 7, QStringLiteral("<1 / 13 ms")},
      {0, 8, QStringLiteral("3")},
      {0, 10, QStringLiteral("1 min 05 s")},
      {0, 11, QStringLiteral("0")},
      {0, 12, QString()},
      {1, 0, QStringLiteral("      Gestoppt")},
      {1, 3, QString()},  // not resolved
      {1, 5, QString()},
      {1, 7, QStringLiteral("2,2 / 10,0 ms")},
      {1, 10, QString()},  // stopped: no "since"
      {2, 0, QStringLiteral("      AUSFALL")},
      {2, 5, QString()},  // nothing sent
      {2, 6, QString()},
      {2, 7, QString()},
      {2, 8, QStringLiteral("0")},
      {2, 9, QString()},
      {2, 11, QStringLiteral("2")},
      {2, 12, QStringLiteral("1 min 30 s")},
      {2, 14, QStringLiteral("Zeitüberschreitung (seit 17.03. 14:05:09)")},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(V.Cell(C.Row, C.Column), C.Expected)
        << "row " << C.Row << ", column " << C.Column;
}

// One sorting case: four targets (ids 1…4) get their sort key from Set; the
// expected ids from top to bottom in both directions. Each case holds a tie
// that the id breaks ascending whatever the direction.
struct TSortCase {
  int Column;
  // Which runs from 0 to 3 and picks the entry in the key arrays; the target it belongs to has the
  // id Which + 1.
  std::function<void(TTarget&, int Which)> Set;
  std::vector<int32_t> Ascending;
  std::vector<int32_t> Descending;
};

std::vector<int32_t> ViewIds(const TfrmMain& W) {
  std::vector<int32_t> Ids;
  for (const TTarget* T : W.FView) Ids.push_back(T->Id);
  return Ids;
}

// Needs a window without targets, since the expected lists rely on the ids 1 to 4. The first click
// on a column sorts ascending, the second descending.
void CheckSortCases(TViewTestWindow& V, const std::vector<TSortCase>& Cases) {
  std::vector<TTarget*> T;
  for (int I = 0; I < 4; ++I)
    T.push_back(V.Add(QStringLiteral("10.0.0.%1").arg(I + 1)));
  for (const TSortCase& C : Cases) {
    for (int I = 0; I < 4; ++I) C.Set(*T[I], I);
    // Each case starts unsorted, so its first click cannot count as a repeated click on the same
    // column.
    V.W->FSortCol = -1;
    V.W->TargetsHeaderClick(C.Column);
    EXPECT_EQ(ViewIds(*V.W), C.Ascending) << "column " << C.Column;
    V.W->TargetsHeaderClick(C.Column);
    EXPECT_EQ(ViewIds(*V.W), C.Descending) << "column " << C.Column << " desc";
    // Only these two texts are cleared. Other fields keep their values into the next case, so Set
    // has to assign the key of all four targets.
    for (TTarget* X : T) {
      X->Name.clear();
      X->LastInfo.clear();
    }
  }
}

TEST_F(TargetsTable, SortsByEveryColumnWithIdTieBreak) {
  // Outages rank first, then up, then stopped, giving 2, 4, 1, 3. Descending gives 3, 1, 2, 4,
  // where 2 still stands before 4.
  const TTargetState States[] = {tsUp, tsDown, tsStopped, tsDown};
  // "A" and "a" tie, so ids 3 and 4 lead, "b" follows and the empty name ends the list. Descending
  // brings the empty name to the top.
  const char* Names[] = {"b", "", "A", "a"};
  const char* Addresses[] = {"10.0.0.10", "10.0.0.9", "host", "10.0.0.9"};
  // An unresolved address is 0 and sorts first going up, unlike a missing response time, which is
  // -1 and goes last.
  const uint32_t Ips[] = {0x0A000002, 0, 0x0A000001, 0};
  const double LastRtts[] = {5, -1, 2, 5};
  const double Maxima[] = {3, -1, 12, -1};
  const int64_t Sent[] = {10, 0, 5, 10};
  // A later start means a shorter time in the state, so ascending begins with 100.9, id 3. That
  // target is still tsStopped from the first case, yet it is sorted by its time.
  const double Since[] = {100.5, 100.1, 100.9, 100.5};
  const int32_t Outages[] = {2, 0, 1, 0};
  const double DownTotals[] = {0.5, 0, 0.25, 0};
  const char* Infos[] = {"Zeit", "", "antwort", ""};
  // The lambdas refer to the arrays above, so the cases must be used before this function returns.
  // Columns 4, 6, 9 and 13 are left to the next test, as their keys combine two fields.
  const std::vector<TSortCase> Cases = {
      {0,
       [&](TTarget& T, int I) { T.State = States[I]; },
       {2, 4, 1, 3},
       {3, 1, 2, 4}},
      {1,
       [&](TTarget& T, int I) { T.Name = QString::fromUtf8(Names[I]); },
       {3, 4, 1, 2},
       {2, 1, 3, 4}},
      {2,
       [&](TTarget& T, int I) { T.Address = Addresses[I]; },
       {2, 4, 1, 3},
       {3, 1, 2, 4}},
      {3,
       [&](TTarget& T, int I) { T.IP = Ips[I]; },
       {2, 4, 3, 1},
       {1, 3, 2, 4}},
      {5,
       [&](TTarget& T, int I) { T.LastRtt = LastRtts[I]; },
       {3, 1, 4, 2},
       {2, 1, 4, 3}},
      {7,
       [&](TTarget& T, int I) { T.RttMax = Maxima[I]; },
       {1, 3, 2, 4},
       {2, 4, 3, 1}},
      {8,
       [&](TTarget& T, int I) { T.Sent = Sent[I]; },
       {2, 3, 1, 4},
       {1, 4, 3, 2}},
      {10,
       [&](TTarget& T, int I) { T.StateSince = Since[I]; },
       {3, 1, 4, 2},
       {2, 1, 4, 3}},
      {11,
       [&](TTarget& T, int I) { T.Outages = Outages[I]; },
       {2, 4, 3, 1},
       {1, 3, 2, 4}},
      {12,
       [&](TTarget& T, int I) { T.DownTotal = DownTotals[I]; },
       {2, 4, 3, 1},
       {1, 3, 2, 4}},
      {14,
       [&](TTarget& T, int I) { T.LastInfo = Infos[I]; },
       {3, 1, 2, 4},
       {2, 4, 1, 3}},
  };
  CheckSortCases(V, Cases);
}

TEST_F(TargetsTable, SortsByTheDerivedFigures) {
  const TCheckKind Kinds[] = {ckTcp, ckIcmp, ckTcp, ckIcmp};
  const uint16_t Ports[] = {80, 0, 443, 0};
  // 10 / 2 gives an average of 5 and 4 / 2 gives 2. A count of 0 means no average rather than 0,
  // so ids 2 and 4 go last.
  const double Sums[] = {10, 0, 4, 0};
  const int64_t Counts[] = {2, 0, 2, 0};
  // 5 lost of 10 is 50 %, 1 of 4 is 25 %. With nothing sent the loss counts as 0 % and sorts
  // first, unlike a missing average.
  const int64_t Sent[] = {10, 0, 4, 0};
  const int64_t Lost[] = {5, 0, 1, 0};
  // Availability is (1 - 0.5) / 1 = 0.5 and (1 - 0.25) / 1 = 0.75. Without monitored time there is
  // none, and the target goes last.
  const double Monitored[] = {1, 0, 1, 0};
  const double DownTotals[] = {0.5, 0, 0.25, 0};
  const std::vector<TSortCase> Cases = {
      // "ICMP" < "TCP 443" < "TCP 80" as texts.
      {4,
       [&](TTarget& T, int I) {
         T.Kind = Kinds[I];
         T.Port = Ports[I];
       },
       {2, 4, 3, 1},
       {1, 3, 2, 4}},
      {6,  // averages 5, none, 2, none
       [&](TTarget& T, int I) {
         T.RttSum = Sums[I];
         T.RttCount = Counts[I];
       },
       {3, 1, 2, 4},
       {2, 4, 1, 3}},
      {9,  // 50 %, 0 %, 25 %, 0 %
       [&](TTarget& T, int I) {
         T.Sent = Sent[I];
         T.Lost = Lost[I];
       },
       {2, 4, 3, 1},
       {1, 3, 2, 4}},
      {13,  // 0.5, none, 0.75, none
       [&](TTarget& T, int I) {
         T.Monitored = Monitored[I];
         T.DownTotal = DownTotals[I];
       },
       {1, 3, 2, 4},
       {2, 4, 3, 1}},
  };
  CheckSortCases(V, Cases);
}

TEST_F(TargetsTable, CellTextsOfTheDerivedFigures) {
  TTarget* T = V.Add(QStringLiteral("10.0.0.7"), {}, ckTcp, 443);
  T->State = tsUp;
  T->Sent = 3;
  T->Lost = 1;
  // 12.5 / 2 = 6.25, shown as 6,3.
  T->RttSum = 12.5;
  T->RttCount = 2;
  T->RttMin = 5;
  T->RttMax = 7.5;
  T->LastRtt = 7.5;
  // 15 of 60 s in outage leave 45 s, which is 75,000 %.
  T->Monitored = 60.0 / SecsPerDay;
  T->DownTotal = 15.0 / SecsPerDay;
  T->Outages = 1;
  V.W->RedrawTargets();
  EXPECT_EQ(V.Cell(0, 4), QStringLiteral("TCP 443"));
  EXPECT_EQ(V.Cell(0, 5), QStringLiteral("7,5 ms"));
  EXPECT_EQ(V.Cell(0, 6), QStringLiteral("6,3 ms"));
  EXPECT_EQ(V.Cell(0, 7), QStringLiteral("5,0 / 7,5 ms"));
  EXPECT_EQ(V.Cell(0, 9), QStringLiteral("1 (33,3 %)"));
  EXPECT_EQ(V.Cell(0, 12), QStringLiteral("15 s"));
  EXPECT_EQ(V.Cell(0, 13), QStringLiteral("75,000 %"));
  T->Monitored = 9.0 / SecsPerDay;  // too short for an availability
  V.W->RedrawTargets();
  EXPECT_EQ(V.Cell(0, 13), QString());
}

TEST_F(TargetsTable, HeaderClicksSetArrowsAndClearSortRestoresOrder) {
  V.Add(QStringLiteral("b"), QStringLiteral("Zwei"));
  V.Add(QStringLiteral("a"), QStringLiteral("Eins"));
  V.W->RedrawTargets();
  // The arrow is part of the header text in the model, so it can be read here without looking at
  // the view.
  const auto Header = [&](int Column) {
    return V.W->FTargetsModel
        ->headerData(Column, Qt::Horizontal, Qt::DisplayRole)
        .toString();
  };
  EXPECT_EQ(Header(1), QStringLiteral("Bezeichnung"));

  V.W->TargetsHeaderClick(1);
  EXPECT_EQ(Header(1), QStringLiteral("Bezeichnung ▲"));
  EXPECT_EQ(V.Cell(0, 1), QStringLiteral("Eins"));
  V.W->TargetsHeaderClick(1);
  EXPECT_EQ(Header(1), QStringLiteral("Bezeichnung ▼"));
  EXPECT_EQ(V.Cell(0, 1), QStringLiteral("Zwei"));
  // The sort was descending; another column starts ascending again, and the old one loses its
  // arrow.
  V.W->TargetsHeaderClick(2);
  EXPECT_EQ(Header(1), QStringLiteral("Bezeichnung"));
  EXPECT_EQ(Header(2), QStringLiteral("Adresse ▲"));
  EXPECT_TRUE(V.W->FSortAsc);

  // The 15 columns are numbered 0 to 14, so 15 lies just outside and must leave the sort as it
  // was.
  V.W->TargetsHeaderClick(15);  // no such column
  EXPECT_EQ(V.W->FSortCol, 2);

  V.W->ClearSort();
  EXPECT_EQ(V.W->FSortCol, -1);
  EXPECT_EQ(Header(2), QStringLiteral("Adresse"));
  EXPECT_EQ(V.Cell(0, 1), QStringLiteral("Zwei"));  // order of adding
}

TEST_F(TargetsTable, SelectionFollowsTheTargetAcrossReSortSilently) {
  TTarget* C = V.Add(QStringLiteral("10.0.0.3"), QStringLiteral("C"));
  V.Add(QStringLiteral("10.0.0.1"), QStringLiteral("A"));
  V.Add(QStringLiteral("10.0.0.2"), QStringLiteral("B"));
  V.W->RedrawTargets();
  V.SelectRow(0);
  ASSERT_EQ(V.W->FView[V.SelectedRow()], C);

  int Changes = 0;
  int Unsuppressed = 0;
  // Connected after the first selection, so it counts only what the re-sort sets off. Changes that
  // arrive while FSuppressSel is off are counted apart.
  QObject::connect(V.Targets->selectionModel(),
                   &QItemSelectionModel::selectionChanged, [&] {
                     ++Changes;
                     if (!V.W->FSuppressSel) ++Unsuppressed;
                   });
  V.W->TargetsHeaderClick(1);
  // By name the order is A, B, C, so the selected target moves from row 0 to row 2.
  ASSERT_EQ(V.SelectedRow(), 2);
  EXPECT_EQ(V.W->FView[2], C);
  // Without at least one change, the zero expected below would prove nothing.
  EXPECT_GT(Changes, 0);
  EXPECT_EQ(Unsuppressed, 0);
  EXPECT_FALSE(V.W->FSuppressSel);

  // A removed selected target leaves the row where it was.
  V.W->FById.remove(C->Id);
  // This destroys the target C points to, so C->Id had to be read before. Until the redraw FView
  // still holds the dead pointer, which RedrawTargets must not read through when it restores the
  // selection.
  std::erase_if(V.W->FTargets, [&](const auto& T) { return T.get() == C; });
  V.W->RedrawTargets();
  EXPECT_EQ(V.W->FTargetsModel->rowCount(), 2);
  EXPECT_FALSE(V.W->FSuppressSel);
}

}  // namespace
