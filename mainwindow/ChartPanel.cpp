/*
 * Wires the controls it is handed into one panel: the range box drives the chart, and a range
 * change, a drag of the splitter or a resize of the lower pane ends in LayoutChanged.
 * FStoredHeight decides what BandHeight reports: the stored height while there is one, the live
 * splitter size when it is NoChartHeight.
 */
#include "ChartPanel.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QSplitter>

#include <algorithm>

#include "MonitorSession.h"
#include "ResponseChart.h"
#include "SessionIni.h"

TChartPanel::TChartPanel(const TControls& Controls,
                         const TMonitorSession& Session, const TSkin& Look,
                         QObject* Parent)
    : QObject(Parent),
      FControls(Controls),
      FStoredHeight(TViewState::NoChartHeight) {
  QSplitter* Band = FControls.Band;
  Band->setStretchFactor(0, 1);
  Band->setStretchFactor(1, 0);
  FControls.Chart->Attach(&Session, &Look);
  FControls.Range->addItems(ChartRangeTexts());
  // Set before the connect below, so construction emits no LayoutChanged; the chart therefore gets
  // the same index by hand in the next line.
  FControls.Range->setCurrentIndex(1);
  FControls.Chart->SetRange(1);
  connect(FControls.Range, &QComboBox::currentIndexChanged, this, [this] {
    FControls.Chart->SetRange(FControls.Range->currentIndex());
    Q_EMIT LayoutChanged();
  });
  // Only a drag by the user gives the band a new height to store.
  connect(Band, &QSplitter::splitterMoved, this, [this] {
    FStoredHeight = TViewState::NoChartHeight;
    Q_EMIT LayoutChanged();
  });
  if (QWidget* Pane = Band->widget(1)) Pane->installEventFilter(this);
  connect(&Session, &TMonitorSession::MinuteHistoryLoaded, FControls.Chart,
          &TResponseChart::MinutesChanged);
}

TChartPanel::~TChartPanel() {
  FControls.Chart->Attach(nullptr, nullptr);
  FControls.Chart->ShowTarget(nullptr);
}

void TChartPanel::ShowTarget(const TTarget* T) {
  FControls.Chart->ShowTarget(T);
  FControls.Title->setText(ChartTitleText(T));
}

void TChartPanel::Repaint() { FControls.Chart->Refresh(); }

int TChartPanel::Range() const { return FControls.Range->currentIndex(); }

void TChartPanel::SetRange(int Index) {
  // Goes through the box, whose change handler passes the index on to the chart; an index that is
  // already current emits nothing.
  FControls.Range->setCurrentIndex(Index);
}

int32_t TChartPanel::BandHeight() const {
  if (FStoredHeight != TViewState::NoChartHeight) return FStoredHeight;
  const QList<int> Sizes = FControls.Band->sizes();
  return Sizes.size() >= 2 ? Sizes[1] : FControls.Band->widget(1)->height();
}

void TChartPanel::SetStoredBandHeight(int32_t Height) {
  FStoredHeight = Height;
  if (Height == TViewState::NoChartHeight) return;
  QSplitter* Band = FControls.Band;
  QList<int> Sizes = Band->sizes();
  if (Sizes.size() < 2) return;
  // A band of fixed height: the table alone takes what a resize of the
  // window gives or takes, so a height set before the first layout holds.
  Band->setStretchFactor(0, 1);
  Band->setStretchFactor(1, 0);
  // Before the first layout both sizes may be 0: a Height of 200 then gives {1, 200}. Sizes of
  // {500, 100} keep their sum and become {400, 200}.
  const int Total = std::max(Sizes[0] + Sizes[1], Height + 1);
  Sizes[0] = Total - Height;
  Sizes[1] = Height;
  Band->setSizes(Sizes);
}

void TChartPanel::FitBandHeight(int Height) {
  if (auto* Window = qobject_cast<QMainWindow*>(FControls.Band->window())) {
    // The band's height read below is current only once pending layouts have run, the window's
    // first because it sizes the central widget.
    Window->layout()->activate();
    Window->centralWidget()->layout()->activate();
  }
  QSplitter* Band = FControls.Band;
  const int Total = Band->height() - Band->handleWidth();
  Band->setSizes({std::max(0, Total - Height), Height});
}

bool TChartPanel::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FControls.Band->widget(1) && Event->type() == QEvent::Resize)
    Q_EMIT LayoutChanged();
  return QObject::eventFilter(Watched, Event);
}
