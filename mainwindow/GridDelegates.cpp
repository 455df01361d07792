/*
 * Lays colours over a cell once the standard delegate has drawn it, asking two callbacks by row
 * number: one for the tint, one for the dot.
 */
#include "GridDelegates.h"

#include <QPainter>

TRowTintDelegate::TRowTintDelegate(TRowColorFunc Tint, TRowColorFunc Dot,
                                   QObject* Parent)
    : QStyledItemDelegate(Parent),
      FTint(std::move(Tint)),
      FDot(std::move(Dot)) {}

void TRowTintDelegate::paint(QPainter* Painter,
                             const QStyleOptionViewItem& Option,
                             const QModelIndex& Index) const {
  QStyledItemDelegate::paint(Painter, Option, Index);
  const int Row = Index.row();
  const uint32_t Tint = FTint ? FTint(Row) : 0;
  // Painted over the text and the selection highlight, so that a selected
  // row in outage still shows red.
  if ((Tint >> 24) != 0) Painter->fillRect(Option.rect, QColor::fromRgba(Tint));
  if (Index.column() != 0 || !FDot) return;
  const uint32_t Dot = FDot(Row);
  if ((Dot >> 24) == 0) return;
  const QRectF Bounds(Option.rect);
  // A cell with top 20 and height 24 has its middle at 32, so the dot spans 27 to 37.
  const double Y = (Bounds.top() + Bounds.bottom()) / 2;
  // Saved and restored so that pen, brush and antialiasing don't carry over into cells painted
  // later.
  Painter->save();
  Painter->setRenderHint(QPainter::Antialiasing, true);
  Painter->setPen(Qt::NoPen);
  Painter->setBrush(QColor::fromRgba(Dot));
  Painter->drawEllipse(QRectF(Bounds.left() + 7, Y - 5, 10, 10));
  Painter->restore();
}
