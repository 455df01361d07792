/*
 * Serves the targets of a session as table rows and tells the views which cells to repaint.
 * SyncRows matches the rows to the target list; the refresh methods then replace the snapshot
 * (TShown) stored with each row. RefreshTarget and ApplyChanges pass through RowsChanged, which
 * compares old and new snapshots and signals blocks of changed cells, while RefreshAll signals the
 * whole table. Cell texts come from the live target, marks and address rows from the snapshot. The
 * rows hold plain pointers, so SyncRows has to run after targets were removed and before a refresh
 * or a read.
 */
#include "TargetsModel.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>

#include "AlertRules.h"
#include "Clock.h"
#include "LinkQuality.h"
#include "MonitorSession.h"
#include "uPingTools.h"

namespace {

// Indexed by TTargetColumn, so the order must follow the enum. Too many entries do not compile,
// but too few leave the last columns with a width of 0.
constexpr std::array<int, TargetColumnCount> TargetColumnWidths{
    125, 160, 150, 110, 90, 95, 105, 105, 75,  100, 95,
    65,  95,  95,  240, 95, 95, 100, 55,  140, 110, 85};

// Alpha 0x38 is 56 of 255, about 22 % opaque: the delegate fills the finished cell with this
// colour, and the text has to show through.
constexpr uint32_t OutageTint = 0x38E5484D;

// The mark of a reference target before its name: a ring round a dot.
QIcon PaintReferenceMark(uint32_t Argb) {
  QPixmap Pixmap(12, 12);
  Pixmap.fill(Qt::transparent);
  QPainter Painter(&Pixmap);
  Painter.setRenderHint(QPainter::Antialiasing, true);
  const QColor Color = QColor::fromRgba(Argb);
  Painter.setPen(QPen(Color, 1.6));
  Painter.setBrush(Qt::NoBrush);
  // Ring and dot share the centre (6, 6): the ring spans 1 to 11, the dot 4 to 8. The margin of
  // one pixel takes the outer half of the 1.6 wide pen.
  Painter.drawEllipse(QRectF(1, 1, 10, 10));
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Color);
  Painter.drawEllipse(QRectF(4, 4, 4, 4));
  // The painter must let go of the pixmap before the icon takes its copy.
  Painter.end();
  return QIcon(Pixmap);
}

QIcon ReferenceMark(uint32_t Argb) {
  // Kept for the whole run, since data() asks for the mark on each read of the decoration. The map
  // has no lock, so this belongs on the GUI thread, which QPixmap needs as well.
  static QHash<uint32_t, QIcon> Marks;  // one per skin accent
  auto It = Marks.find(Argb);
  if (It == Marks.end()) It = Marks.insert(Argb, PaintReferenceMark(Argb));
  return *It;
}

