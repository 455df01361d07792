// Targets table: comparison routines, the model's cells, dots and tints,
// the sort proxy's order in every column, the header marks, and the window's
// table: columns, header clicks and the selection kept across a re-sort.
#include <QDateTime>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "EventsModel.h"
#include "QtPrinters.h"
#include "TargetsModel.h"
#include "TargetsSortProxy.h"
#include "TestSession.h"
#include "TestWindow.h"

namespace {

// Checks the targets table from the bottom up: the free comparison and formatting routines against
// tables of cases, then the model and its sort proxy, then the table in a real window. Targets are
// added through a session, and most of their fields are then written directly, so no check has to
// run over the network. Results are read back as cell texts, colours, header texts or the ids in
// shown order. A direct write tells no one, so the model must be refreshed, or the session made to
// report a change, before a new order can be expected.
TEST(TargetsTableRoutines, CompareMeasuredPutsMissingValuesLast) {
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
  // A negative value means "not measured" and goes after each measured one, zero included, while
  // two negatives are equal. The tolerance grows with the size of the numbers: 1e6 and 1e6 * (1 +
  // 1e-13) differ by 1e-7 and still count as equal, whereas around zero a difference of 1e-13 is
  // ignored but 1e-11 already decides.
  for (const auto& C : Cases)
    EXPECT_EQ(CompareMeasured(C.A, C.B), C.Expected) << C.A << " vs " << C.B;
  // Here negative numbers are ordinary values, so -2 comes before -1. CompareMeasured would call
  // the same pair equal.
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
  // The empty text goes last, so a plain string comparison, which puts it first, would fail the
  // first two cases. Letter case is ignored, and a text that is the start of another comes before
  // it.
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

  // IPv4, then IPv6 by number, then host names.
  struct {
    const char* A;
    const char* B;
    int Expected;
  } Families[] = {
      {"255.255.255.255", "::", -1},
      {"::1", "2001:db8::1", -1},
      {"2001:db8::9", "2001:db8::10", -1},
      {"2001:db8::ff", "2001:db8::1:0", -1},
      {"2001:db8::1", "2001:DB8:0::1", 0},
      {"fe80::1%eth0", "fe80::1%eth1", -1},
      {"ffff::1", "a.example", -1},
      {"0host", "2001:db8::1", 1},
  };
  // The kind of address decides before its value, so "0host" follows an IPv6 address although '0'
  // is less than '2' as text. Within IPv6 the groups are hexadecimal numbers: ::9 precedes ::10
  // (16), and ::ff (255) precedes ::1:0 (65536). Different spellings of one address are equal, and
  // the zone after '%' separates addresses that are otherwise the same.
  for (const auto& C : Families)
    EXPECT_EQ(CompareAddresses(QString::fromUtf8(C.A), QString::fromUtf8(C.B)),
              C.Expected)
        << C.A << " vs " << C.B;
}

// The precision depends on the size of the value: below 1 only "<1", then one decimal, then whole
// numbers, with a dash for a negative value. The branch is chosen before rounding, which is why
// 9.96 gives "10,0" and not "10".
TEST(TargetsTableRoutines, FormatRttNumberStateRankAndDotColours) {
  EXPECT_EQ(FormatRttNumber(-1), QStringLiteral("–"));
  EXPECT_EQ(FormatRttNumber(0.4), QStringLiteral("<1"));
  EXPECT_EQ(FormatRttNumber(2.24), QStringLiteral("2,2"));
  EXPECT_EQ(FormatRttNumber(9.96), QStringLiteral("10,0"));
  EXPECT_EQ(FormatRttNumber(12.6), QStringLiteral("13"));
  EXPECT_EQ(FormatRttNumber(1234.4), QStringLiteral("1234"));

  // Neighbours are compared with a strict "less than", so the ranks must all differ and an outage
  // comes first in an ascending sort. A new state needs a place in this list and a higher loop
  // limit.
  const TTargetState Ascending[] = {tsDown, tsLoss,   tsUnknown, tsSlow,
                                    tsUp,   tsPaused, tsStopped};
  for (int I = 1; I < 7; ++I)
    EXPECT_LT(StateSortRank(Ascending[I - 1]), StateSortRank(Ascending[I]));

  // Outage, warning and grey are the same in every skin; checking and
  // reachable take the skin's colours.
  for (const TAppSkin Skin : {skLight, skDark, skDarkOrange}) {
    const TSkinColors Colors = SkinColors(Skin);
    EXPECT_EQ(StateColor(tsDown, Colors), 0xFFE5484Du);
    EXPECT_EQ(StateColor(tsSlow, Colors), 0xFFE3A008u);
    EXPECT_EQ(StateColor(tsLoss, Colors), 0xFFE3A008u);
    EXPECT_EQ(StateColor(tsStopped, Colors), 0xFF8A8A8Au);
    EXPECT_EQ(StateColor(tsPaused, Colors), 0xFF8A8A8Au);
    EXPECT_EQ(StateColor(tsUnknown, Colors), Colors.Accent);
    EXPECT_EQ(StateColor(tsUp, Colors), Colors.StateUp);
  }
}

// The model and its sort proxy on a session of their own; the cells'
// durations are measured on the session's clock.
class TargetsModel : public ::testing::Test {
 protected:
  // The body runs after all members are built, so the proxy is given a finished model.
  TargetsModel() { Proxy.setSourceModel(&Model); }

