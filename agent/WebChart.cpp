// The response-time chart as SVG, by the window's rules (ChartMath.h):
// the same scale, runs, outage bands, warning line, dots and summary, in
// the same places of a box of the same margins. Colours are classes of the
// page's style sheet, so light and dark follow the reader's choice.
#include <cstdio>

#include "ChartMath.h"
#include "WebEscape.h"
#include "WebView.h"

namespace {

struct TBox {
  double L, T, R, B;
  double PL, PT, PR, PB;
};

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

// The band between the low and the high value of every smoke sample in
// range: the upper edge forwards, the lower edge backwards.
void AppendSmoke(std::string& Out, const TChartMapping& M,
                 const QList<TSmokeSample>& Smoke) {
  QList<const TSmokeSample*> InRange;
  for (const TSmokeSample& S : Smoke)
    if (S.Time >= M.T0) InRange.append(&S);
  if (InRange.size() < 2) return;
  Out += "<path class=\"c-smoke\" d=\"";
  char Command = 'M';
  for (const TSmokeSample* S : InRange) {
    AppendPoint(Out, Command, M.X(S->Time), M.Y(S->High));
    Command = 'L';
  }
  for (qsizetype I = InRange.size() - 1; I >= 0; --I)
    AppendPoint(Out, 'L', M.X(InRange[I]->Time), M.Y(InRange[I]->Low));
  Out += "Z\"/>";
}

void AppendFailureBands(std::string& Out, const TBox& P, const TChartMapping& M,
                        const QList<TTimeBand>& Bands) {
  // At least two pixels wide, as in the window, and never past the plot.
  const double MinWidth = 2;
  for (const TTimeBand& Band : Bands) {
    const double X = M.X(Band.From);
    const double Right = std::min(std::max(M.X(Band.To), X + MinWidth), P.PR);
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

std::string RenderChartSvg(const TSvgChartInput& In) {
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
  if (P.PR - P.PL < 60 || P.PB - P.PT < 30) return Out + "</svg>";

  TChartMapping M;
  M.Left = P.PL;
  M.Bottom = P.PB;
  M.Width = P.PR - P.PL;
  M.Height = P.PB - P.PT;
  M.Span = ChartRangeDays(In.RangeIndex);
  M.T0 = In.NowTime - M.Span;
  const TChartStats Stats = ChartStatsOf(In.Samples, M.T0);
  M.Scale = ChartScaleOf(Stats);
  const double Gap = ChartGapDays(In.IntervalSec, In.TimeoutMs);

  AppendGrid(Out, P, M);
  AppendSmoke(Out, M, In.Smoke);
  AppendFailureBands(Out, P, M, ChartFailureBands(In.Samples, M.T0, Gap));
  if (In.WarnMs > 0 && M.Scale >= In.WarnMs) {
    Out += "<path class=\"c-warn\" d=\"";
    AppendPoint(Out, 'M', P.PL, M.Y(In.WarnMs));
    AppendPoint(Out, 'L', P.PR, M.Y(In.WarnMs));
    Out += "\"/>";
  }
  const QList<QList<THistSample>> Runs = ChartLineRuns(In.Samples, M.T0, Gap);
  AppendLine(Out, M, Runs);
  if (Stats.Ok <= ChartMaxDots) AppendDots(Out, M, Runs);
  Out += "<rect class=\"c-frame\" x=\"";
  AppendFixed1(Out, P.PL);
  Out += "\" y=\"";
  AppendFixed1(Out, P.PT);
  Out += "\" width=\"";
  AppendFixed1(Out, P.PR - P.PL);
  Out += "\" height=\"";
  AppendFixed1(Out, P.PB - P.PT);
  Out += "\"/>";
  AppendText(Out, "c-text", P.PL, P.T + 16, "start",
             ChartSummaryText(Stats, In.WarnMs));
  Out += "</svg>";
  return Out;
}
