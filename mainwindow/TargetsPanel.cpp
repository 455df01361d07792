/*
 * Keeps three ways of naming a row in step: the row number in the view, the row number in the
 * model, and the target itself, with the proxy translating between the first two. Which columns
 * are shown is read back from the view, while the widths of hidden ones are held in the panel and
 * the menu's check marks are set from the view and the proxy. Calls that let rows move, appear or
 * go run with a flag set that silences the selection handler, so listeners don't hear of those
 * moves. Proxy and view must be joined before the set-up, which needs the header's sections and
 * the view's selection model.
 */
#include "TargetsPanel.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTableView>

#include "MonitorSession.h"
#include "TableDelegate.h"
#include "TargetsModel.h"
#include "TargetsSortProxy.h"

TTargetsPanel::TTargetsPanel(QTableView& View, const TMonitorSession& Session,
                             const TSkin& Look, QObject* Parent)
    : QObject(Parent),
      FView(View),
      FModel(new TTargetsModel(Session, Look, this)),
      FProxy(new TTargetsSortProxy(this)) {
  FProxy->setSourceModel(FModel);
  FView.setModel(FProxy);
  SetUpView();
}

// The models are children of the panel and are deleted only after this body, in QObject's
// destructor, so the view has let go of them by then. The view itself must still exist here.
TTargetsPanel::~TTargetsPanel() { FView.setModel(nullptr); }

void TTargetsPanel::SetUpView() {
  SetupGridView(&FView);
  QHeaderView* Header = FView.horizontalHeader();
  // The widths come before the columns are hidden, because hiding stores the current width as the
  // one to give back later.
  for (int C = 0; C < TargetColumnCount; ++C)
    Header->resizeSection(C, TargetColumnWidth(TTargetColumn(C)));
  SetShownColumns({});
  Header->setSectionsClickable(true);
  connect(&FView, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& Index) { ToggleGroupInRow(Index.row()); });
  // An address row is no target of its own: pressing it chooses its target.
  connect(&FView, &QAbstractItemView::pressed, this,
          [this](const QModelIndex& Index) {
            // Not silenced: if the selection moves to the target's row, that counts as the user's
            // choice.
            if (FProxy->IsAddressRow(Index.row()))
              Select(TargetInRow(Index.row()));
          });
  FView.installEventFilter(this);
  connect(FProxy, &TTargetsSortProxy::GroupingChanged, this, [this] {
    UpdateViewActions();
    Q_EMIT LayoutChanged();
  });
  connect(Header, &QHeaderView::sectionClicked, this, &TTargetsPanel::SortBy);
  // SortChanged is emitted from here alone; Sort sends nothing itself.
  connect(FProxy, &QAbstractItemModel::headerDataChanged, this,
          &TTargetsPanel::SortChanged);
  const QItemSelectionModel* Selection = FView.selectionModel();
  // Both signals are needed, as the selection can change while the current row stays. One click
  // may fire both, so listeners must bear a repeated SelectionChanged.
  const auto Chosen = [this] {
    if (!FSuppressSelection) Q_EMIT SelectionChanged();
  };
  connect(Selection, &QItemSelectionModel::currentRowChanged, this, Chosen);
  connect(Selection, &QItemSelectionModel::selectionChanged, this, Chosen);
}

// Null stands both for no selection and for a selected group row.
const TTarget* TTargetsPanel::Selected() const {
  const QItemSelectionModel* Selection = FView.selectionModel();
  if (!Selection) return nullptr;
  const QModelIndexList Rows = Selection->selectedRows();
  return Rows.isEmpty() ? nullptr : TargetInRow(Rows.first().row());
}