// Ordinal comparison with the ASCII letters folded to upper case; other
// characters compare by their code unit.
int CompareTextsAsciiFolded(const QString& A, const QString& B) {
  // The common length decides first, then the shorter text comes first: "ab" sorts before "ABC",
  // while "ab" and "AB" are equal. Folding to upper case puts an underscore (0x5F) after the ASCII
  // letters.
  const qsizetype N = std::min(A.size(), B.size());
  for (qsizetype I = 0; I < N; ++I) {
    char16_t X = A[I].unicode();
    char16_t Y = B[I].unicode();
    if (X >= u'a' && X <= u'z') X -= 32;
    if (Y >= u'a' && Y <= u'z') Y -= 32;
    if (X != Y) return X < Y ? -1 : 1;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

QVariant MarksTip(int Marks) {
  if (Marks == 0) return {};
  return TargetMarksText(Marks);
}

// Group 0 holds the ordinary values of a column; a higher group sorts behind them whatever its
// number or text.
TSortKey NumberKey(double Value) { return {0, Value, {}}; }
TSortKey TextKey(const QString& Text) { return {0, 0, Text}; }
// A value not measured yet sorts after every measured one.
TSortKey MeasuredKey(double Value) {
  return Value < 0 ? TSortKey{1, 0, {}} : NumberKey(Value);
}
TSortKey TextEmptyLastKey(const QString& Text) {
  return Text.isEmpty() ? TSortKey{1, 0, {}} : TextKey(Text);
}
// IPv6 after IPv4: the 128 bits as 32 hexadecimal digits, which compare
// as the number does, then the zone.
TSortKey IPv6Key(const TIpAddress::TBytes& Bytes, const QString& Zone) {
  const QByteArray Hex = QByteArray(reinterpret_cast<const char*>(Bytes.data()),
                                    qsizetype(Bytes.size()))
                             .toHex();
  // The digits always fill 32 places, so the zone decides only between equal addresses. It
  // compares as text: zone 10 comes before zone 2.
  return {1, 0, QString::fromLatin1(Hex) + QLatin1Char('%') + Zone};
}
// IPv4 numerically, then IPv6 numerically, then host names.
TSortKey AddressKey(const QString& Address) {
  uint32_t IP = 0;
  if (TryParseIPv4(Address, IP)) return NumberKey(IP);
  TIpv6Literal Literal;
  if (TryParseIPv6(Address, Literal))
    return IPv6Key(Literal.Bytes, Literal.Zone);
  return {2, 0, Address};
}
// The address in use: none first, then IPv4, then IPv6.
TSortKey InUseKey(const TTarget& T) {
  const TIpAddress InUse = T.AddressInUse();
  if (!InUse.IsV6()) return NumberKey(InUse.V4());
  return IPv6Key(InUse.V6Bytes(), QString::number(InUse.ScopeId()));
}

}  // namespace

bool operator<(const TSortKey& A, const TSortKey& B) {
  // A key leaves the part it does not use at zero or empty, so that part compares equal and the
  // next one decides.
  if (A.Group != B.Group) return A.Group < B.Group;
  if (const int R = CompareReal(A.Number, B.Number); R != 0) return R < 0;
  return CompareTextsAsciiFolded(A.Text, B.Text) < 0;
}

int TargetColumnWidth(TTargetColumn Column) {
  return TargetColumnWidths[Column];
}

// --- Comparison and formatting routines ------------------------------------

int CompareReal(double A, double B) {
  // Relative to the smaller magnitude, but at least 1e-12. 0.1 + 0.2 equals 0.3 here, while near
  // 4e9, the top of the IPv4 numbers, the tolerance is about 0.004 and neighbouring addresses
  // still differ.
  const double Tolerance =
      std::max(std::min(std::abs(A), std::abs(B)) * 1e-12, 1e-12);
  if (std::abs(A - B) <= Tolerance) return 0;
  return A < B ? -1 : 1;
}

int CompareMeasured(double A, double B) {
  // Negative stands for not measured and goes last: 0 against -1 gives -1, so the measured zero
  // comes first.
  if (A < 0 && B >= 0) return 1;
  if (B < 0 && A >= 0) return -1;
  return CompareReal(A, B);
}

int CompareTextsEmptyLast(const QString& A, const QString& B) {
  if (A.isEmpty() && !B.isEmpty()) return 1;
  if (B.isEmpty() && !A.isEmpty()) return -1;
  return CompareTextsAsciiFolded(A, B);
}

int CompareAddresses(const QString& A, const QString& B) {
  // Built on the keys the address column sorts by, so both orders agree. Host names that differ
  // only in ASCII case give 0.
  const TSortKey KeyA = AddressKey(A);
  const TSortKey KeyB = AddressKey(B);
  if (KeyA < KeyB) return -1;
  return KeyB < KeyA ? 1 : 0;
}

uint32_t StateColor(TTargetState State, const TSkinColors& Colors) {
  switch (State) {
    case tsUnknown:
      return Colors.Accent;
    case tsUp:
      return Colors.StateUp;
    case tsLoss:
    case tsSlow:
      return 0xFFE3A008;
    case tsDown:
      return 0xFFE5484D;
    case tsPaused:
    case tsStopped:
      return 0xFF8A8A8A;
  }
  // Reached only by a value outside the cases above. With no default label, the compiler can warn
  // when a new state is not handled.
  return 0xFF8A8A8A;
}

TSortKey TargetSortKey(TTargetColumn Column, const TTarget& T) {
  switch (Column) {
    case tcState:
      return NumberKey(StateSortRank(T.State));
    case tcName:
      return TextEmptyLastKey(T.Name);
    case tcAddress:
      return AddressKey(T.Address);
    case tcIp:
      return InUseKey(T);
    case tcCheck:
      return TextKey(T.CheckText());
    case tcRtt:
      return MeasuredKey(T.LastRtt);
    case tcAvgRtt:
      return MeasuredKey(T.AvgRtt());
    case tcMinMax:
      // The cell stands for two figures; the maximum alone decides the order.
      return MeasuredKey(T.RttMax);
    case tcSent:
      return NumberKey(double(T.Sent));
    case tcLost:
      return NumberKey(T.LossPercent());
    case tcStateSince:
      // The most recent change of state first when ascending.
      return NumberKey(-T.StateSince);
    case tcOutages:
      return NumberKey(T.Outages);
    case tcDownTime:
      return NumberKey(T.DownTimeTotal());
    case tcAvailability:
      return MeasuredKey(T.Availability());
    case tcLastInfo:
      return TextEmptyLastKey(T.LastInfo);
    case tcDnsTime:
      return MeasuredKey(T.LookUpMs);
    case tcJitter:
      return MeasuredKey(T.Quality.Jitter());
    case tcP95:
      return MeasuredKey(RttPercentiles(T).P95);
    case tcRecentLoss:
      return MeasuredKey(T.Quality.RecentLossPercent());
    case tcMos:
      return MeasuredKey(T.Quality.Mos(T.AvgRtt()));
    // These two columns need the alert rules and are answered by the overload below. Asked for
    // here, they get the default key, which is equal for all rows.
    case tcGroup:
    case tcAvailabilityNoMaintenance:
    case TargetColumnCount:
      break;
  }
  return {};
}

TSortKey TargetSortKey(TTargetColumn Column, const TTarget& T,
                       const TAlertRules& Rules) {
  switch (Column) {
    case tcGroup:
      return TextEmptyLastKey(Rules.Of(T.Id).Group);
    case tcAvailabilityNoMaintenance:
      return MeasuredKey(Rules.AvailabilityWithoutMaintenance(T));
    default:
      return TargetSortKey(Column, T);
  }
}

QString TargetMarksText(int Marks) {
  QStringList Texts;
  if (Marks & tmMaintenance) Texts.append(QStringLiteral("In Wartung"));
  if (Marks & tmUnstable) Texts.append(QStringLiteral("Unstabil"));
  return Texts.join(QStringLiteral(", "));
}

// --- Model
// ---------------------------------------------------------------------

TTargetsModel::TTargetsModel(const TMonitorSession& Session, const TSkin& Look,
                             QObject* Parent)
    : QAbstractTableModel(Parent), FSession(Session), FLook(Look) {}

void TTargetsModel::SyncRows() {
  const TTargetList& Targets = FSession.Targets();
  // Backwards, so that a removal does not shift the rows still to be checked. Comparing the stored
  // pointer does not read through it, so it may dangle here.
  for (int Row = int(FRows.size()) - 1; Row >= 0; --Row) {
    // A row's target may be freed already: it is looked up by its id.
    if (Targets.ById(FRows[Row].Id) == FRows[Row].Target) continue;
    beginRemoveRows(QModelIndex(), Row, Row);
    FRows.removeAt(Row);
    endRemoveRows();
  }
  // The survivors keep their order; new targets are at the end of the list.
  const int First = int(FRows.size());
  // Relies on the list keeping its order and appending: with 3 rows left and 5 targets, rows 3 and
  // 4 are inserted.
  if (Targets.Count() > First) {
    beginInsertRows(QModelIndex(), First, Targets.Count() - 1);
    for (int I = First; I < Targets.Count(); ++I)
      FRows.append({&Targets.At(I), Targets.At(I).Id, ShownOf(Targets.At(I))});
    endInsertRows();
  }
  // Last, because removals shift the rows behind them; during the signals above the map still
  // holds the old row numbers.
  IndexRows();
}

void TTargetsModel::IndexRows() {
  FRowOfId.clear();
  FRowOfId.reserve(FRows.size());
  for (int Row = 0; Row < FRows.size(); ++Row)
    FRowOfId.insert(FRows[Row].Id, Row);
}

void TTargetsModel::RefreshAll() {
  for (TRow& Row : FRows) Row.Shown = ShownOf(*Row.Target);
  // Without rows there is no valid index to signal, yet RefreshDone is still sent.
  if (!FRows.isEmpty())
    Q_EMIT dataChanged(index(0, 0),
                       index(int(FRows.size()) - 1, TargetColumnCount - 1));
  Q_EMIT RefreshDone();
}

void TTargetsModel::RefreshTarget(int32_t Id) {
  // All columns, because name, address, check and reference mark are not in the snapshot:
  // ChangedColumns alone would miss an edit of them.
  RowsChanged({FRowOfId.value(Id, -1)}, true);
}

void TTargetsModel::ApplyChanges(const TTargetChanges& Changes) {
  if (Changes.All) {
    RefreshAll();
    return;
  }
  QList<int> Rows;
  Rows.reserve(Changes.Ids.size());
  for (const int32_t Id : Changes.Ids) Rows.append(FRowOfId.value(Id, -1));
  RowsChanged(std::move(Rows), false);
}

TTargetsModel::TShown TTargetsModel::ShownOf(const TTarget& T) const {
  const TAlertRules& Rules = FSession.AlertRules();
  const int Marks = (Rules.InMaintenance(T.Id) ? tmMaintenance : 0) |
                    (Rules.IsUnstable(T.Id) ? tmUnstable : 0);
  // Filled by position, so the order must match the fields of TShown; two swapped numbers would
  // still compile.
  return {T.State,
          T.Down,
          T.StateSince,
          T.DownSince,
          T.Sent,
          T.Lost,
          T.Outages,
          T.LastRtt,
          T.AvgRtt(),
          T.RttMin,
          T.RttMax,
          T.DownTimeTotal(),
          T.Availability(),
          T.AddressInUse(),
          T.LastInfo,
          T.LookUpMs,
          Rules.AvailabilityWithoutMaintenance(T),
          Rules.Of(T.Id).Group,
          Marks,
          AddressRowsOf(T)};
}

QList<TAddressRow> TTargetsModel::AddressRowsOf(const TTarget& T) const {
  if (!T.EveryAddress) return {};
  const TNameStatus* Status = FSession.Names().Status(T.Id);
  // A single address gets no row below its target; the list is passed on from two addresses
  // upwards.
  if (!Status || Status->Rows.size() < 2) return {};
  return Status->Rows;
}

bool TTargetsModel::SameAddressRows(const QList<TAddressRow>& A,
                                    const QList<TAddressRow>& B) {
  // Lists of different length are unequal, and so are the same addresses in another order.
  return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                    [](const TAddressRow& X, const TAddressRow& Y) {
                      return X.Address == Y.Address && X.State == Y.State &&
                             X.LastRtt == Y.LastRtt && X.LastInfo == Y.LastInfo;
                    });
}

