#pragma once
// The smoke chart's columns: the checks that fall into one pixel column of
// a chart, reduced to their spread (p10, median, p90 of the answers) and
// the share lost. Where a column holds several checks the chart draws the
// spread as a band behind the median line and the share lost as a bar at
// the bottom; with at most one check per column it draws as before. From
// the kept history for the ranges it covers, from the minute aggregates
// for the longer ones. The window and the agent's web view draw with the
// same columns.

#include <QList>

#include <vector>

#include "ChartMath.h"
#include "MinuteRing.h"
#include "uMonitor.h"

// True for the ranges longer than the kept history ("6 Stunden",
// "24 Stunden"): they draw from the minute aggregates.
bool ChartRangeFromMinutes(int RangeIndex);
// The columns a range of minute aggregates is spread across on a plot
// PlotWidth pixels wide: one per pixel, and no more than the range has
// minutes.
int ChartMinuteColumns(int RangeIndex, double PlotWidth);

struct TChartColumn {
  int32_t Index = 0;  // 0 … Columns - 1, left to right
  int32_t Checks = 0;
  int32_t Lost = 0;
  // Milliseconds; -1 when no check of the column was answered.
  double P10 = -1;
  double Median = -1;
  double P90 = -1;
  double LostShare() const { return Checks > 0 ? double(Lost) / Checks : 0; }
};

// The columns (only those that hold checks, left to right) of the samples
// from T0 over Span days spread across Columns columns; later samples are
// left out. Percentiles by nearest rank, as the statistics take them.
std::vector<TChartColumn> ChartColumnsOfSamples(
    const QList<THistSample>& Samples, TDateTime T0, double Span, int Columns);
// The same of minute aggregates: a minute belongs to the column of its
// start. A column of one minute takes its figures; of several, the median
// is the answer-weighted median of the minutes' medians and p10 and p90
// the answer-weighted means of theirs (the answers themselves are gone).
std::vector<TChartColumn> ChartColumnsOfMinutes(
    const std::vector<TMinuteAggregate>& Minutes, TDateTime T0, double Span,
    int Columns);
// The statistics of a range drawn from columns of minute aggregates: the
// counts, the average of the medians weighted by answers, and the scale's
// top at the highest p90 (single outliers of a day would flatten the band
// otherwise).
TChartStats ChartStatsOfColumns(const std::vector<TChartColumn>& Columns);
// Runs of neighbouring columns with answers: the band and the median line
// are joined within one run only.
QList<QList<const TChartColumn*>> ChartAnsweredRuns(
    const std::vector<TChartColumn>& Columns);
// True when any column holds more than one check: the chart then draws
// the band, the median line and the loss bars.
bool ChartColumnsShowSpread(const std::vector<TChartColumn>& Columns);
// A loss bar's height on a plot of PlotHeight: the share lost of the
// lowest quarter of the plot.
double ChartLossBarHeight(double LostShare, double PlotHeight);
// Whether an outage band Width pixels wide is drawn on a chart whose
// columns are Column pixels wide when it shows the spread (0 when not):
// a band narrower than a column (a single lost check among several) is
// left to the loss bar, so that its height can show the share.
bool ChartDrawsFailureBand(double Width, double Column);
