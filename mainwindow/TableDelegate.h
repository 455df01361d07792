#pragma once
// Cell painting of the two tables: the cell as the style draws it, then the
// row's tint (the model's background colour) over text and selection, so a
// selected row in outage still shows red; in the first column a coloured
// dot (the model's decoration colour) before the text.
#include <QStyledItemDelegate>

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
