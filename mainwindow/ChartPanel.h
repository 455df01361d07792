#pragma once
// The chart band of the window: the response-time chart of the selected
// target with its caption and range choice, in the lower pane of a
// splitter. The band keeps its height when the window grows; the height
// read from the INI file is written back as it was until the user drags
// the splitter (a window too small to show it would otherwise store the
// cut-down height).

#include <QObject>

#include <cstdint>

#include "AppTheme.h"
#include "uMonitor.h"

class QComboBox;
class QLabel;
class QSplitter;
class QWidget;
class TMonitorSession;
class TResponseChart;

class TChartPanel : public QObject {
  Q_OBJECT

 public:
  struct TControls {
    TResponseChart* Chart;
    QLabel* Title;
    QComboBox* Range;
    QSplitter* Band;  // the chart is its second pane
  };

  TChartPanel(const TControls& Controls, const TMonitorSession& Session,
              const TSkin& Look, QObject* Parent = nullptr);
  // The chart lets go of the session, which is going.
  ~TChartPanel() override;

  void ShowTarget(const TTarget* T);
  void Repaint();
  int Range() const;
  void SetRange(int Index);
  // The height to keep: the one read, or after a drag the band's own.
  int32_t BandHeight() const;
  // The height read from the INI file (NoChartHeight: none, the band keeps
  // the one the window gave it).
  void SetStoredBandHeight(int32_t Height);
  // The band's height once the window is laid out.
  void FitBandHeight(int Height);

 Q_SIGNALS:
  // Range, drag or the band's size: the layout to keep changed.
  void LayoutChanged();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TControls FControls;
  int32_t FStoredHeight;
};
