#pragma once
// Cell painting of the two tables: the cell as the style draws it, then the
// row's tint (the model's background colour) over text and selection, so a
// selected row in outage still shows red; in the first column a coloured
// dot (the model's decoration colour) before the text.
#include <QList>
#include <QStyledItemDelegate>

class QTableView;

// The string-grid look of both tables: no row header, fixed row heights
// (no per-row size hints with 2000 rows), columns the user can resize,
// whole rows selected, this delegate.
void SetupGridView(QTableView* View);
// The widths of the columns in column order, and setting them; a negative
// width (TViewState::NoWidth) leaves its column as it is.
QList<int> GridWidths(const QTableView& View);
void SetGridWidths(QTableView& View, const QList<int>& Widths);

class TTableDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* Option,
                       const QModelIndex& Index) const override;
};
