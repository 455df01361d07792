#pragma once
// The rules of the response-time chart that do not depend on how it is
// drawn: the time ranges, the scale, the statistics of a range, the
// mapping onto a plot area, which answers a line joins and where the
// outage bands lie. The window paints with them, the agent's web view
// draws its SVG with them, so both show the same picture.

#include <QList>
#include <QString>
#include <QStringList>

#include "uMonitor.h"

// The scale's top for the highest value X: 1, 2, 2.5 or 5 times a power
// of ten (1 for X <= 0).
double NiceScaleMax(double X);
// Intervals of that scale: 5 for 2.5 and 5 times a power of ten, else 4.
int ScaleDivisions(double X);

// The days shown by a range choice; an index outside 0..4 counts as 0.
double ChartRangeDays(int RangeIndex);
// The captions of the range choices, "5 Minuten" … "24 Stunden".
QStringList ChartRangeTexts();
// The length of one check in days: the interval, or the time-out when it
// is longer. Two answers more than three of these apart are not joined.
double ChartGapDays(int IntervalSec, int TimeoutMs);

// Counts of the samples at or after T0 (the first pass of every paint).
struct TChartStats {
  double MaxRtt = 0;
  double Sum = 0;
  int Ok = 0;
  int Fail = 0;
};
TChartStats ChartStatsOf(const QList<THistSample>& Samples, TDateTime T0);
// The top of the value axis for a range with these statistics.
double ChartScaleOf(const TChartStats& Stats);
// "%d Prüfungen im Zeitraum, %d ohne Antwort …" of the statistics line.
QString ChartSummaryText(const TChartStats& Stats, int WarnMs);
// A value axis label: at most two decimals, trailing zeros dropped, and
// " ms" ("2,5 ms", "0,25 ms", "10 ms").
QString ChartValueLabel(double Ms);
// The time axis's pattern: with seconds for ranges up to 15 minutes.
QString ChartTimePattern(double SpanDays);
// "Verlauf der Antwortzeit – Name  (Adresse, Prüfung)" above the chart;
// without a target only "Verlauf der Antwortzeit".
QString ChartTitleText(const TTarget* T);
// Dots are drawn at the answers only up to this many in the range.
constexpr int ChartMaxDots = 150;

// Time and milliseconds onto a plot area whose left edge is Left, bottom
// edge Bottom, of the given width and height.
struct TChartMapping {
  double Left = 0;
  double Bottom = 0;
  double Width = 0;
  double Height = 0;
  TDateTime T0 = 0;
  double Span = 1;   // days
  double Scale = 1;  // ms at the top
  double X(TDateTime Time) const { return Left + (Time - T0) / Span * Width; }
  double Y(double Rtt) const {
    return Bottom - (Rtt < Scale ? Rtt : Scale) / Scale * Height;
  }
};

// The answered samples at or after T0 as runs of joined points: a check
// without answer lifts the pen, and two answers further apart than three
// gap lengths are not joined either.
QList<QList<THistSample>> ChartLineRuns(const QList<THistSample>& Samples,
                                        TDateTime T0, double Gap);

// A stretch of checks without answer: from the first one's time to one gap
// length after the last one's. Failures that touch or overlap are joined,
// and so is one up to a quarter gap late.
struct TTimeBand {
  TDateTime From = 0;
  TDateTime To = 0;
};
QList<TTimeBand> ChartFailureBands(const QList<THistSample>& Samples,
                                   TDateTime T0, double Gap);