uint32_t TTargetsModel::ChangedColumns(const TShown& B, const TShown& N) {
  // One bit per column: 22 columns give 0x3FFFFF. The mask has 32 bits, so TargetColumnCount must
  // stay below 32.
  constexpr uint32_t AllColumns = (1u << TargetColumnCount) - 1;
  // The dot and the outage tint of the whole row go with the state, the
  // marks with it.
  // The address rows below the row go with it.
  if (B.State != N.State || B.Down != N.Down || B.Marks != N.Marks ||
      !SameAddressRows(B.Addresses, N.Addresses))
    return AllColumns;
  // The link-quality figures move with every check; they are worked out
  // for the cells drawn only.
  const bool Checked = B.Sent != N.Sent;
  const auto Bit = [](TTargetColumn Column, bool Differs) {
    return Differs ? 1u << Column : 0u;
  };
  // Some cells depend on several fields. With 2 checks lost, going from 100 to 101 sent moves the
  // loss from 2 % to 1.98 %, so tcLost follows Sent once something is lost.
  return Bit(tcIp, !(B.InUse == N.InUse)) |
         Bit(tcRtt, B.Sent != N.Sent || B.LastRtt != N.LastRtt) |
         Bit(tcAvgRtt, B.AvgRtt != N.AvgRtt) |
         Bit(tcMinMax, B.RttMin != N.RttMin || B.RttMax != N.RttMax) |
         Bit(tcSent, B.Sent != N.Sent) |
         Bit(tcLost, B.Lost != N.Lost || (N.Lost > 0 && B.Sent != N.Sent)) |
         Bit(tcStateSince, B.StateSince != N.StateSince) |
         Bit(tcOutages, B.Outages != N.Outages) |
         Bit(tcDownTime, B.DownTime != N.DownTime || B.Outages != N.Outages) |
         Bit(tcAvailability, B.Availability != N.Availability) |
         Bit(tcLastInfo,
             B.LastInfo != N.LastInfo || B.DownSince != N.DownSince) |
         Bit(tcDnsTime, B.LookUpMs != N.LookUpMs) | Bit(tcJitter, Checked) |
         Bit(tcP95, Checked) | Bit(tcRecentLoss, Checked) |
         Bit(tcMos, Checked) | Bit(tcGroup, B.Group != N.Group) |
         Bit(tcAvailabilityNoMaintenance,
             B.AvailabilityNoMaintenance != N.AvailabilityNoMaintenance);
}

