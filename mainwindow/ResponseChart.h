#pragma once
// The response-time chart of one target: the painting, as a pure function
// of what a paint reads (the scale rule and the statistics of the range
// are the core's, ChartMath.h; the smoke columns ChartColumns.h), and the
// widget that shows the selected target of a session.

#include <QList>
#include <QStringList>
#include <QWidget>

#include <utility>
#include <vector>

#include "AppTheme.h"
#include "ChartColumns.h"
#include "ChartMath.h"
#include "LinkQuality.h"
#include "uMonitor.h"

class QFont;
class QPainter;
class TMonitorSession;

// What the chart shows, for a screen reader: "Router (192.168.1.1, ICMP),
// letzte 15 Minuten: Mittel 1,2 ms, Verlust 0,0 % (900 Prüfungen, 0 ohne
// Antwort)"; without a target the hint that one is to be chosen.
QString ChartDescriptionText(const TTarget* T, int RangeIndex,
                             const TChartStats& Stats);

// "Jitter 0,21 ms   ·   p95 1,2 ms" of the figures of the shown period, for
// the chart's statistics line; empty without an answer in the period.
QString ChartQualityText(const TPeriodFigures& Figures);

// The statistics line of a box Width pixels wide, in Font: the counts
// with the jitter and p95 after them where they fit; else the counts cut
// short with an ellipsis on the left, and the jitter and p95 (the second
// part) at the right end.
std::pair<QString, QString> ChartHeaderParts(const QString& Summary,
                                             const QString& Quality,
                                             const QFont& Font, double Width);

// The plot's width in a chart box Width pixels wide.
double ChartPlotWidth(int Width);

// The pixel columns of a range (ChartColumns.h), worked out for the left
// edge T0: from the samples for the ranges the kept history covers, from
// the minute aggregates for the longer ones.
struct TChartSpread {
  TDateTime T0 = 0;
  int Columns = 0;  // 0: not worked out
  std::vector<TChartColumn> Items;
};
TChartSpread ChartSpreadOf(int RangeIndex, int Width, TDateTime NowTime,
                           const QList<THistSample>& Samples,
                           const std::vector<TMinuteAggregate>& Minutes);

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
  // The minute aggregates of the range, for the ranges longer than the
  // kept history; read only when Spread is not worked out.
  std::vector<TMinuteAggregate> Minutes;
  // The columns of the smoke chart, worked out once per check by whoever
  // fills the input (the percentiles are not worked out per paint); not
  // worked out, the paint takes them from Samples or Minutes itself.
  TChartSpread Spread;
  // Jitter and p95 of the shown period for the statistics line (none while
  // Checks is 0).
  TPeriodFigures Figures;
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
  // The minute aggregates changed without a check (read at start): the
  // columns are worked out again.
  void MinutesChanged();

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  // What the columns and the figures were worked out for: a new check, a
  // range or a width makes them stale, a repaint alone does not.
  struct TSpreadKey {
    const TTarget* Target = nullptr;
    int32_t Id = 0;
    uint64_t Generation = 0;
    int Range = -1;
    int Width = -1;
    bool operator==(const TSpreadKey&) const = default;
  };

  const TMonitorSession* FSession = nullptr;
  const TSkin* FLook = nullptr;
  const TTarget* FTarget = nullptr;
  int FRange = 1;
  mutable TSpreadKey FSpreadKey;
  mutable TChartSpread FSpread;
  mutable TPeriodFigures FFigures;

  TDateTime NowTime() const;
  // Works the columns and figures out again when they are stale.
  void UpdateSpread(const QList<THistSample>& Samples) const;
  void UpdateDescription();
};
