// The response-time chart as SVG, by the window's rules (ChartMath.h):
// the same scale, runs, outage bands, warning line, dots and summary, in
// the same places of a box of the same margins. Colours are classes of the
// page's style sheet, so light and dark follow the reader's choice.
#include <algorithm>
#include <cstdio>

#include "ChartColumns.h"
#include "ChartMath.h"
#include "WebEscape.h"
#include "WebView.h"

namespace {

// The outer edges of the picture, then those of the plot inside its margins. SVG's y grows
// downwards, so PB is larger than PT.
struct TBox {
  double L, T, R, B;
  double PL, PT, PR, PB;
};

// V must be of ordinary coordinate size: snprintf's return value is taken as the length, so the
// text has to fit the buffer.
void AppendFixed1(std::string& Out, double V) {
  char Buffer[32];
  const int N = std::snprintf(Buffer, sizeof Buffer, "%.1f", V);
  Out.append(Buffer, size_t(N));
}

void AppendPoint(std::string& Out, char Command, double X, double Y) {
  Out += Command;
  AppendFixed1(Out, X);
  Out += ' ';
  AppendFixed1(Out, Y);
}

// Only Text is escaped. Class and Anchor go into the attributes as they are, so callers pass
// literals.
void AppendText(std::string& Out, const char* Class, double X, double Y,
                const char* Anchor, const QString& Text) {
  Out += "<text class=\"";
  Out += Class;
  Out += "\" x=\"";
  AppendFixed1(Out, X);
  Out += "\" y=\"";
  AppendFixed1(Out, Y);
  Out += "\" text-anchor=\"";
  Out += Anchor;
  Out += "\">";
  AppendHtml(Out, Text);
  Out += "</text>";
}

void AppendGrid(std::string& Out, const TBox& P, const TChartMapping& M) {
  const int Divisions = ScaleDivisions(M.Scale);
  Out += "<path class=\"c-grid\" d=\"";
  // Both ends count: 4 divisions give 5 lines, the first on the bottom edge and the last on the
  // top edge. All grid lines share one path element.
  for (int I = 0; I <= Divisions; ++I) {
    const double Y = P.PB - M.Height * I / Divisions;
    AppendPoint(Out, 'M', P.PL, Y);
    AppendPoint(Out, 'L', P.PR, Y);
  }
  for (int I = 0; I <= 6; ++I) {
    const double X = P.PL + M.Width * I / 6;
    AppendPoint(Out, 'M', X, P.PT);
    AppendPoint(Out, 'L', X, P.PB);
  }
  Out += "\"/>";
  for (int I = 0; I <= Divisions; ++I)
    AppendText(Out, "c-axis", P.PL - 6, P.PB - M.Height * I / Divisions + 4,
               "end", ChartValueLabel(M.Scale * I / Divisions));
  const QString Pattern = ChartTimePattern(M.Span);
  for (int I = 0; I <= 6; ++I) {
    const double X = P.PL + M.Width * I / 6;
    // The last label would reach past the right edge: it ends there.
    AppendText(Out, "c-axis", I == 6 ? P.R : X, P.PB + 15,
               I == 6 ? "end" : "middle",
               FormatDateTime(Pattern, M.T0 + M.Span * I / 6));
  }
}

// The columns of the smoke chart, in pixels of the plot.
struct TColumnPlace {
  // A reference, so the mapping must outlive this object.
  const TChartMapping& M;
  int Columns;
  // Right(I) equals Left(I + 1), so neighbouring columns meet without a gap. With a plot 600 wide
  // and 300 columns, column 3 reaches from 6 to 8 past the left edge.
  double Left(int32_t I) const { return M.Left + M.Width * I / Columns; }
  double Right(int32_t I) const { return M.Left + M.Width * (I + 1) / Columns; }
  double Centre(int32_t I) const { return (Left(I) + Right(I)) / 2; }
};

// p10 … p90 of every column as one band per run: the upper edge forwards,
// the lower edge backwards, each column as wide as it is.
void AppendSmoke(std::string& Out, const TColumnPlace& P,
                 const QList<QList<const TChartColumn*>>& Runs) {
  Out += "<path class=\"c-smoke\" d=\"";
  for (const QList<const TChartColumn*>& Run : Runs) {
    // Each run starts with its own M, so nothing is drawn across the columns between two runs.
    char Command = 'M';
    for (const TChartColumn* C : Run) {
      AppendPoint(Out, Command, P.Left(C->Index), P.M.Y(C->P90));
      AppendPoint(Out, 'L', P.Right(C->Index), P.M.Y(C->P90));
      Command = 'L';
    }
    // The index is signed so that the countdown can pass 0 and end the loop.
    for (qsizetype I = Run.size() - 1; I >= 0; --I) {
      AppendPoint(Out, 'L', P.Right(Run[I]->Index), P.M.Y(Run[I]->P10));
      AppendPoint(Out, 'L', P.Left(Run[I]->Index), P.M.Y(Run[I]->P10));
    }
    Out += 'Z';
  }
  Out += "\"/>";
}

void AppendMedianLine(std::string& Out, const TColumnPlace& P,
                      const QList<QList<const TChartColumn*>>& Runs) {
  Out += "<path class=\"c-line\" d=\"";
  for (const QList<const TChartColumn*>& Run : Runs) {
    char Command = 'M';
    for (const TChartColumn* C : Run) {
      AppendPoint(Out, Command, P.Centre(C->Index), P.M.Y(C->Median));
      Command = 'L';
    }
  }
  Out += "\"/>";
}

// A bar at the bottom of every column with losses, as high as its share.
void AppendLossBars(std::string& Out, const TColumnPlace& P,
                    const std::vector<TChartColumn>& Columns) {
  for (const TChartColumn& C : Columns) {
    if (C.Lost <= 0) continue;
    const double Height = ChartLossBarHeight(C.LostShare(), P.M.Height);
    Out += "<rect class=\"c-loss\" x=\"";
    AppendFixed1(Out, P.Left(C.Index));
    Out += "\" y=\"";
    AppendFixed1(Out, P.M.Bottom - Height);
    Out += "\" width=\"";
    // At least one unit wide, so that a loss stays visible when the columns are narrower than
    // that.
    AppendFixed1(Out, std::max(1.0, P.Right(C.Index) - P.Left(C.Index)));
    Out += "\" height=\"";
    AppendFixed1(Out, Height);
    Out += "\"/>";
  }
}

void AppendFailureBands(std::string& Out, const TBox& P, const TChartMapping& M,
                        const QList<TTimeBand>& Bands, double Column) {
  // At least two pixels wide, as in the window, and never past the plot.
  const double MinWidth = 2;
  for (const TTimeBand& Band : Bands) {
    // Column is the width of one smoke column, or 0 when no smoke is drawn. The test gets the
    // band's true width, before the minimum below widens it.
    if (!ChartDrawsFailureBand(M.X(Band.To) - M.X(Band.From), Column)) continue;
    const double X = M.X(Band.From);
    // A band from 100 to 100.5 is drawn up to 102; one that starts 1 before the plot's right edge
    // is cut to a width of 1.
    const double Right = std::min(std::max(M.X(Band.To), X + MinWidth), P.PR);
    // What begins at or beyond the right edge has no width left and is dropped.
    if (Right <= X) continue;
    Out += "<rect class=\"c-fail\" x=\"";
    AppendFixed1(Out, X);
    Out += "\" y=\"";
    AppendFixed1(Out, P.PT);
    Out += "\" width=\"";
    AppendFixed1(Out, Right - X);
    Out += "\" height=\"";
    AppendFixed1(Out, P.PB - P.PT);
    Out += "\"/>";
  }
}

// One subpath per run, so the line breaks between runs. A run of a single sample is a lone M,
// which SVG does not stroke; it shows only if AppendDots is called too.
void AppendLine(std::string& Out, const TChartMapping& M,
                const QList<QList<THistSample>>& Runs) {
  Out += "<path class=\"c-line\" d=\"";
  for (const QList<THistSample>& Run : Runs) {
    char Command = 'M';
    for (const THistSample& S : Run) {
      AppendPoint(Out, Command, M.X(S.Time), M.Y(S.RTT));
      Command = 'L';
    }
  }
  Out += "\"/>";
}

void AppendDots(std::string& Out, const TChartMapping& M,
                const QList<QList<THistSample>>& Runs) {
  for (const QList<THistSample>& Run : Runs)
    for (const THistSample& S : Run) {
      Out += "<circle class=\"c-dot\" cx=\"";
      AppendFixed1(Out, M.X(S.Time));
      Out += "\" cy=\"";
      AppendFixed1(Out, M.Y(S.RTT));
      Out += "\" r=\"2\"/>";
    }
}

}  // namespace

