#include "TableExport.h"

#include <QAbstractItemModel>

#include "CsvExchange.h"

QList<QStringList> ShownTableTexts(const QAbstractItemModel& Shown,
                                   const QAbstractItemModel& Captions,
                                   const QList<const TTarget*>& RowTargets) {
  const int Columns = Shown.columnCount();
  QList<QStringList> Rows;
  Rows.reserve(Shown.rowCount() + 1);
  QStringList Cells;
  for (int C = 0; C < Columns; ++C)
    Cells.append(Captions.headerData(C, Qt::Horizontal).toString());
  Rows.append(Cells);
  for (int R = 0; R < Shown.rowCount(); ++R) {
    Cells.clear();
    for (int C = 0; C < Columns; ++C)
      Cells.append(Shown.index(R, C).data().toString().trimmed());
    Rows.append(Cells);
  }
  if (!RowTargets.isEmpty()) AppendQualityColumns(Rows, RowTargets);
  return Rows;
}
