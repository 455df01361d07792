// The targets table and the chart band as the window sets them up: columns,
// the sort proxy and its header clicks, and the chart that follows the
// selected target.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include "EventsModel.h"
#include "ResponseChart.h"
#include "TableDelegate.h"
#include "TargetsModel.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

// A string-grid look: no row header, fixed row heights (no per-row size
// hints with 2000 rows), columns resizable by the user.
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

}  // namespace

void TfrmMain::SetupGrids() {
  FTargetsModel = new TTargetsModel(*FSession, FSkin, this);
  FTargetsProxy = new TTargetsSortProxy(this);
  FTargetsProxy->setSourceModel(FTargetsModel);
  FEventsModel = new TEventsModel(*FSession, this);
  ui->sgTargets->setModel(FTargetsProxy);
  ui->sgEvents->setModel(FEventsModel);
  SetupGridView(ui->sgTargets);
  SetupGridView(ui->sgEvents);

  QHeaderView* Header = ui->sgTargets->horizontalHeader();
  for (int C = 0; C < TargetColumnCount; ++C)
    Header->resizeSection(C, TargetColumnWidth(TTargetColumn(C)));
  for (int C = 0; C < EventColumnCount; ++C)
    ui->sgEvents->horizontalHeader()->resizeSection(
        C, EventColumnWidth(TEventColumn(C)));

  Header->setSectionsClickable(true);
  connect(Header, &QHeaderView::sectionClicked, this,
          &TfrmMain::TargetsHeaderClick, Qt::UniqueConnection);
  ui->sgEvents->horizontalHeader()->setSectionsClickable(false);
}

void TfrmMain::TargetsHeaderClick(int Column) {
  if (Column < 0 || Column >= TargetColumnCount) return;
  const bool Same = Column == FTargetsProxy->sortColumn();
  const Qt::SortOrder Order =
      Same && FTargetsProxy->sortOrder() == Qt::AscendingOrder
          ? Qt::DescendingOrder
          : Qt::AscendingOrder;
  FTargetsProxy->sort(Column, Order);
  RedrawTargets();
}

void TfrmMain::ClearSort() {
  FTargetsProxy->sort(-1, Qt::AscendingOrder);
  RedrawTargets();
}

void TfrmMain::cbRangeChange() {
  ui->pbChart->SetRange(ui->cbRange->currentIndex());
}

// The chart and its caption follow the selected target.
void TfrmMain::UpdateChartTitle() {
  const TTarget* T = SelectedTarget();
  ui->pbChart->ShowTarget(T);
  ui->lblChart->setText(ChartTitleText(T));
}
