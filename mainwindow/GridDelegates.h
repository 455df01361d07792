#pragma once
// Cell painting of the two tables: the default text first, then a row tint
// over it (outage red, event kinds) and, in the first column, a coloured
// state dot. The delegate asks its owner per row; it keeps no state, so a
// refill of the model needs nothing from it.
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

class TRowTintDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // ARGB colour for a row; alpha 0 (e.g. 0) means "nothing to paint".
  using TRowColorFunc = std::function<uint32_t(int Row)>;

  // Tint fills every cell of the row; Dot (may be empty) draws the 10-pixel
  // state dot 7 pixels from the left edge of column 0.
  explicit TRowTintDelegate(TRowColorFunc Tint, TRowColorFunc Dot = {},
                            QObject* Parent = nullptr);

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;

 private:
  TRowColorFunc FTint;
  TRowColorFunc FDot;
};
