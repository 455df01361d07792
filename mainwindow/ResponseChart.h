#pragma once
// The response-time chart of one target: the painting, as a pure function
// of what a paint reads (the scale rule and the statistics of the range
// are the core's, ChartMath.h), and the widget that shows the selected
// target of a session.

#include <QList>
#include <QStringList>
#include <QWidget>

#include "AppTheme.h"
#include "ChartMath.h"
#include "uMonitor.h"

class QPainter;
class TMonitorSession;

// What the chart shows, for a screen reader: "Router (192.168.1.1, ICMP),
// letzte 15 Minuten: Mittel 1,2 ms, Verlust 0,0 % (900 Prüfungen, 0 ohne
// Antwort)"; without a target the hint that one is to be chosen.
QString ChartDescriptionText(const TTarget* T, int RangeIndex,
                             const TChartStats& Stats);

// Everything one paint of the chart reads; the box starts at (0, 0).
struct TChartInput {
  int Width = 0;
  int Height = 0;
  bool HasTarget = false;
  QList<THistSample> Samples;  // oldest first
  TDateTime NowTime = 0;
  int RangeIndex = 0;
  int IntervalSec = 1;
  int TimeoutMs = 1000;
  int WarnMs = 0;
  TSkinColors Colors = SkinColors(skLight);
};
void PaintResponseChart(QPainter& Canvas, const TChartInput& In);

// Shows the history of one target of a session over a chosen range.
class TResponseChart : public QWidget {
  Q_OBJECT
 public:
  explicit TResponseChart(QWidget* Parent = nullptr);

  // The session whose settings and clock the chart follows, and the skin it
  // is drawn in; both outlive the widget.
  void Attach(const TMonitorSession* Session, const TSkin* Look);
  // The target shown; null shows the hint. The caller clears it before the
  // target goes away.
  void ShowTarget(const TTarget* T);
  const TTarget* Target() const { return FTarget; }
  void SetRange(int RangeIndex);
  int Range() const { return FRange; }
  // What the next paint draws.
  TChartInput Input() const;
  // Repaints and brings the accessible description up to date with the
  // samples.
  void Refresh();

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  const TMonitorSession* FSession = nullptr;
  const TSkin* FLook = nullptr;
  const TTarget* FTarget = nullptr;
  int FRange = 1;

  void UpdateDescription();
};