void TTargetsModel::RowsChanged(QList<int> Rows, bool AllColumns) {
  // The search for blocks below needs ascending rows without duplicates, as it extends a block
  // only while the next row is exactly one higher.
  std::sort(Rows.begin(), Rows.end());
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
  Rows.removeAll(-1);  // targets without a row (not yet synced)
  // The columns that changed in any of the rows: a view repaints only
  // what it is told, and with 2000 answering targets most cells stay.
  uint32_t Columns = AllColumns ? (1u << TargetColumnCount) - 1 : 0;
  // The snapshots are replaced before the first signal, so a view that reads marks or address rows
  // in response gets the new ones.
  for (const int Row : Rows) {
    TShown Now = ShownOf(*FRows[Row].Target);
    Columns |= ChangedColumns(FRows[Row].Shown, Now);
    FRows[Row].Shown = std::move(Now);
  }
  // One signal per block of adjoining rows and columns: rows 2, 3, 4 and 7 with columns 0, 5 and 6
  // give four, for rows 2 to 4 and row 7, each with column 0 and columns 5 to 6.
  for (qsizetype I = 0; I < Rows.size();) {
    qsizetype Last = I;
    while (Last + 1 < Rows.size() && Rows[Last + 1] == Rows[Last] + 1) ++Last;
    for (int Column = 0; Column < TargetColumnCount;) {
      if (!(Columns & (1u << Column))) {
        ++Column;
        continue;
      }
      int End = Column;
      while (End + 1 < TargetColumnCount && (Columns & (1u << (End + 1))))
        ++End;
      Q_EMIT dataChanged(index(Rows[I], Column), index(Rows[Last], End));
      Column = End + 1;
    }
    I = Last + 1;
  }
  // Sent even when no cell changed; the proxy waits for it before it lays out its address rows.
  Q_EMIT RefreshDone();
}

