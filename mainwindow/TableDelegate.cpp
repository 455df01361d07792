#include "TableDelegate.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTableView>

#include <algorithm>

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

void SetupGridView(QTableView* View) {
  QHeaderView* Rows = View->verticalHeader();
  Rows->setVisible(false);
  Rows->setSectionResizeMode(QHeaderView::Fixed);
  Rows->setDefaultSectionSize(View->fontMetrics().height() + 8);
  QHeaderView* Columns = View->horizontalHeader();
  Columns->setSectionResizeMode(QHeaderView::Interactive);
  Columns->setStretchLastSection(false);
  Columns->setHighlightSections(false);
  // Left-aligned like the cells, so a narrow column still shows the start
  // of its header.
  Columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  View->setSelectionBehavior(QAbstractItemView::SelectRows);
  View->setSelectionMode(QAbstractItemView::SingleSelection);
  View->setEditTriggers(QAbstractItemView::NoEditTriggers);
  View->setShowGrid(true);
  View->setWordWrap(false);
  // Tab leaves the table for the next control; the arrow keys move inside.
  View->setTabKeyNavigation(false);
  View->setItemDelegate(new TTableDelegate(View));
}

QList<int> GridWidths(const QTableView& View) {
  const QHeaderView* Header = View.horizontalHeader();
  QList<int> Widths;
  for (int N = 0; N < Header->count(); ++N)
    Widths.append(Header->sectionSize(N));
  return Widths;
}

void SetGridWidths(QTableView& View, const QList<int>& Widths) {
  QHeaderView* Header = View.horizontalHeader();
  const int Count = std::min<int>(Widths.size(), Header->count());
  for (int N = 0; N < Count; ++N)
    if (Widths[N] >= 0) Header->resizeSection(N, Widths[N]);
}
