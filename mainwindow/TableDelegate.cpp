#include "TableDelegate.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The dot: 10 pixels, 7 from the cell's left edge, centred on the row. The
// style keeps room for it before the text as for an icon: an empty one of
// the room's width, so that the dot's place does not depend on where a
// style puts its icons.
constexpr int DotSize = 10;
constexpr int DotLeft = 7;
constexpr int DotRoomWidth = 17;

const QIcon& DotRoom() {
  static const QIcon Room = [] {
    QPixmap Pixmap(DotRoomWidth, DotSize);
    Pixmap.fill(Qt::transparent);
    return QIcon(Pixmap);
  }();
  return Room;
}

}  // namespace

void TTableDelegate::initStyleOption(QStyleOptionViewItem* Option,
                                     const QModelIndex& Index) const {
  QStyledItemDelegate::initStyleOption(Option, Index);
  // The tint is painted over the cell afterwards, not under it.
  Option->backgroundBrush = Qt::NoBrush;
  if (Index.data(Qt::DecorationRole).typeId() != QMetaType::QColor) return;
  Option->icon = DotRoom();
  Option->decorationSize = QSize(DotRoomWidth, DotSize);
  Option->features |= QStyleOptionViewItem::HasDecoration;
}

void TTableDelegate::paint(QPainter* Painter,
                           const QStyleOptionViewItem& Option,
                           const QModelIndex& Index) const {
  QStyledItemDelegate::paint(Painter, Option, Index);
  const QVariant Tint = Index.data(Qt::BackgroundRole);
  if (Tint.typeId() == QMetaType::QColor)
    Painter->fillRect(Option.rect, Tint.value<QColor>());
  const QVariant Dot = Index.data(Qt::DecorationRole);
  if (Dot.typeId() != QMetaType::QColor) return;
  // Over tint and selection, in the state's own colour.
  const QRectF Cell(Option.rect);
  const double Middle = (Cell.top() + Cell.bottom()) / 2;
  Painter->save();
  Painter->setRenderHint(QPainter::Antialiasing, true);
  Painter->setPen(Qt::NoPen);
  Painter->setBrush(Dot.value<QColor>());
  Painter->drawEllipse(
      QRectF(Cell.left() + DotLeft, Middle - DotSize / 2.0, DotSize, DotSize));
  Painter->restore();
}
