/*
 * Turns item models into rows of plain texts: captions first, then the trimmed cells, and last the
 * link-quality columns, which are added to the finished rows.
 */
#include "TableExport.h"

#include <QAbstractItemModel>

#include "CsvExchange.h"
#include "TargetColumns.h"
#include "TargetsModel.h"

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
  // RowTargets has to follow the row order of Shown, the caption row not counted; an empty list
  // leaves the table without these columns.
  if (!RowTargets.isEmpty()) AppendQualityColumns(Rows, RowTargets);
  return Rows;
}

QList<QStringList> TargetTableTexts(const TTargetsModel& Model,
                                    const QList<const TTarget*>& Targets) {
  QList<QStringList> Rows;
  Rows.reserve(Targets.size() + 1);
  QStringList Cells;
  for (int C = 0; C < DefaultTargetColumnCount; ++C)
    Cells.append(
        Model.headerData(C, Qt::Horizontal, Qt::DisplayRole).toString());
  Rows.append(Cells);
  for (const TTarget* T : Targets) {
    Cells.clear();
    // A target without a row gives -1, whose index is invalid and reads as blank cells; its line
    // stays, so Rows keeps in step with Targets.
    const int Row = Model.RowOf(T);
    for (int C = 0; C < DefaultTargetColumnCount; ++C)
      Cells.append(Model.index(Row, C).data().toString().trimmed());
    Rows.append(Cells);
  }
  AppendQualityColumns(Rows, Targets);
  return Rows;
}
