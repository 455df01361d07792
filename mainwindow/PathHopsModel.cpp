/*
 * Turns the hops of a path trace into cell texts and serves them read-only to a table view. Show
 * replaces the model's own list, so the trace need not outlive the call; data then checks the
 * index and passes the row's hop to PathHopCellText. Captions and widths come from one array
 * indexed by the column enum.
 */
#include "PathHopsModel.h"

#include <QStringList>

#include <array>

#include "IcmpEcho.h"
#include "ProbeOutcomeKind.h"
#include "TextFormat.h"

namespace {

struct TColumnDef {
  const char* Header;  // UTF-8
  int Width;
};

// In the order of TPathHopColumn, whose values index it directly. An enumerator added without an
// entry here still compiles, but leaves a null caption and width 0.
const std::array<TColumnDef, PathHopColumnCount> HopColumns{{
    {"Hop", 44},
    {"Adresse", 200},
    {"RTT", 70},
    {"Antworten", 80},
}};

// A silent hop returns before its status is looked at, so the star never carries a bracketed text.
QString AddressCell(const TPathHop& Hop) {
  if (Hop.Silent()) return QStringLiteral("*");
  QStringList Addresses{Hop.Address.Text()};
  for (const TIpAddress& Other : Hop.Others) Addresses.append(Other.Text());
  QString Text = Addresses.join(QStringLiteral(" / "));
  // Time exceeded is the answer of every router on the way; anything else
  // is why the trace ended there.
  if (Hop.IcmpStatus != 0 && Hop.IcmpStatus != IcmpStatus::TtlExpiredTransit)
    Text += QStringLiteral(" (%1)").arg(IcmpStatusText(Hop.IcmpStatus));
  return Text;
}

}  // namespace

QString PathHopColumnHeader(TPathHopColumn Column) {
  return QString::fromUtf8(HopColumns[Column].Header);
}

int PathHopColumnWidth(TPathHopColumn Column) {
  return HopColumns[Column].Width;
}

QString PathHopCellText(TPathHopColumn Column, const TPathHop& Hop) {
  switch (Column) {
    case hcHop:
      return QString::number(Hop.Hop);
    case hcAddress:
      return AddressCell(Hop);
    case hcRtt:
      return FormatRtt(Hop.RttMs);
    case hcAnswered:
      return QStringLiteral("%1 von %2").arg(Hop.Answered).arg(Hop.Asked);
    // Not a real column; named so that the switch covers the whole enum and a compiler can warn
    // about a new column left out.
    case PathHopColumnCount:
      break;
  }
  return {};
}

// The reset makes attached views drop their indexes and read everything again, as old and new rows
// need not correspond. Null leaves an empty table.
void TPathHopsModel::Show(const TPathTrace* Trace) {
  beginResetModel();
  FHops = Trace ? Trace->Hops : QList<TPathHop>();
  endResetModel();
}

// A flat table: a valid parent is a cell, and cells have no children.
int TPathHopsModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : int(FHops.size());
}

int TPathHopsModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : PathHopColumnCount;
}

QVariant TPathHopsModel::data(const QModelIndex& Index, int Role) const {
  // An invalid index has row and column -1 and ends here too.
  if (Index.row() < 0 || Index.row() >= FHops.size() || Index.column() < 0 ||
      Index.column() >= PathHopColumnCount)
    return {};
  const auto Column = static_cast<TPathHopColumn>(Index.column());
  switch (Role) {
    case Qt::DisplayRole:
      return PathHopCellText(Column, FHops[Index.row()]);
    case Qt::TextAlignmentRole:
      return Column == hcAddress ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                 : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant TPathHopsModel::headerData(int Section, Qt::Orientation Orientation,
                                    int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 ||
      Section >= PathHopColumnCount)
    return {};
  return PathHopColumnHeader(static_cast<TPathHopColumn>(Section));
}