  // Added through the session, as the user adds it.
  TTarget& Add(const QString& Address, const QString& Name = {},
               TCheckKind Kind = ckIcmp, uint16_t Port = 0) {
    // SyncRows brings the model's rows in line with the session before a test reads them. The
    // returned reference is kept by some tests while further targets are added, so they rely on a
    // target staying at its address in the session's list.
    const TMonitorSession::TAddOutcome Outcome =
        S->AddTargets({Address}, Name, Kind, Port, {});
    Model.SyncRows();
    return *S->StartingTargets().ById(Outcome.LastAddedId);
  }
  // Reads the model itself, not the proxy, so Row counts in the order of adding whatever sort is
  // active.
  QVariant Data(int Row, TTargetColumn Column, int Role) const {
    return Model.index(Row, Column).data(Role);
  }
  QString Cell(int Row, TTargetColumn Column) const {
    return Data(Row, Column, Qt::DisplayRole).toString();
  }
  // The ids from top to bottom as the proxy orders them.
  std::vector<int32_t> ShownIds() const {
    // A proxy row is only a position on screen. It must be mapped to the model's row before
    // TargetAt can name the target, otherwise the ids would come out in the order of adding and
    // hide any sorting error.
    std::vector<int32_t> Ids;
    for (int Row = 0; Row < Proxy.rowCount(); ++Row)
      Ids.push_back(
          Model.TargetAt(Proxy.mapToSource(Proxy.index(Row, 0)).row())->Id);
    return Ids;
  }
  QString ShownHeader(int Column) const {
    return Proxy.headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString();
  }

