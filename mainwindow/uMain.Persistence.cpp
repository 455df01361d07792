// The window's own layout, kept by the session in the INI file: column
// widths, the sort, the chart band's height and range, the outage filter
// and the skin. The window gives it to the session whenever it changes;
// the session never asks for it.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QSplitter>
#include <QTableView>

#include <algorithm>

#include "TargetsModel.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

void ApplyColumnWidths(QTableView* Grid, const QList<int>& Widths) {
  QHeaderView* Header = Grid->horizontalHeader();
  const int Count = std::min<int>(Widths.size(), Header->count());
  for (int N = 0; N < Count; ++N)
    if (Widths[N] != TViewState::NoWidth) Header->resizeSection(N, Widths[N]);
}

QList<int> ColumnWidths(const QTableView* Grid) {
  const QHeaderView* Header = Grid->horizontalHeader();
  QList<int> Widths;
  for (int N = 0; N < Header->count(); ++N)
    Widths.append(Header->sectionSize(N));
  return Widths;
}

// The chart band is the second pane of the splitter. It is a band of fixed
// height: the targets table alone takes up what a resize of the window gives
// or takes, so a height set before the window is first laid out holds.
int ChartBandHeight(const Ui::TfrmMain& Ui) {
  const QList<int> Sizes = Ui.spChart->sizes();
  return Sizes.size() >= 2 ? Sizes[1] : Ui.lyChart->height();
}

void SetChartBandHeight(Ui::TfrmMain& Ui, int Height) {
  QList<int> Sizes = Ui.spChart->sizes();
  if (Sizes.size() < 2) return;
  Ui.spChart->setStretchFactor(0, 1);
  Ui.spChart->setStretchFactor(1, 0);
  const int Total = std::max(Sizes[0] + Sizes[1], Height + 1);
  Sizes[0] = Total - Height;
  Sizes[1] = Height;
  Ui.spChart->setSizes(Sizes);
}

}  // namespace

void TfrmMain::ApplyViewState(const TViewState& State) {
  ApplyColumnWidths(ui->sgTargets, State.TargetWidths);
  ApplyColumnWidths(ui->sgEvents, State.EventWidths);
  FTargetsProxy->sort(State.SortColumn, State.SortAscending
                                            ? Qt::AscendingOrder
                                            : Qt::DescendingOrder);
  // Without a stored height the band keeps the one the window gave it.
  if (State.ChartHeight != TViewState::NoChartHeight)
    SetChartBandHeight(*ui, State.ChartHeight);
  FStoredChartHeight = State.ChartHeight;
  ui->cbRange->setCurrentIndex(State.ChartRange);
  ui->chkOnlyOutages->setChecked(State.OnlyOutages);
}

TViewState TfrmMain::CurrentViewState() const {
  TViewState State;
  State.Skin = SkinStoredName(FSkin.Kind());
  State.TargetWidths = ColumnWidths(ui->sgTargets);
  State.EventWidths = ColumnWidths(ui->sgEvents);
  State.SortColumn = FTargetsProxy->sortColumn();
  State.SortAscending = FTargetsProxy->sortOrder() == Qt::AscendingOrder;
  State.ChartHeight = FStoredChartHeight != TViewState::NoChartHeight
                          ? FStoredChartHeight
                          : ChartBandHeight(*ui);
  State.ChartRange = ui->cbRange->currentIndex();
  State.OnlyOutages = ui->chkOnlyOutages->isChecked();
  return State;
}

void TfrmMain::GiveViewState() {
  if (FTargetsProxy) FSession->SetViewState(CurrentViewState());
}

void TfrmMain::FollowLayoutChanges() {
  const auto Give = [this] { GiveViewState(); };
  connect(ui->sgTargets->horizontalHeader(), &QHeaderView::sectionResized, this,
          Give);
  connect(ui->sgEvents->horizontalHeader(), &QHeaderView::sectionResized, this,
          Give);
  // After the handler that forgets the stored height (connected before).
  connect(ui->spChart, &QSplitter::splitterMoved, this, Give);
  connect(ui->cbRange, &QComboBox::currentIndexChanged, this, Give);
  connect(ui->chkOnlyOutages, &QCheckBox::toggled, this, Give);
  // A sort shows its mark in the header.
  connect(FTargetsProxy, &QAbstractItemModel::headerDataChanged, this, Give);
  // The band's height also follows the window's layout (eventFilter).
  ui->lyChart->installEventFilter(this);
}