void TTargetsPanel::Select(const TTarget* T) {
  const int SourceRow = FModel->RowOf(T);
  if (SourceRow < 0) return;
  const QModelIndex Index = FProxy->mapFromSource(FModel->index(SourceRow, 0));
  QItemSelectionModel* Selection = FView.selectionModel();
  const QModelIndexList Selected = Selection->selectedRows();
  // Both indexes are in column 0, so they compare by row. A row already selected is left alone,
  // which spares listeners a needless SelectionChanged.
  if (Index.isValid() && (Selected.isEmpty() || Selected.first() != Index))
    Selection->setCurrentIndex(
        Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Read again after the change, so the scroll goes to the new row. If the proxy has no row for
  // the target, it goes to the one still selected.
  const QModelIndexList Now = Selection->selectedRows();
  if (!Now.isEmpty()) FView.scrollTo(Now.first());
}

const TTarget* TTargetsPanel::TargetInRow(int Row) const {
  if (Row < 0 || Row >= FProxy->rowCount()) return nullptr;
  // A row without a source index yields row -1 here, which TargetAt answers with null.
  return FModel->TargetAt(FProxy->mapToSource(FProxy->index(Row, 0)).row());
}

QList<const TTarget*> TTargetsPanel::TargetsInOrder() const {
  QList<const TTarget*> Targets;
  for (const int Row : FProxy->SourceRowsInOrder())
    Targets.append(FModel->TargetAt(Row));
  return Targets;
}

int TTargetsPanel::RowOf(const TTarget* T) const {
  const int SourceRow = FModel->RowOf(T);
  if (SourceRow < 0) return -1;
  return FProxy->mapFromSource(FModel->index(SourceRow, 0)).row();
}

// With column 2 unsorted, the first click sorts ascending, the second descending, the third
// ascending again. Clearing the sort goes through Sort, since -1 is refused here.
void TTargetsPanel::SortBy(int Column) {
  if (Column < 0 || Column >= TargetColumnCount) return;
  const bool Same = Column == FProxy->SortColumn();
  Sort(Column, !(Same && FProxy->SortOrder() == Qt::AscendingOrder));
}

void TTargetsPanel::Sort(int Column, bool Ascending) {
  // The proxy re-orders the rows; the selection stays on its target.
  const QScopedValueRollback Suppress(FSuppressSelection, true);
  FProxy->sort(Column, Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int TTargetsPanel::SortColumn() const { return FProxy->SortColumn(); }

bool TTargetsPanel::SortAscending() const {
  return FProxy->SortOrder() == Qt::AscendingOrder;
}

QList<int> TTargetsPanel::ColumnWidths() const {
  // Qt reports a hidden column as 0 wide, so the stored widths replace those entries.
  QList<int> Widths = GridWidths(FView);
  for (auto It = FHiddenWidths.cbegin(); It != FHiddenWidths.cend(); ++It)
    if (It.key() < Widths.size()) Widths[It.key()] = It.value();
  return Widths;
}

void TTargetsPanel::SetColumnWidths(const QList<int>& Widths) {
  SetGridWidths(FView, Widths);
  // If hidden column 4 has 90 stored and Widths[4] is 120, it comes back 120 wide. A negative
  // entry keeps the 90.
  for (auto It = FHiddenWidths.begin(); It != FHiddenWidths.end(); ++It)
    if (It.key() < Widths.size() && Widths[It.key()] >= 0)
      It.value() = Widths[It.key()];
}

QList<int> TTargetsPanel::ShownColumns() const {
  QList<int> Columns;
  for (int C = 0; C < TargetColumnCount; ++C)
    if (!FView.isColumnHidden(C)) Columns.append(C);
  return Columns;
}

// Going from columns 0 and 1 to column 2 shows 2, then hides 0 and 1. Hiding first would leave 1
// standing as the last column. Each column that changes sends its own LayoutChanged.
void TTargetsPanel::SetShownColumns(const QList<int>& Columns) {
  const auto Wanted = [&Columns](int C) {
    return Columns.isEmpty() ? ShownByDefault(C) : Columns.contains(C);
  };
  // Those to show first, so that hiding never meets an empty table.
  for (int C = 0; C < TargetColumnCount; ++C)
    if (Wanted(C)) SetColumnShown(C, true);
  for (int C = 0; C < TargetColumnCount; ++C)
    if (!Wanted(C)) SetColumnShown(C, false);
}

// A column already in the wanted state returns early; hiding it twice would overwrite its stored
// width with 0.
void TTargetsPanel::SetColumnShown(int Column, bool Shown) {
  if (Column < 0 || Column >= TargetColumnCount ||
      Shown == !FView.isColumnHidden(Column))
    return;
  // The last column shown stays: a table without columns cannot be
  // given any back from its header.
  if (!Shown && ShownColumns().size() <= 1) return;
  if (Shown) {
    // Takes the entry out, so only hidden columns have one. A missing or zero width falls back to
    // the column's initial width.
    const int Width = FHiddenWidths.take(Column);
    FView.setColumnHidden(Column, false);
    FView.setColumnWidth(
        Column, Width > 0 ? Width : TargetColumnWidth(TTargetColumn(Column)));
  } else {
    FHiddenWidths.insert(Column, FView.columnWidth(Column));
    FView.setColumnHidden(Column, true);
  }
  UpdateViewActions();
  Q_EMIT LayoutChanged();
}

bool TTargetsPanel::Grouped() const { return FProxy->Grouped(); }

void TTargetsPanel::SetGrouped(bool Grouped) {
  const QScopedValueRollback Suppress(FSuppressSelection, true);
  // The proxy's GroupingChanged updates the menu and sends LayoutChanged, so nothing is emitted
  // here.
  FProxy->SetGrouped(Grouped);
}

QStringList TTargetsPanel::FoldedGroups() const {
  return FProxy->FoldedGroups();
}

void TTargetsPanel::SetFoldedGroups(const QStringList& Groups) {
  const QScopedValueRollback Suppress(FSuppressSelection, true);
  FProxy->SetFoldedGroups(Groups);
}

bool TTargetsPanel::ToggleGroupInRow(int Row) {
  if (!FProxy->IsGroupRow(Row)) return false;
  const QString Group = FProxy->GroupOfRow(Row);
  const QScopedValueRollback Suppress(FSuppressSelection, true);
  FProxy->SetFolded(Group, !FProxy->IsFolded(Group));
  return true;
}

bool TTargetsPanel::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != &FView || Event->type() != QEvent::KeyPress)
    return QObject::eventFilter(Watched, Event);
  // On a group's row: Space or Enter folds and unfolds, Left folds, Right
  // unfolds, as in a tree.
  const int Row = FView.currentIndex().row();
  if (!FProxy->IsGroupRow(Row)) return false;
  const QString Group = FProxy->GroupOfRow(Row);
  bool Folded = FProxy->IsFolded(Group);
  switch (static_cast<QKeyEvent*>(Event)->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Folded = !Folded;
      break;
    case Qt::Key_Left:
      Folded = true;
      break;
    case Qt::Key_Right:
      Folded = false;
      break;
    default:
      return false;
  }
  const QScopedValueRollback Suppress(FSuppressSelection, true);
  FProxy->SetFolded(Group, Folded);
  // True swallows the key, so the table doesn't also move its current cell; other keys pass
  // through.
  return true;
}

// The menu owns the actions and the panel keeps plain pointers to them, so the menu must live as
// long as the layout can change. They are appended in column order, which makes the list index the
// column number.
void TTargetsPanel::AddViewActions(QMenu& View) {
  View.addSeparator();
  QMenu* Columns = View.addMenu(QStringLiteral("S&palten"));
  FColumnActions.clear();
  for (int C = 0; C < TargetColumnCount; ++C) {
    QAction* Action = Columns->addAction(TargetColumnHeader(TTargetColumn(C)));
    Action->setCheckable(true);
    connect(Action, &QAction::toggled, this,
            [this, C](bool On) { SetColumnShown(C, On); });
    FColumnActions.append(Action);
  }
  FGroupedAction = View.addAction(QStringLiteral("Nach &Gruppen"));
  FGroupedAction->setCheckable(true);
  connect(FGroupedAction, &QAction::toggled, this, &TTargetsPanel::SetGrouped);
  UpdateViewActions();
}

void TTargetsPanel::UpdateViewActions() {
  for (int C = 0; C < FColumnActions.size(); ++C) {
    // Without the blocker, setChecked would emit toggled and call back into SetColumnShown.
    const QSignalBlocker Quiet(FColumnActions[C]);
    FColumnActions[C]->setChecked(!FView.isColumnHidden(C));
  }
  if (!FGroupedAction) return;
  const QSignalBlocker Quiet(FGroupedAction);
  FGroupedAction->setChecked(FProxy->Grouped());
}

// If the selected target goes, no SelectionChanged follows; callers that care must ask Selected
// afterwards.
void TTargetsPanel::SyncRows() {
  const QScopedValueRollback Suppress(FSuppressSelection, true);
  FModel->SyncRows();
}

void TTargetsPanel::Follow(const TTargetChanges& Changes) {
  const QScopedValueRollback Suppress(FSuppressSelection, true);
  FModel->ApplyChanges(Changes);
}

void TTargetsPanel::RefreshAll() {
  const QScopedValueRollback Suppress(FSuppressSelection, true);
  FModel->RefreshAll();
}

// Repaints only the visible strip of that column. No dataChanged is sent, as the cells are
// computed when drawn.
void TTargetsPanel::RepaintDurations() {
  if (FView.isColumnHidden(tcStateSince)) return;
  FView.viewport()->update(FView.columnViewportPosition(tcStateSince), 0,
                           FView.columnWidth(tcStateSince),
                           FView.viewport()->height());
}

const QAbstractItemModel& TTargetsPanel::Shown() const { return *FProxy; }