const TTarget* TTargetsModel::TargetAt(int Row) const {
  return Row >= 0 && Row < FRows.size() ? FRows[Row].Target : nullptr;
}

int TTargetsModel::RowOf(const TTarget* T) const {
  // Reads the id from T, so T must still exist. Null, a target not yet synced and an id whose row
  // holds another object all give -1.
  const int Row = T ? FRowOfId.value(T->Id, -1) : -1;
  return TargetAt(Row) == T ? Row : -1;
}

int32_t TTargetsModel::IdAt(int Row) const {
  return Row >= 0 && Row < FRows.size() ? FRows[Row].Id : 0;
}

TSortKey TTargetsModel::SortKey(int Row, TTargetColumn Column) const {
  // Row is not checked here; data() has ruled out a bad one before it calls this.
  return TargetSortKey(Column, *FRows[Row].Target, FSession.AlertRules());
}

int TTargetsModel::rowCount(const QModelIndex& Parent) const {
  // The model is flat: address rows are not children here but are read through AddressData.
  return Parent.isValid() ? 0 : int(FRows.size());
}

int TTargetsModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : TargetColumnCount;
}

QVariant TTargetsModel::data(const QModelIndex& Index, int Role) const {
  const TTarget* T = TargetAt(Index.row());
  if (!T || Index.column() < 0 || Index.column() >= TargetColumnCount)
    return {};
  const auto Column = static_cast<TTargetColumn>(Index.column());
  switch (Role) {
    case Qt::DisplayRole:
      return TargetCellText(Column, *T, FSession.AlertRules(),
                            FSession.Clock().Now());
    case MarksRole:
      return Column == tcState ? FRows[Index.row()].Shown.Marks : 0;
    case Qt::DecorationRole:
      // An icon is left to the style to draw, whereas a plain colour, as for the state column,
      // makes the delegate paint its dot.
      if (Column == tcName && T->Reference)
        return ReferenceMark(FLook.Colors().Accent);
      if (Column != tcState) return {};
      return QColor::fromRgba(StateColor(T->State, FLook.Colors()));
    case Qt::ToolTipRole:
      if (Column == tcState) return MarksTip(FRows[Index.row()].Shown.Marks);
      if (Column != tcName || !T->Reference) return {};
      return QStringLiteral(
          "Referenzziel: steht für die eigene Verbindung (ist jedes "
          "Referenzziel im Ausfall, gilt die eigene Verbindung als "
          "unterbrochen)");
    case Qt::BackgroundRole:
      if (T->State != tsDown) return {};
      return QColor::fromRgba(OutageTint);
    case SortKeyRole:
      return QVariant::fromValue(SortKey(Index.row(), Column));
    default:
      return {};
  }
}

