// The window's own layout, kept by the session in the INI file: column
// widths, the sort, the chart band's height and range, the outage filter
// and the skin.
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

constexpr int MinColumnWidth = 20;
constexpr int MaxColumnWidth = 2000;

// Entry n sets column n when it is a number from 20 to 2000 ("." as decimal
// point); anything else leaves its column as it is.
void ApplyColumnWidths(QTableView* Grid, const QString& List) {
  if (List.isEmpty()) return;
  QHeaderView* Header = Grid->horizontalHeader();
  const QStringList Entries = List.split(QLatin1Char(','));
  const int Count = std::min<int>(Entries.size(), Header->count());
  for (int N = 0; N < Count; ++N) {
    bool Ok = false;
    const double Width = Entries[N].trimmed().toDouble(&Ok);
    if (Ok && Width >= MinColumnWidth && Width <= MaxColumnWidth)
      Header->resizeSection(N, qRound(Width));
  }
}

QString ColumnWidths(const QTableView* Grid) {
  const QHeaderView* Header = Grid->horizontalHeader();
  QStringList Widths;
  for (int N = 0; N < Header->count(); ++N)
    Widths.append(QString::number(Header->sectionSize(N)));
  return Widths.join(QLatin1Char(','));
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
  State.ChartHeight = ChartBandHeight(*ui);
  State.ChartRange = ui->cbRange->currentIndex();
  State.OnlyOutages = ui->chkOnlyOutages->isChecked();
  return State;
}