  // The order of these members matters: the session is opened from S, the model is built from the
  // session and the look, and destruction runs the other way, so the proxy goes before the model
  // and the model before its session.
  TTestSession S;
  TMonitorSession& Session = S.Open();
  TSkin Look;  // the light colours
  TTargetsModel Model{Session, Look};
  TTargetsSortProxy Proxy;
};

TEST_F(TargetsModel, CellTextsOfPausedStoppedAndOutage) {
  const TDateTime Now = S.Clock.Now();
  TTarget& Paused = Add(QStringLiteral("10.0.0.1"), QStringLiteral("Router"));
  Paused.State = tsPaused;
  // Times are counted in days, hence the division by SecsPerDay. The extra 0.2 s keeps a tiny
  // rounding error in the day fraction from falling below 65 s, which would put the expected "1
  // min 05 s" at risk.
  Paused.StateSince = Now - 65.2 / SecsPerDay;
  Paused.Sent = 3;
  Paused.Lost = 0;
  Paused.LastRtt = 4;
  Paused.RttCount = 3;
  Paused.RttSum = 12;
  Paused.RttMin = 0.4;
  Paused.RttMax = 12.6;
  // The number holds the first part of the address in its highest byte: 0x0A is 10, so this is
  // 10.0.0.1.
  Paused.IP = 0x0A000001;

  TTarget& Stopped = Add(QStringLiteral("host.example"));
  Stopped.State = tsStopped;
  Stopped.StateSince = Now - 1;
  Stopped.Sent = 2;
  Stopped.LastRtt = 3;
  Stopped.RttCount = 2;
  Stopped.RttMin = 2.24;
  Stopped.RttMax = 9.96;

  TTarget& Down = Add(QStringLiteral("10.0.0.3"));
  Down.State = tsDown;
  Down.Down = true;
  Down.DownSince =
      DateTimeFromQt(QDateTime(QDate(2026, 3, 17), QTime(14, 5, 9)));
  Down.LastInfo = QStringLiteral("Zeitüberschreitung");
  Down.Outages = 2;
  Down.DownTotal = 90.0 / SecsPerDay;

  ASSERT_EQ(Model.rowCount(), 3);
  // Plain counts are shown even when they are zero, while a figure that has nothing behind it
  // leaves its cell empty: the target in outage shows "0" sent but no loss, and the paused one "0"
  // outages but no downtime. The minimum and maximum stay visible for paused and stopped targets,
  // although their current response time does not.
  struct {
    int Row;
    TTargetColumn Column;
    QString Expected;
  } Cases[] = {
      {0, tcState, QStringLiteral("Pausiert")},
      {0, tcName, QStringLiteral("Router")},
      {0, tcIp, QStringLiteral("10.0.0.1")},
      {0, tcRtt, QString()},  // paused: no current response time
      {0, tcMinMax, QStringLiteral("<1 / 13 ms")},
      {0, tcSent, QStringLiteral("3")},
      {0, tcStateSince, QStringLiteral("1 min 05 s")},
      {0, tcOutages, QStringLiteral("0")},
      {0, tcDownTime, QString()},
      {1, tcState, QStringLiteral("Gestoppt")},
      {1, tcIp, QString()},  // not resolved
      {1, tcRtt, QString()},
      {1, tcMinMax, QStringLiteral("2,2 / 10,0 ms")},
      {1, tcStateSince, QString()},  // stopped: no "since"
      {2, tcState, QStringLiteral("AUSFALL")},
      {2, tcRtt, QString()},  // nothing sent
      {2, tcAvgRtt, QString()},
      {2, tcMinMax, QString()},
      {2, tcSent, QStringLiteral("0")},
      {2, tcLost, QString()},
      {2, tcOutages, QStringLiteral("2")},
      {2, tcDownTime, QStringLiteral("1 min 30 s")},
      {2, tcLastInfo,
       QStringLiteral("Zeitüberschreitung (seit 17.03. 14:05:09)")},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Cell(C.Row, C.Column), C.Expected)
        << "row " << C.Row << ", column " << C.Column;
}

TEST_F(TargetsModel, CellTextsOfTheDerivedFigures) {
  // The expected texts follow from these numbers: the average is 12.5 / 2 = 6.25, shown as "6,3";
  // the loss is 1 of 3, or 33,3 %; the availability is (60 - 15) / 60 = 75 %.
  TTarget& T = Add(QStringLiteral("10.0.0.7"), {}, ckTcp, 443);
  T.State = tsUp;
  T.Sent = 3;
  T.Lost = 1;
  T.RttSum = 12.5;
  T.RttCount = 2;
  T.RttMin = 5;
  T.RttMax = 7.5;
  T.LastRtt = 7.5;
  T.Monitored = 60.0 / SecsPerDay;
  T.DownTotal = 15.0 / SecsPerDay;
  T.Outages = 1;
  EXPECT_EQ(Cell(0, tcCheck), QStringLiteral("TCP 443"));
  EXPECT_EQ(Cell(0, tcRtt), QStringLiteral("7,5 ms"));
  EXPECT_EQ(Cell(0, tcAvgRtt), QStringLiteral("6,3 ms"));
  EXPECT_EQ(Cell(0, tcMinMax), QStringLiteral("5,0 / 7,5 ms"));
  EXPECT_EQ(Cell(0, tcLost), QStringLiteral("1 (33,3 %)"));
  EXPECT_EQ(Cell(0, tcDownTime), QStringLiteral("15 s"));
  EXPECT_EQ(Cell(0, tcAvailability), QStringLiteral("75,000 %"));
  // No refresh comes between this write and the next read, so the cell text has to be worked out
  // from the target at each call and not kept from an earlier one.
  T.Monitored = 9.0 / SecsPerDay;  // too short for an availability
  EXPECT_EQ(Cell(0, tcAvailability), QString());
  // Unlike the response time, which leaves its cell empty when there is none, this column shows a
  // dash.
  EXPECT_EQ(Cell(0, tcDnsTime), QString::fromUtf8("–"));  // no look-up
  T.LookUpMs = 2.5;
  EXPECT_EQ(Cell(0, tcDnsTime), QStringLiteral("2,5 ms"));
}

TEST_F(TargetsModel, TheStateDotAndTheOutageTint) {
  Add(QStringLiteral("10.0.0.1")).State = tsUp;
  Add(QStringLiteral("10.0.0.2")).State = tsDown;
  Add(QStringLiteral("10.0.0.3")).State = tsPaused;

  // The dot only before the state text, in the state's colour.
  EXPECT_EQ(Data(0, tcState, Qt::DecorationRole).value<QColor>(),
            ToQColor(Look.Colors().StateUp));
  EXPECT_EQ(Data(1, tcState, Qt::DecorationRole).value<QColor>(),
            ToQColor(0xFFE5484D));
  EXPECT_EQ(Data(2, tcState, Qt::DecorationRole).value<QColor>(),
            ToQColor(0xFF8A8A8A));
  EXPECT_FALSE(Data(0, tcName, Qt::DecorationRole).isValid());

  // The whole row of a target in outage is tinted, no other row.
  for (const TTargetColumn Column : {tcState, tcAddress, tcLastInfo}) {
    // The tint is the outage red with an alpha of 0x38, that is 56 of 255 or about 22 %, so the
    // colour has to be compared together with its alpha.
    EXPECT_EQ(Data(1, Column, Qt::BackgroundRole).value<QColor>(),
              QColor::fromRgba(0x38E5484D))
        << Column;
    EXPECT_FALSE(Data(0, Column, Qt::BackgroundRole).isValid()) << Column;
    EXPECT_FALSE(Data(2, Column, Qt::BackgroundRole).isValid()) << Column;
  }
}

// One sorting case: four targets (ids 1…4) get their sort key from Set; the
// expected ids from top to bottom in both directions. Each case holds a tie
// that the order of adding breaks whatever the direction.
struct TSortCase {
  TTargetColumn Column;
  // Which is an index from 0 to 3, whereas the expected lists hold ids from 1 to 4: index 0 sets
  // up the target with id 1.
  std::function<void(TTarget&, int Which)> Set;
  std::vector<int32_t> Ascending;
  // Not simply Ascending read backwards: tied targets keep their order. Response times of 5, none,
  // 2 and 5 give 3, 1, 4, 2 upwards and 2, 1, 4, 3 downwards, with 1 before 4 both times.
  std::vector<int32_t> Descending;
};

class TargetsSort : public TargetsModel {
 protected:
  void Check(const std::vector<TSortCase>& Cases) {
    // The same four targets serve all cases of one call, and the ids in the cases hold only if no
    // target was added before it.
    std::vector<TTarget*> T;
    for (int I = 0; I < 4; ++I)
      T.push_back(&Add(QStringLiteral("10.0.0.%1").arg(I + 1)));
    for (const TSortCase& C : Cases) {
      for (int I = 0; I < 4; ++I) C.Set(*T[I], I);
      // Set writes to the targets without the model's knowledge, so the change is announced before
      // the proxy sorts.
      Model.RefreshAll();
      Proxy.sort(C.Column, Qt::AscendingOrder);
      EXPECT_EQ(ShownIds(), C.Ascending) << "column " << C.Column;
      Proxy.sort(C.Column, Qt::DescendingOrder);
      EXPECT_EQ(ShownIds(), C.Descending) << "column " << C.Column << " desc";
      // Only the name and the last message are emptied after a case; the other fields carry their
      // values into the next ones. A case must therefore set everything its own column sorts by.
      for (TTarget* X : T) {
        X->Name.clear();
        X->LastInfo.clear();
      }
    }
  }
};

TEST_F(TargetsSort, EveryColumnWithTiesInTheOrderOfAdding) {
  const TTargetState States[] = {tsUp, tsDown, tsStopped, tsDown};
  const char* Names[] = {"b", "", "A", "a"};
  const char* Addresses[] = {"10.0.0.10", "10.0.0.9", "host", "10.0.0.9"};
  // Zero stands for an address not yet resolved. Such targets come first in ascending order,
  // unlike the response and look-up times, where a negative value goes last.
  const uint32_t Ips[] = {0x0A000002, 0, 0x0A000001, 0};
  const double LastRtts[] = {5, -1, 2, 5};
  const double Maxima[] = {3, -1, 12, -1};
  const int64_t Sent[] = {10, 0, 5, 10};
  // The column is sorted by duration, not by the moment of the change: the latest start, 100.9 of
  // target 3, is the shortest duration and therefore comes first in ascending order.
  const double Since[] = {100.5, 100.1, 100.9, 100.5};
  const int32_t Outages[] = {2, 0, 1, 0};
  const double DownTotals[] = {0.5, 0, 0.25, 0};
  const char* Infos[] = {"Zeit", "", "antwort", ""};
  const double LookUps[] = {12, -1, 3, 12};
  Check({
      {tcState,
       [&](TTarget& T, int I) { T.State = States[I]; },
       {2, 4, 1, 3},
       {3, 1, 2, 4}},
      {tcName,
       [&](TTarget& T, int I) { T.Name = QString::fromUtf8(Names[I]); },
       {3, 4, 1, 2},
       {2, 1, 3, 4}},
      // IPv4 addresses by number, before host names.
      {tcAddress,
       [&](TTarget& T, int I) { T.Address = Addresses[I]; },
       {2, 4, 1, 3},
       {3, 1, 2, 4}},
      {tcIp,
       [&](TTarget& T, int I) { T.IP = Ips[I]; },
       {2, 4, 3, 1},
       {1, 3, 2, 4}},
      {tcRtt,
       [&](TTarget& T, int I) { T.LastRtt = LastRtts[I]; },
       {3, 1, 4, 2},
       {2, 1, 4, 3}},
      {tcMinMax,
       [&](TTarget& T, int I) { T.RttMax = Maxima[I]; },
       {1, 3, 2, 4},
       {2, 4, 3, 1}},
      {tcSent,
       [&](TTarget& T, int I) { T.Sent = Sent[I]; },
       {2, 3, 1, 4},
       {1, 4, 3, 2}},
      {tcStateSince,
       [&](TTarget& T, int I) { T.StateSince = Since[I]; },
       {3, 1, 4, 2},
       {2, 1, 4, 3}},
      {tcOutages,
       [&](TTarget& T, int I) { T.Outages = Outages[I]; },
       {2, 4, 3, 1},
       {1, 3, 2, 4}},
      {tcDownTime,
       [&](TTarget& T, int I) { T.DownTotal = DownTotals[I]; },
       {2, 4, 3, 1},
       {1, 3, 2, 4}},
      {tcLastInfo,
       [&](TTarget& T, int I) { T.LastInfo = Infos[I]; },
       {3, 1, 2, 4},
       {2, 4, 1, 3}},
      {tcDnsTime,
       [&](TTarget& T, int I) { T.LookUpMs = LookUps[I]; },
       {3, 1, 4, 2},
       {2, 1, 4, 3}},
  });
}

// Both columns of addresses: IPv4 by number, IPv6 by number, host names;
// the address in use shows either family.
TEST_F(TargetsSort, AddressesOfBothFamilies) {
  const char* Addresses[] = {"2001:db8::a", "zeta", "10.0.0.9", "2001:db8::a"};
  // The second entry keeps its default value and plays the host without an address in use: it must
  // sort before the IPv4 address in ascending order and show an empty cell.
  TIpAddress InUse[4];
  TryParseIpLiteral("2001:db8::2", InUse[0]);
  TryParseIpLiteral("192.0.2.1", InUse[2]);
  TryParseIpLiteral("2001:db8::2", InUse[3]);
  Check({
      {tcAddress,
       [&](TTarget& T, int I) { T.Address = Addresses[I]; },
       {3, 1, 4, 2},
       {2, 1, 4, 3}},
      {tcIp,
       [&](TTarget& T, int I) {
         T.IpAddress = InUse[I];
         T.IP = InUse[I].V4();
       },
       {2, 3, 1, 4},
       {1, 4, 3, 2}},
  });
  EXPECT_EQ(Cell(0, tcIp), "2001:db8::2");
  EXPECT_EQ(Cell(1, tcIp), "");
  EXPECT_EQ(Cell(2, tcIp), "192.0.2.1");
}

TEST_F(TargetsSort, TheDerivedFigures) {
  // Targets 2 and 4 have only zeros, so each quotient would have a zero divisor. Without an
  // average or an availability they go last in ascending order, but with nothing sent their loss
  // counts as 0 % and goes first.
  const TCheckKind Kinds[] = {ckTcp, ckIcmp, ckTcp, ckIcmp};
  const uint16_t Ports[] = {80, 0, 443, 0};
  const double Sums[] = {10, 0, 4, 0};
  const int64_t Counts[] = {2, 0, 2, 0};
  const int64_t Sent[] = {10, 0, 4, 0};
  const int64_t Lost[] = {5, 0, 1, 0};
  const double Monitored[] = {1, 0, 1, 0};
  const double DownTotals[] = {0.5, 0, 0.25, 0};
  Check({
      // "ICMP" < "TCP 443" < "TCP 80" as texts.
      {tcCheck,
       [&](TTarget& T, int I) {
         T.Kind = Kinds[I];
         T.Port = Ports[I];
       },
       {2, 4, 3, 1},
       {1, 3, 2, 4}},
      {tcAvgRtt,  // averages 5, none, 2, none
       [&](TTarget& T, int I) {
         T.RttSum = Sums[I];
         T.RttCount = Counts[I];
       },
       {3, 1, 2, 4},
       {2, 4, 1, 3}},
      {tcLost,  // 50 %, 0 %, 25 %, 0 %
       [&](TTarget& T, int I) {
         T.Sent = Sent[I];
         T.Lost = Lost[I];
       },
       {2, 4, 3, 1},
       {1, 3, 2, 4}},
      {tcAvailability,  // 0.5, none, 0.75, none
       [&](TTarget& T, int I) {
         T.Monitored = Monitored[I];
         T.DownTotal = DownTotals[I];
       },
       {1, 3, 2, 4},
       {2, 4, 3, 1}},
  });
}

TEST_F(TargetsSort, ARefreshReSortsAndUnsortedIsTheOrderOfAdding) {
  TTarget& First = Add(QStringLiteral("10.0.0.1"));
  Add(QStringLiteral("10.0.0.2"));
  First.Sent = 5;
  Proxy.sort(tcSent, Qt::AscendingOrder);
  EXPECT_EQ(ShownIds(), (std::vector<int32_t>{2, 1}));
  // Both targets now have 0 sent, so the tie puts the one added first back on top.
  First.Sent = 0;
  Model.RefreshTarget(First.Id);  // the sort follows the changed cells
  EXPECT_EQ(ShownIds(), (std::vector<int32_t>{1, 2}));
  First.Sent = 9;
  Model.RefreshAll();
  EXPECT_EQ(ShownIds(), (std::vector<int32_t>{2, 1}));
  // Column -1 switches sorting off, although the last values would still give 2, 1.
  Proxy.sort(-1);
  EXPECT_EQ(ShownIds(), (std::vector<int32_t>{1, 2}));
}

// The arrow belongs to the view's sort state, so the proxy appends it and the model's own header
// text stays plain. Only the sorted column carries it, and sorting by -1 removes it.
TEST_F(TargetsModel, OnlyTheProxysHeaderCarriesTheMark) {
  const auto ModelHeader = [&](int Column) {
    return Model.headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString();
  };
  EXPECT_EQ(ShownHeader(tcName), QStringLiteral("Bezeichnung"));
  Proxy.sort(tcName, Qt::AscendingOrder);
  EXPECT_EQ(ShownHeader(tcName), QStringLiteral("Bezeichnung ▲"));
  EXPECT_EQ(ModelHeader(tcName), QStringLiteral("Bezeichnung"));
  Proxy.sort(tcName, Qt::DescendingOrder);
  EXPECT_EQ(ShownHeader(tcName), QStringLiteral("Bezeichnung ▼"));
  EXPECT_EQ(ShownHeader(tcAddress), QStringLiteral("Adresse"));
  Proxy.sort(-1);
  EXPECT_EQ(ShownHeader(tcName), QStringLiteral("Bezeichnung"));
}

// --- The window's tables ----------------------------------------------------

class TargetsTable : public ::testing::Test {
 protected:
  TTarget& Add(const QString& Address, const QString& Name = {}) {
    return *W.Session().StartingTargets().ById(
        W.Session().AddTargets({Address}, Name, ckIcmp, 0, {}).LastAddedId);
  }
  QTableView* Grid() const { return W.Ui().sgTargets; }
  // The cell as the table shows it (sorted).
  QString Shown(int Row, TTargetColumn Column) const {
    // The view's model is the sorted one, so Row is the position on screen. Tests that need the
    // order of adding go through the session's list instead.
    return Grid()->model()->index(Row, Column).data().toString();
  }
  QString Header(int Column) const {
    return Grid()
        ->model()
        ->headerData(Column, Qt::Horizontal, Qt::DisplayRole)
        .toString();
  }
  int SelectedRow() const {
    const QModelIndexList Rows = Grid()->selectionModel()->selectedRows();
    return Rows.isEmpty() ? -1 : Rows.first().row();
  }

