#include "TableDelegate.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

// The dot: 10 pixels, 7 from the cell's left edge; the room it takes before
// the text is the icon's width.
constexpr int DotSize = 10;
constexpr int DotLeft = 6;  // within the icon, which the style places at ~1
constexpr int DotRoomWidth = 18;

QIcon PaintDotIcon(const QColor& Color) {
  QPixmap Pixmap(DotRoomWidth, DotSize);
  Pixmap.fill(Qt::transparent);
  QPainter Painter(&Pixmap);
  Painter.setRenderHint(QPainter::Antialiasing, true);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Color);
  Painter.drawEllipse(QRectF(DotLeft, 0, DotSize, DotSize));
  return QIcon(Pixmap);
}

// A handful of colours are ever asked for; each icon is painted once.
QIcon DotIcon(const QColor& Color) {
  static QHash<QRgb, QIcon> Icons;
  auto It = Icons.find(Color.rgba());
  if (It == Icons.end()) It = Icons.insert(Color.rgba(), PaintDotIcon(Color));
  return *It;
}

}  // namespace

void TTableDelegate::initStyleOption(QStyleOptionViewItem* Option,
                                     const QModelIndex& Index) const {
  QStyledItemDelegate::initStyleOption(Option, Index);
  // The tint is painted over the cell afterwards, not under it.
  Option->backgroundBrush = Qt::NoBrush;
  const QVariant Decoration = Index.data(Qt::DecorationRole);
  if (Decoration.typeId() != QMetaType::QColor) return;
  Option->icon = DotIcon(Decoration.value<QColor>());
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
}
