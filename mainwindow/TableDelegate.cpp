#include "TableDelegate.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTableView>

#include <algorithm>

#include "TargetsModel.h"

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

// The marks of the state cell sit at its right end, each in a room of
// its own: maintenance as a blue badge with a "W", unstable as an amber
// zigzag.
constexpr int MarkRoom = 16;
constexpr uint32_t MaintenanceColor = 0xFF3D7BE0;
constexpr uint32_t UnstableColor = 0xFFE3A008;

void PaintMaintenanceMark(QPainter& Painter, const QRectF& Room) {
  const QRectF Badge =
      Room.adjusted(2, (Room.height() - 12) / 2, -2, -(Room.height() - 12) / 2);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(QColor::fromRgba(MaintenanceColor));
  Painter.drawRoundedRect(Badge, 2.5, 2.5);
  QFont Small = Painter.font();
  Small.setBold(true);
  Small.setPixelSize(9);
  Painter.setFont(Small);
  Painter.setPen(Qt::white);
  Painter.drawText(Badge, Qt::AlignCenter, QStringLiteral("W"));
}

void PaintUnstableMark(QPainter& Painter, const QRectF& Room) {
  const double Middle = Room.center().y();
  const double Left = Room.left() + 2;
  const QPointF Zigzag[] = {{Left, Middle + 1},
                            {Left + 3, Middle - 4},
                            {Left + 6, Middle + 4},
                            {Left + 9, Middle - 4},
                            {Left + 12, Middle - 1}};
  Painter.setPen(QPen(QColor::fromRgba(UnstableColor), 1.6, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
  Painter.setBrush(Qt::NoBrush);
  Painter.drawPolyline(Zigzag, 5);
}

int MarkCount(int Marks) {
  return ((Marks & tmMaintenance) ? 1 : 0) + ((Marks & tmUnstable) ? 1 : 0);
}

void PaintMarks(QPainter& Painter, const QRect& Cell, int Marks) {
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing, true);
  double Right = Cell.right() + 1 - 2;
  if (Marks & tmUnstable) {
    PaintUnstableMark(
        Painter, QRectF(Right - MarkRoom, Cell.top(), MarkRoom, Cell.height()));
    Right -= MarkRoom;
  }
  if (Marks & tmMaintenance)
    PaintMaintenanceMark(
        Painter, QRectF(Right - MarkRoom, Cell.top(), MarkRoom, Cell.height()));
  Painter.restore();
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
  const int Marks = Index.data(MarksRole).toInt();
  if (Marks == 0) {
    QStyledItemDelegate::paint(Painter, Option, Index);
  } else {
    // The text ends before the marks.
    QStyleOptionViewItem Narrower(Option);
    Narrower.rect.setRight(Option.rect.right() - MarkCount(Marks) * MarkRoom);
    QStyledItemDelegate::paint(Painter, Narrower, Index);
  }
  const QVariant Tint = Index.data(Qt::BackgroundRole);
  if (Tint.typeId() == QMetaType::QColor)
    Painter->fillRect(Option.rect, Tint.value<QColor>());
  if (Marks != 0) PaintMarks(*Painter, Option.rect, Marks);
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