  TSessionWindow W;
};

TEST_F(TargetsTable, SetupGivesHeadersWidthsAndNoRows) {
  ASSERT_EQ(Grid()->model()->columnCount(), TargetColumnCount);
  for (int C = 0; C < TargetColumnCount; ++C)  // the first 15 shown
    EXPECT_EQ(Grid()->isColumnHidden(C), C >= 15) << C;
  ASSERT_EQ(W.Ui().sgEvents->model()->columnCount(), 6);
  EXPECT_EQ(Header(tcAvailability), QStringLiteral("Verfügbarkeit"));
  EXPECT_EQ(W.Ui().sgEvents->model()->headerData(ecDetails, Qt::Horizontal),
            QStringLiteral("Details"));
  EXPECT_EQ(Grid()->horizontalHeader()->sectionSize(tcState), 125);
  EXPECT_EQ(Grid()->horizontalHeader()->sectionSize(tcLastInfo), 240);
  // The look-up time is there, hidden until shown.
  EXPECT_EQ(Header(tcDnsTime), QStringLiteral("DNS-Zeit"));
  // Together with the literal 15 above, this ties the constant to the number of columns shown at
  // the start; changing one without the other fails here.
  for (int C = 0; C < TargetColumnCount; ++C)
    EXPECT_EQ(Grid()->isColumnHidden(C), C >= DefaultTargetColumnCount) << C;
  EXPECT_EQ(W.Ui().sgEvents->horizontalHeader()->sectionSize(ecDetails), 520);
  EXPECT_EQ(Grid()->model()->rowCount(), 0);
  EXPECT_EQ(W.Ui().sgEvents->model()->rowCount(), 0);
}

TEST_F(TargetsTable, HeaderClicksSetMarksAndClearSortRestoresOrder) {
  Add(QStringLiteral("b"), QStringLiteral("Zwei"));
  Add(QStringLiteral("a"), QStringLiteral("Eins"));
  ASSERT_EQ(Grid()->model()->rowCount(), 2);  // the rows follow the session
  EXPECT_EQ(Header(tcName), QStringLiteral("Bezeichnung"));

  // The names are added against their alphabetical order, so an ascending sort is visible. A
  // second click on the same column turns the direction round, and a click on another column
  // starts ascending again.
  ClickHeader(*W, tcName);
  EXPECT_EQ(Header(tcName), QStringLiteral("Bezeichnung ▲"));
  EXPECT_EQ(Shown(0, tcName), QStringLiteral("Eins"));
  ClickHeader(*W, tcName);
  EXPECT_EQ(Header(tcName), QStringLiteral("Bezeichnung ▼"));
  EXPECT_EQ(Shown(0, tcName), QStringLiteral("Zwei"));
  ClickHeader(*W, tcAddress);
  EXPECT_EQ(Header(tcName), QStringLiteral("Bezeichnung"));
  EXPECT_EQ(Header(tcAddress), QStringLiteral("Adresse ▲"));

  // One past the last valid index: the click must leave both the sort and its mark alone.
  ClickHeader(*W, TargetColumnCount);  // no such column
  EXPECT_EQ(Header(tcAddress), QStringLiteral("Adresse ▲"));

  Trigger(*W, "actClearSort");
  EXPECT_EQ(Header(tcAddress), QStringLiteral("Adresse"));
  EXPECT_EQ(Shown(0, tcName), QStringLiteral("Zwei"));  // order of adding
}

TEST_F(TargetsTable, SelectionFollowsTheTargetAcrossReSortSilently) {
  TTarget& C = Add(QStringLiteral("10.0.0.3"), QStringLiteral("C"));
  Add(QStringLiteral("10.0.0.1"), QStringLiteral("A"));
  Add(QStringLiteral("10.0.0.2"), QStringLiteral("B"));
  SelectTarget(*W, &C);
  ASSERT_EQ(SelectedRow(), 0);
  ASSERT_EQ(W->TargetsPanel().Selected(), &C);
  // What the user typed meanwhile stays in the edit.
  W.Ui().edAddress->setText(QStringLiteral("10.0.0.99"));

  // The selection moves with its row; whatever the selection model says
  // meanwhile, the window must not take it for the user's choice (which
  // would copy the target into the edits).
  ClickHeader(*W, tcName);
  // Sorted by name the rows are A, B, C, so the selected target has moved from row 0 to row 2.
  ASSERT_EQ(SelectedRow(), 2);
  EXPECT_EQ(W->TargetsPanel().Selected(), &C);
  EXPECT_EQ(W.Ui().edAddress->text(), QStringLiteral("10.0.0.99"));

  // A changed cell that moves the target is a re-sort too.
  W.Session().StartingTargets().At(1).Name = QStringLiteral("D");
  // The new name alone moves nothing, as it was written directly; the pause makes the session
  // report the target. The order becomes B, C, D, which puts C in row 1.
  W.Session().TogglePause(W.Session().Targets().At(1).Id);  // TargetChanged
  ASSERT_EQ(SelectedRow(), 1);
  EXPECT_EQ(W->TargetsPanel().Selected(), &C);
  EXPECT_EQ(W.Ui().edAddress->text(), QStringLiteral("10.0.0.99"));

  // Removing the selected target leaves the selection on its row, now the
  // next target's, without copying that one into the edits.
  W.Session().RemoveTarget(C.Id);
  // C must not be used from here on, since its target is gone. The rows left are B and D, so row 1
  // is D, which is now the first target in the session's order of adding.
  EXPECT_EQ(Grid()->model()->rowCount(), 2);
  EXPECT_EQ(SelectedRow(), 1);
  EXPECT_EQ(W->TargetsPanel().Selected(), &W.Session().Targets().At(0));
  EXPECT_EQ(W->TargetsPanel().Selected()->Name, QStringLiteral("D"));
  EXPECT_EQ(W.Ui().edAddress->text(), QStringLiteral("10.0.0.99"));
}

TEST_F(TargetsTable, TheDotSitsSevenPixelsIntoTheCellOverTintAndSelection) {
  Add(QStringLiteral("10.0.0.1")).State = tsUp;
  Add(QStringLiteral("10.0.0.2")).State = tsDown;  // tinted row
  SelectTarget(*W, &W.Session().Targets().At(0));  // highlighted row
  W->resize(1180, 760);
  SkinAction(*W, W->Skin().Kind())->trigger();  // every cell drawn anew
  // visualRect gives coordinates within the viewport, so the viewport is grabbed and not the whole
  // table, whose headers would shift each cell.
  const QImage Image = Grid()->viewport()->grab().toImage();
  for (int Row = 0; Row < 2; ++Row) {
    SCOPED_TRACE(Row);
    const QRect Cell = Grid()->visualRect(Grid()->model()->index(Row, tcState));
    // The expected colour comes from the model, so the test checks where the dot is painted and
    // that neither tint nor highlight mixes into it.
    const QColor Dot = Grid()
                           ->model()
                           ->index(Row, tcState)
                           .data(Qt::DecorationRole)
                           .value<QColor>();
    const int Middle = Cell.top() + Cell.height() / 2;
    // Ten pixels from 7 to 17, in the state's own colour.
    for (const int X : {9, 12, 15})
      EXPECT_EQ(Image.pixelColor(Cell.left() + X, Middle), Dot) << X;
    // Two pixels outside the dot on either side, as 9 and 15 lie two pixels inside it, which keeps
    // the samples away from the softened edge.
    for (const int X : {5, 19})
      EXPECT_NE(Image.pixelColor(Cell.left() + X, Middle), Dot) << X;
  }
}

}  // namespace
