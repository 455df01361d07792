/*
 * Serves a table that stores just its headers and a row count; cell values come from the owner's
 * callback whenever data is called. The owner calls Refill after its data changed, so that the
 * views ask again.
 */
#include "GridModel.h"

void TGridModel::SetHeaders(const QStringList& Headers) {
  // The header count is the column count, so a different number changes the table's shape and
  // needs a reset.
  if (Headers.size() != FHeaders.size()) {
    beginResetModel();
    FHeaders = Headers;
    endResetModel();
    return;
  }
  FHeaders = Headers;
  if (!FHeaders.isEmpty())
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, FHeaders.size() - 1);
}

void TGridModel::Refill(int Rows) {
  if (Rows != FRows) {
    // Row count changes go through insert/remove so that the view keeps its
    // selection model and scroll position.
    if (Rows > FRows) {
      // Both bounds are inclusive: growing from 3 to 5 rows announces rows 3 to 4.
      beginInsertRows(QModelIndex(), FRows, Rows - 1);
      FRows = Rows;
      endInsertRows();
    } else {
      beginRemoveRows(QModelIndex(), Rows, FRows - 1);
      FRows = Rows;
      endRemoveRows();
    }
  }
  if (FRows > 0 && !FHeaders.isEmpty())
    Q_EMIT dataChanged(index(0, 0), index(FRows - 1, FHeaders.size() - 1));
}

int TGridModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : FRows;
}

int TGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : FHeaders.size();
}

QVariant TGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= FRows ||
      Index.column() >= FHeaders.size() || !FCell)
    return {};
  return FCell(Index.row(), Index.column(), Role);
}

QVariant TGridModel::headerData(int Section, Qt::Orientation Orientation,
                                int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 ||
      Section >= FHeaders.size())
    return {};
  return FHeaders[Section];
}