// SVG paints in document order, so the order of the calls is the stacking: grid, smoke, outage
// bands, loss bars, warning line, response line with dots, frame, summary.
std::string RenderChartSvg(const TSvgChartInput& In) {
  // Margins are 60 left, 24 top, 14 right and 22 bottom: a picture of 800 by 300 has a plot from
  // 60 to 786 and from 24 to 278, thus 726 by 254.
  const TBox P{0,  0,  double(In.Width), double(In.Height),
               60, 24, In.Width - 14.0,  In.Height - 22.0};
  std::string Out;
  Out.reserve(16384);
  Out +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" "
      "role=\"img\" aria-label=\"Verlauf der Antwortzeit\" viewBox=\"0 0 ";
  Out += std::to_string(In.Width) + ' ' + std::to_string(In.Height);
  Out += "\"><rect class=\"c-back\" x=\"0\" y=\"0\" width=\"" +
         std::to_string(In.Width) + "\" height=\"" + std::to_string(In.Height) +
         "\"/>";
  // Too small for a useful plot: only the background is returned. Past this point the plot's width
  // and height are positive, so the divisions below are sound.
  if (P.PR - P.PL < 60 || P.PB - P.PT < 30) return Out + "</svg>";

  TChartMapping M;
  M.Left = P.PL;
  M.Bottom = P.PB;
  M.Width = P.PR - P.PL;
  M.Height = P.PB - P.PT;
  // Span is in days, so T0, the time at the plot's left edge, is in the same unit as NowTime.
  M.Span = ChartRangeDays(In.RangeIndex);
  M.T0 = In.NowTime - M.Span;
  const bool FromMinutes = ChartRangeFromMinutes(In.RangeIndex);
  // Samples are grouped into one column per whole unit of width, 726 in the example above.
  const int Columns = FromMinutes ? ChartMinuteColumns(In.RangeIndex, M.Width)
                                  : std::max(1, int(M.Width));
  const std::vector<TChartColumn> Spread =
      FromMinutes ? ChartColumnsOfMinutes(In.Minutes, M.T0, M.Span, Columns)
                  : ChartColumnsOfSamples(In.Samples, M.T0, M.Span, Columns);
  // Taken from the same source as the columns, so that scale and summary describe what is drawn.
  const TChartStats Stats = FromMinutes ? ChartStatsOfColumns(Spread)
                                        : ChartStatsOf(In.Samples, M.T0);
  // Must be set before AppendGrid, which labels its lines from it.
  M.Scale = ChartScaleOf(Stats);
  const double Gap = ChartGapDays(In.IntervalSec, In.TimeoutMs);
  // The minute aggregates are drawn as columns even when each holds one
  // check (a check a minute or fewer): there are no samples to draw.
  const bool Smoke = FromMinutes || ChartColumnsShowSpread(Spread);
  // Columns must be the count Spread was made with, as the place of a column follows from its
  // index and this count.
  const TColumnPlace Place{M, Columns};
  // These runs point into Spread, which must therefore stay alive and unchanged until the last
  // drawing call.
  const QList<QList<const TChartColumn*>> Answered = ChartAnsweredRuns(Spread);

  AppendGrid(Out, P, M);
  if (Smoke) AppendSmoke(Out, Place, Answered);
  // Outage bands are derived from single samples, so ranges drawn from minutes go without them and
  // show losses only as bars.
  if (!FromMinutes)
    AppendFailureBands(Out, P, M, ChartFailureBands(In.Samples, M.T0, Gap),
                       Smoke ? M.Width / Columns : 0);
  if (Smoke) AppendLossBars(Out, Place, Spread);
  // Left out when no limit is set or when it lies above the scale, where the line would fall
  // outside the plot.
  if (In.WarnMs > 0 && M.Scale >= In.WarnMs) {
    Out += "<path class=\"c-warn\" d=\"";
    AppendPoint(Out, 'M', P.PL, M.Y(In.WarnMs));
    AppendPoint(Out, 'L', P.PR, M.Y(In.WarnMs));
    Out += "\"/>";
  }
  if (Smoke) {
    AppendMedianLine(Out, Place, Answered);
  } else {
    const QList<QList<THistSample>> Runs = ChartLineRuns(In.Samples, M.T0, Gap);
    AppendLine(Out, M, Runs);
    // Each dot is an element of its own, so beyond ChartMaxDots answers the line stands alone and
    // the page stays small.
    if (Stats.Ok <= ChartMaxDots) AppendDots(Out, M, Runs);
  }
  // Drawn after the data, so that bands and bars do not cover the plot's border.
  Out += "<rect class=\"c-frame\" x=\"";
  AppendFixed1(Out, P.PL);
  Out += "\" y=\"";
  AppendFixed1(Out, P.PT);
  Out += "\" width=\"";
  AppendFixed1(Out, P.PR - P.PL);
  Out += "\" height=\"";
  AppendFixed1(Out, P.PB - P.PT);
  Out += "\"/>";
  // The baseline at 16 lies within the top margin of 24, clear of the plot.
  AppendText(Out, "c-text", P.PL, P.T + 16, "start",
             ChartSummaryText(Stats, In.WarnMs));
  Out += "</svg>";
  return Out;
}