QVariant TTargetsModel::AddressData(int Row, int Address, TTargetColumn Column,
                                    int Role) const {
  // The proxy lays its rows out anew only when the refresh has ended.
  const QList<TAddressRow>& Rows = FRows[Row].Shown.Addresses;
  // When 3 addresses have become 2, the proxy may still ask for number 2 until RefreshDone; it
  // gets an empty value.
  if (Address >= Rows.size()) return {};
  const TAddressRow& A = Rows[Address];
  switch (Role) {
    case Qt::DisplayRole:
      if (Column == tcState) return QString::fromUtf8(StateTexts[A.State]);
      if (Column == tcIp) return AddressRowMark + A.Address.Text();
      if (Column == tcRtt)
        return A.LastRtt < 0 ? QString() : FormatRtt(A.LastRtt);
      if (Column == tcLastInfo) return A.LastInfo;
      return {};
    case Qt::DecorationRole:
      if (Column != tcState) return {};
      return QColor::fromRgba(StateColor(A.State, FLook.Colors()));
    case Qt::BackgroundRole:
      if (A.State != tsDown) return {};
      return QColor::fromRgba(OutageTint);
    case SortKeyRole:
      // The same key for each address row, so it sets no order among them.
      return QVariant::fromValue(TSortKey{});
    default:
      return {};
  }
}

QVariant TTargetsModel::headerData(int Section, Qt::Orientation Orientation,
                                   int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 ||
      Section >= TargetColumnCount)
    return {};
  return TargetColumnHeader(static_cast<TTargetColumn>(Section));
}
