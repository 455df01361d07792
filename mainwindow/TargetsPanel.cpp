#include "TargetsPanel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QTableView>

#include "MonitorSession.h"
#include "TableDelegate.h"
#include "TargetsModel.h"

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

TTargetsPanel::~TTargetsPanel() { FView.setModel(nullptr); }

void TTargetsPanel::SetUpView() {
  SetupGridView(&FView);
  QHeaderView* Header = FView.horizontalHeader();
  for (int C = 0; C < TargetColumnCount; ++C) {
    Header->resizeSection(C, TargetColumnWidth(TTargetColumn(C)));
    Header->setSectionHidden(C, TargetColumnHiddenAtFirst(TTargetColumn(C)));
  }
  Header->setSectionsClickable(true);
  connect(Header, &QHeaderView::sectionClicked, this, &TTargetsPanel::SortBy);
  connect(FProxy, &QAbstractItemModel::headerDataChanged, this,
          &TTargetsPanel::SortChanged);
  const QItemSelectionModel* Selection = FView.selectionModel();
  const auto Chosen = [this] {
    if (!FSuppressSelection) Q_EMIT SelectionChanged();
  };
  connect(Selection, &QItemSelectionModel::currentRowChanged, this, Chosen);
  connect(Selection, &QItemSelectionModel::selectionChanged, this, Chosen);
}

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
  if (Index.isValid() && (Selected.isEmpty() || Selected.first() != Index))
    Selection->setCurrentIndex(
        Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const QModelIndexList Now = Selection->selectedRows();
  if (!Now.isEmpty()) FView.scrollTo(Now.first());
}

const TTarget* TTargetsPanel::TargetInRow(int Row) const {
  if (Row < 0 || Row >= FProxy->rowCount()) return nullptr;
  return FModel->TargetAt(FProxy->mapToSource(FProxy->index(Row, 0)).row());
}

int TTargetsPanel::RowOf(const TTarget* T) const {
  const int SourceRow = FModel->RowOf(T);
  if (SourceRow < 0) return -1;
  return FProxy->mapFromSource(FModel->index(SourceRow, 0)).row();
}

void TTargetsPanel::SortBy(int Column) {
  if (Column < 0 || Column >= TargetColumnCount) return;
  const bool Same = Column == FProxy->sortColumn();
  Sort(Column, !(Same && FProxy->sortOrder() == Qt::AscendingOrder));
}

void TTargetsPanel::Sort(int Column, bool Ascending) {
  // The proxy re-orders the rows; the selection stays on its target.
  const QScopedValueRollback Suppress(FSuppressSelection, true);
  FProxy->sort(Column, Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int TTargetsPanel::SortColumn() const { return FProxy->sortColumn(); }

bool TTargetsPanel::SortAscending() const {
  return FProxy->sortOrder() == Qt::AscendingOrder;
}

QList<int> TTargetsPanel::ColumnWidths() const { return GridWidths(FView); }

void TTargetsPanel::SetColumnWidths(const QList<int>& Widths) {
  SetGridWidths(FView, Widths);
}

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

void TTargetsPanel::RepaintDurations() {
  FView.viewport()->update(FView.columnViewportPosition(tcStateSince), 0,
                           FView.columnWidth(tcStateSince),
                           FView.viewport()->height());
}

const QAbstractItemModel& TTargetsPanel::Shown() const { return *FProxy; }
