// The response-time chart: scale rule, statistics of the range and the
// painting. The widget only gathers what a paint reads (PaintResponseChart
// draws from that alone), so tests paint into images.
#include "ResponseChart.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "Clock.h"
#include "MonitorSession.h"

namespace {

constexpr uint32_t FailureBarColor = 0xB0E5484D;
constexpr uint32_t LossBarColor = 0xF0D9363E;
constexpr uint32_t WarnLineColor = 0xFFE3A008;
// The smoke band: the line's colour, this much of it over the background.
constexpr int SmokeAlpha = 0x60;
// The plot area's margins in the box.
constexpr double PlotLeft = 60, PlotTop = 24, PlotRight = 14, PlotBottom = 22;

// A 1-pixel line through pixel centres, so that antialiasing keeps it crisp.
double PixelCentre(double V) { return std::floor(V) + 0.5; }

// Keeps, of the points of one run that fall into the same pixel column, the
// lowest and the highest in their order. A dense history (up to four
// checks per pixel) then draws the same picture from half the points.
QPolygonF ThinToPixelColumns(const QPolygonF& Run) {
  QPolygonF Result;
  Result.reserve(Run.size());
  qsizetype I = 0;
  while (I < Run.size()) {
    const double Column = std::floor(Run[I].x());
    qsizetype Low = I;
    qsizetype High = I;
    qsizetype J = I + 1;
    for (; J < Run.size() && std::floor(Run[J].x()) == Column; ++J) {
      if (Run[J].y() < Run[Low].y()) Low = J;
      if (Run[J].y() > Run[High].y()) High = J;
    }
    Result.append(Run[std::min(Low, High)]);
    if (Low != High) Result.append(Run[std::max(Low, High)]);
    I = J;
  }
  return Result;
}

// The response-time line, 1.5 pixels wide. A pen wider than one pixel is
// stroked by building its outline and filling it, which takes tens of
// milliseconds for a few hundred steep segments and about half a second for
// 3600 points. Two antialiased one-pixel strokes a quarter pixel apart on
// either side of the path draw the same band in a few milliseconds.
void StrokeResponseLine(QPainter& Canvas, const QList<QPolygonF>& Runs,
                        const QColor& Color) {
  QPen Pen(Color, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  Pen.setCosmetic(true);
  Canvas.setPen(Pen);
  Canvas.setBrush(Qt::NoBrush);
  for (const QPolygonF& Run : Runs) {
    if (Run.size() < 2) continue;
    const QPolygonF Thin = ThinToPixelColumns(Run);
    Canvas.drawPolyline(Thin.translated(-0.25, -0.25));
    Canvas.drawPolyline(Thin.translated(0.25, 0.25));
  }
}

struct TPlot {
  double L, T, R, B;      // the whole box
  double PL, PT, PR, PB;  // the plot area
  double W, H;
  double T0, Span, Scale;
  double X(double Time) const { return PL + (Time - T0) / Span * W; }
  double Y(double Rtt) const { return PB - std::min(Rtt, Scale) / Scale * H; }
};

void PaintGrid(QPainter& Canvas, const TPlot& P, int Divisions,
               const TSkinColors& Colors) {
  const QColor Grid = ToQColor(Colors.ChartGrid);
  const QColor Text = ToQColor(Colors.ChartAxisText);
  for (int I = 0; I <= Divisions; ++I) {
    const double Y = P.PB - P.H * I / Divisions;
    Canvas.setPen(QPen(Grid, 1));
    Canvas.drawLine(QPointF(P.PL, PixelCentre(Y)),
                    QPointF(P.PR, PixelCentre(Y)));
    Canvas.setPen(Text);
    Canvas.drawText(QRectF(P.L, Y - 8, P.PL - 6 - P.L, 16),
                    Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                    ChartValueLabel(P.Scale * I / Divisions));
  }
  const QString Format = ChartTimePattern(P.Span);
  for (int I = 0; I <= 6; ++I) {
    const double X = P.PL + P.W * I / 6;
    Canvas.setPen(QPen(Grid, 1));
    Canvas.drawLine(QPointF(PixelCentre(X), P.PT),
                    QPointF(PixelCentre(X), P.PB));
    Canvas.setPen(Text);
    // Centred under its line; the last one would reach past the right edge
    // of the box and be cut, so it ends at that edge instead.
    QRectF Box(X - 40, P.PB + 3, 80, 16);
    Qt::Alignment Align = Qt::AlignCenter;
    if (Box.right() > P.R) {
      Box.moveRight(P.R);
      Align = Qt::AlignRight | Qt::AlignVCenter;
    }
    Canvas.drawText(Box, Align | Qt::TextSingleLine,
                    FormatDateTime(Format, P.T0 + P.Span * I / 6));
  }
}

// Fills a translucent rectangle in bands of 64 rows. The raster engine hands
// a blend of more than about 95 rows to its thread pool, and for a narrow
// bar the hand-over costs a hundred times the fill itself.
void FillInBands(QPainter& Canvas, const QRect& Rect, const QColor& Color) {
  constexpr int BandRows = 64;
  for (int Y = Rect.top(); Y <= Rect.bottom(); Y += BandRows)
    Canvas.fillRect(QRect(Rect.left(), Y, Rect.width(),
                          std::min(BandRows, Rect.bottom() + 1 - Y)),
                    Color);
}

// Bars that touch or overlap are filled as one, so a long outage costs one
// fill and has the same tint as a single failure. Bars lie on whole pixels
// (a rectangle of fractional width would be filled with antialiasing, which
// is many times slower).
void PaintFailureBars(QPainter& Canvas, const TPlot& P,
                      const QList<THistSample>& Samples, double Gap) {
  const double BarWidth = std::max(2.0, P.W * Gap / P.Span);
  const QColor Color = ToQColor(FailureBarColor);
  const int Top = int(std::floor(P.PT));
  const int Height = int(std::floor(P.PB)) - Top;
  int Left = 0;
  int Right = -1;  // the bar being gathered; empty while Right < Left
  const auto Flush = [&] {
    if (Right > Left)
      FillInBands(Canvas, QRect(Left, Top, Right - Left, Height), Color);
  };
  const bool OldAntialias = Canvas.testRenderHint(QPainter::Antialiasing);
  Canvas.setRenderHint(QPainter::Antialiasing, false);
  for (const THistSample& S : Samples) {
    if (S.Time < P.T0 || S.RTT >= 0) continue;
    const double X = P.X(S.Time);
    const int BarLeft = int(std::lround(X));
    const int BarRight = int(std::lround(std::min(X + BarWidth, P.PR)));
    if (BarRight <= BarLeft) continue;
    if (BarLeft <= Right) {
      Right = std::max(Right, BarRight);
      continue;
    }
    Flush();
    Left = BarLeft;
    Right = BarRight;
  }
  Flush();
  Canvas.setRenderHint(QPainter::Antialiasing, OldAntialias);
}

// The smoke columns in the plot's pixels: the columns were worked out for
// the left edge Spread.T0, which lies up to a cycle before the plot's.
struct TColumnPlace {
  const TPlot& P;
  const TChartSpread& Spread;
  double Left(int32_t I) const {
    return P.X(Spread.T0 + P.Span * I / Spread.Columns);
  }
  double Right(int32_t I) const { return Left(I + 1); }
  double Centre(int32_t I) const { return (Left(I) + Right(I)) / 2; }
};

// p10 … p90 of every column as one band per run of answered columns.
void PaintSmokeBand(QPainter& Canvas, const TPlot& P, const TColumnPlace& Place,
                    const QList<QList<const TChartColumn*>>& Runs,
                    QColor Color) {
  Color.setAlpha(SmokeAlpha);
  // One whole-pixel rectangle per column: an antialiased polygon of a
  // thousand steps costs the rasterizer tens of milliseconds.
  const bool OldAntialias = Canvas.testRenderHint(QPainter::Antialiasing);
  Canvas.setRenderHint(QPainter::Antialiasing, false);
  for (const QList<const TChartColumn*>& Run : Runs)
    for (const TChartColumn* C : Run) {
      const int Left = int(std::lround(Place.Left(C->Index)));
      const int Right =
          std::max(Left + 1, int(std::lround(Place.Right(C->Index))));
      const int Top = int(std::lround(P.Y(C->P90)));
      const int Bottom = std::max(Top + 1, int(std::lround(P.Y(C->P10))));
      FillInBands(Canvas, QRect(Left, Top, Right - Left, Bottom - Top), Color);
    }
  Canvas.setRenderHint(QPainter::Antialiasing, OldAntialias);
}

// A bar at the bottom of every column with losses, as high as its share,
// on whole pixels and at least one wide.
void PaintLossBars(QPainter& Canvas, const TPlot& P, const TColumnPlace& Place,
                   const std::vector<TChartColumn>& Columns) {
  const bool OldAntialias = Canvas.testRenderHint(QPainter::Antialiasing);
  Canvas.setRenderHint(QPainter::Antialiasing, false);
  const QColor Color = ToQColor(LossBarColor);
  const int Bottom = int(std::floor(P.PB));
  for (const TChartColumn& C : Columns) {
    if (C.Lost <= 0) continue;
    const int Height =
        std::max(1, int(std::lround(ChartLossBarHeight(C.LostShare(), P.H))));
    const int Left = int(std::lround(Place.Left(C.Index)));
    const int Right =
        std::max(Left + 1, int(std::lround(Place.Right(C.Index))));
    Canvas.fillRect(QRect(Left, Bottom - Height, Right - Left, Height), Color);
  }
  Canvas.setRenderHint(QPainter::Antialiasing, OldAntialias);
}

// The outage bands of the smoke chart: only those at least a column wide
// (a single lost check among several is the loss bar's).
void PaintOutageBands(QPainter& Canvas, const TPlot& P,
                      const QList<TTimeBand>& Bands, double Column) {
  const QColor Color = ToQColor(FailureBarColor);
  const int Top = int(std::floor(P.PT));
  const int Height = int(std::floor(P.PB)) - Top;
  const bool OldAntialias = Canvas.testRenderHint(QPainter::Antialiasing);
  Canvas.setRenderHint(QPainter::Antialiasing, false);
  for (const TTimeBand& Band : Bands) {
    if (!ChartDrawsFailureBand(P.X(Band.To) - P.X(Band.From), Column)) continue;
    const int Left = int(std::lround(P.X(Band.From)));
    const int Right = int(std::lround(
        std::min(std::max(P.X(Band.To), P.X(Band.From) + 2), P.PR)));
    if (Right > Left)
      FillInBands(Canvas, QRect(Left, Top, Right - Left, Height), Color);
  }
  Canvas.setRenderHint(QPainter::Antialiasing, OldAntialias);
}

// The median line through the columns' centres, per run.
QList<QPolygonF> MedianRuns(const TPlot& P, const TColumnPlace& Place,
                            const QList<QList<const TChartColumn*>>& Runs) {
  QList<QPolygonF> Lines;
  for (const QList<const TChartColumn*>& Run : Runs) {
    QPolygonF Points;
    Points.reserve(Run.size());
    for (const TChartColumn* C : Run)
      Points.append(QPointF(Place.Centre(C->Index), P.Y(C->Median)));
    Lines.append(Points);
  }
  return Lines;
}

void PaintSummaryLine(QPainter& Canvas, const QRectF& Box,
                      const TChartStats& Stats, int WarnMs,
                      const TPeriodFigures& Figures) {
  constexpr auto Flags = Qt::AlignVCenter | Qt::TextSingleLine;
  const auto [Left, Right] =
      ChartHeaderParts(ChartSummaryText(Stats, WarnMs),
                       ChartQualityText(Figures), Canvas.font(), Box.width());
  Canvas.drawText(Box, Qt::AlignLeft | Flags, Left);
  if (!Right.isEmpty()) Canvas.drawText(Box, Qt::AlignRight | Flags, Right);
}

// The core's runs of joined points, in the plot's pixels.
QList<QPolygonF> LineRuns(const TPlot& P, const QList<THistSample>& Samples,
                          double Gap) {
  QList<QPolygonF> Runs;
  for (const QList<THistSample>& Run : ChartLineRuns(Samples, P.T0, Gap)) {
    QPolygonF Points;
    Points.reserve(Run.size());
    for (const THistSample& S : Run)
      Points.append(QPointF(P.X(S.Time), P.Y(S.RTT)));
    Runs.append(Points);
  }
  return Runs;
}

}  // namespace

QString ChartQualityText(const TPeriodFigures& Figures) {
  if (Figures.Checks <= Figures.Lost || Figures.P95 < 0) return {};
  return QStringLiteral("Jitter %1   ·   p95 %2")
      .arg(FormatQualityMs(Figures.Jitter), FormatQualityMs(Figures.P95));
}

std::pair<QString, QString> ChartHeaderParts(const QString& Summary,
                                             const QString& Quality,
                                             const QFont& Font, double Width) {
  if (Quality.isEmpty()) return {Summary, {}};
  const QString Whole = Summary + QStringLiteral("   ·   ") + Quality;
  const QFontMetricsF Metrics(Font);
  if (Metrics.horizontalAdvance(Whole) <= Width) return {Whole, {}};
  const QString Right = QStringLiteral("   ·   ") + Quality;
  const double Room = Width - Metrics.horizontalAdvance(Right);
  return {Metrics.elidedText(Summary, Qt::ElideRight, Room), Right};
}

double ChartPlotWidth(int Width) { return Width - PlotLeft - PlotRight; }

TChartSpread ChartSpreadOf(int RangeIndex, int Width, TDateTime NowTime,
                           const QList<THistSample>& Samples,
                           const std::vector<TMinuteAggregate>& Minutes) {
  TChartSpread Spread;
  const double PlotWidth = ChartPlotWidth(Width);
  const double Span = ChartRangeDays(RangeIndex);
  Spread.T0 = NowTime - Span;
  if (ChartRangeFromMinutes(RangeIndex)) {
    Spread.Columns = ChartMinuteColumns(RangeIndex, PlotWidth);
    Spread.Items =
        ChartColumnsOfMinutes(Minutes, Spread.T0, Span, Spread.Columns);
  } else {
    Spread.Columns = std::max(1, int(PlotWidth));
    Spread.Items =
        ChartColumnsOfSamples(Samples, Spread.T0, Span, Spread.Columns);
  }
  return Spread;
}

void PaintResponseChart(QPainter& Canvas, const TChartInput& In) {
  TPlot P{};
  P.L = 0;
  P.T = 0;
  P.R = In.Width;
  P.B = In.Height;
  P.PL = P.L + PlotLeft;
  P.PT = P.T + PlotTop;
  P.PR = P.R - PlotRight;
  P.PB = P.B - PlotBottom;
  P.W = P.PR - P.PL;
  P.H = P.PB - P.PT;

  Canvas.setRenderHint(QPainter::Antialiasing, true);
  Canvas.fillRect(QRectF(P.L, P.T, P.R - P.L, P.B - P.T),
                  ToQColor(In.Colors.ChartBack));
  QFont Font = Canvas.font();
  Font.setPixelSize(11);
  Font.setBold(false);
  Font.setItalic(false);
  Canvas.setFont(Font);
  if (P.W < 60 || P.H < 30) return;

  if (!In.HasTarget) {
    Canvas.setPen(ToQColor(In.Colors.ChartHint));
    Canvas.drawText(
        QRectF(P.L, P.T, P.R - P.L, P.B - P.T),
        Qt::AlignCenter | Qt::TextSingleLine,
        QStringLiteral("Ziel in der Tabelle auswählen, um den Verlauf der "
                       "Antwortzeit zu sehen."));
    return;
  }

  P.Span = ChartRangeDays(In.RangeIndex);
  P.T0 = In.NowTime - P.Span;
  const double Gap = ChartGapDays(In.IntervalSec, In.TimeoutMs);
  TChartSpread Own;
  if (In.Spread.Columns <= 0)
    Own = ChartSpreadOf(In.RangeIndex, In.Width, In.NowTime, In.Samples,
                        In.Minutes);
  const TChartSpread& Spread = In.Spread.Columns > 0 ? In.Spread : Own;
  const bool FromMinutes = ChartRangeFromMinutes(In.RangeIndex);
  const TChartStats Stats = FromMinutes ? ChartStatsOfColumns(Spread.Items)
                                        : ChartStatsOf(In.Samples, P.T0);
  P.Scale = ChartScaleOf(Stats);
  // The minute ranges always draw their columns: a column there is a
  // minute's figures, not a check.
  const bool Smoke = FromMinutes || ChartColumnsShowSpread(Spread.Items);
  const TColumnPlace Place{P, Spread};
  const QList<QList<const TChartColumn*>> Answered =
      Smoke ? ChartAnsweredRuns(Spread.Items)
            : QList<QList<const TChartColumn*>>();
  const QColor LineColor = ToQColor(In.Colors.ChartLine);

  PaintGrid(Canvas, P, ScaleDivisions(P.Scale), In.Colors);
  // Columns worked out a cycle ago may reach left of the plot.
  Canvas.save();
  Canvas.setClipRect(QRectF(P.PL, P.PT, P.W, P.H + 1));
  if (Smoke) {
    PaintSmokeBand(Canvas, P, Place, Answered, LineColor);
    if (!FromMinutes)
      PaintOutageBands(Canvas, P, ChartFailureBands(In.Samples, P.T0, Gap),
                       P.W / Spread.Columns);
    PaintLossBars(Canvas, P, Place, Spread.Items);
  } else {
    PaintFailureBars(Canvas, P, In.Samples, Gap);
  }
  Canvas.restore();

  if (In.WarnMs > 0 && P.Scale >= In.WarnMs) {
    Canvas.setPen(QPen(ToQColor(WarnLineColor), 1, Qt::DashLine));
    const double Y = PixelCentre(P.Y(In.WarnMs));
    Canvas.drawLine(QPointF(P.PL, Y), QPointF(P.PR, Y));
  }

  if (Smoke) {
    Canvas.save();
    Canvas.setClipRect(QRectF(P.PL, P.PT, P.W, P.H + 1));
    StrokeResponseLine(Canvas, MedianRuns(P, Place, Answered), LineColor);
    Canvas.restore();
  } else {
    StrokeResponseLine(Canvas, LineRuns(P, In.Samples, Gap), LineColor);
  }

  if (!Smoke && Stats.Ok <= ChartMaxDots) {
    Canvas.setPen(Qt::NoPen);
    Canvas.setBrush(LineColor);
    for (const THistSample& S : In.Samples)
      if (S.Time >= P.T0 && S.RTT >= 0)
        Canvas.drawEllipse(QRectF(P.X(S.Time) - 2, P.Y(S.RTT) - 2, 4, 4));
  }

  Canvas.setBrush(Qt::NoBrush);
  Canvas.setPen(QPen(ToQColor(In.Colors.ChartFrame), 1));
  Canvas.drawRect(QRectF(PixelCentre(P.PL), PixelCentre(P.PT),
                         std::floor(P.PR) - std::floor(P.PL),
                         std::floor(P.PB) - std::floor(P.PT)));

  Canvas.setPen(ToQColor(In.Colors.ChartText));
  PaintSummaryLine(Canvas, QRectF(P.PL, P.T + 3, P.W, P.PT - 3 - (P.T + 3)),
                   Stats, In.WarnMs, In.Figures);
}

QString ChartDescriptionText(const TTarget* T, int RangeIndex,
                             const TChartStats& Stats) {
  if (!T)
    return QStringLiteral(
        "Kein Ziel gewählt: das Diagramm zeigt die Antwortzeiten des in der "
        "Tabelle gewählten Ziels.");
  const QString Who =
      T->Name.isEmpty() ? QStringLiteral("%1, %2").arg(
                              ShownText(T->AddressText()), T->CheckText())
                        : QStringLiteral("%1 (%2, %3)")
                              .arg(ShownText(T->Name),
                                   ShownText(T->AddressText()), T->CheckText());
  const QStringList Ranges = ChartRangeTexts();
  const QString Range = Ranges.value(
      RangeIndex >= 0 && RangeIndex < Ranges.size() ? RangeIndex : 0);
  const int Total = Stats.Ok + Stats.Fail;
  if (Total == 0)
    return QStringLiteral("%1, letzte %2: noch keine Prüfung").arg(Who, Range);
  const QString Average = Stats.Ok > 0 ? FormatRtt(Stats.Sum / Stats.Ok)
                                       : QStringLiteral("keine Antwort");
  return QStringLiteral(
             "%1, letzte %2: Mittel %3, Verlust %4 % (%5 %6, %7 "
             "ohne Antwort)")
      .arg(Who, Range, Average,
           FormatFixed(double(int64_t(Stats.Fail) * 100) / Total, 1))
      .arg(Total)
      .arg(Total == 1 ? QStringLiteral("Prüfung") : QStringLiteral("Prüfungen"))
      .arg(Stats.Fail);
}

// --- The widget
// ----------------------------------------------------------------

namespace {

// A screen reader announces the chart as a chart; its name and description
// are the widget's accessible ones.
class TChartAccessible : public QAccessibleWidget {
 public:
  explicit TChartAccessible(QWidget* Chart)
      : QAccessibleWidget(Chart, QAccessible::Chart) {}
};

QList<THistSample> SamplesOf(const TTarget& T) {
  QList<THistSample> Samples;
  const int32_t N = T.HistoryCount();
  Samples.reserve(N);
  for (int32_t I = 0; I < N; ++I) Samples.append(T.HistoryItem(I));
  return Samples;
}

QAccessibleInterface* ChartAccessibleFactory(const QString& ClassName,
                                             QObject* Object) {
  if (ClassName != QLatin1String("TResponseChart") || !Object->isWidgetType())
    return nullptr;
  return new TChartAccessible(static_cast<QWidget*>(Object));
}

}  // namespace

TResponseChart::TResponseChart(QWidget* Parent) : QWidget(Parent) {
  static const bool Installed = [] {
    QAccessible::installFactory(ChartAccessibleFactory);
    return true;
  }();
  Q_UNUSED(Installed);
  setAccessibleName(QStringLiteral("Verlauf der Antwortzeit"));
  UpdateDescription();
}

void TResponseChart::Refresh() {
  update();
  UpdateDescription();
}

void TResponseChart::MinutesChanged() {
  FSpreadKey = {};
  Refresh();
}

TDateTime TResponseChart::NowTime() const {
  return FSession ? FSession->Clock().Now() : Now();
}

void TResponseChart::UpdateSpread(const QList<THistSample>& Samples) const {
  const TSpreadKey Key{FTarget, FTarget ? FTarget->Id : 0,
                       FTarget ? FTarget->Quality.Generation() : 0, FRange,
                       width()};
  if (Key == FSpreadKey) return;
  FSpreadKey = Key;
  FSpread = {};
  FFigures = {};
  if (!FTarget) return;
  const TDateTime To = NowTime();
  const TDateTime From = To - ChartRangeDays(FRange);
  if (ChartRangeFromMinutes(FRange)) {
    const std::vector<TMinuteAggregate> Minutes =
        MinuteAggregates(*FTarget, From, To);
    FSpread = ChartSpreadOf(FRange, width(), To, Samples, Minutes);
    FFigures = PeriodFiguresOfMinutes(Minutes);
  } else {
    FSpread = ChartSpreadOf(FRange, width(), To, Samples, {});
    FFigures = PeriodFigures(*FTarget, From, To);
  }
}

void TResponseChart::UpdateDescription() {
  TChartStats Stats;
  if (FTarget && FSession) {
    if (ChartRangeFromMinutes(FRange)) {
      UpdateSpread({});
      Stats = ChartStatsOfColumns(FSpread.Items);
    } else {
      const QList<THistSample> Samples = SamplesOf(*FTarget);
      UpdateSpread(Samples);
      Stats = ChartStatsOf(Samples, NowTime() - ChartRangeDays(FRange));
    }
  }
  const QString Text = ChartDescriptionText(FTarget, FRange, Stats);
  // Only a change is announced to a screen reader.
  if (Text != accessibleDescription()) setAccessibleDescription(Text);
}

void TResponseChart::Attach(const TMonitorSession* Session, const TSkin* Look) {
  FSession = Session;
  FLook = Look;
  Refresh();
}

void TResponseChart::ShowTarget(const TTarget* T) {
  FTarget = T;
  // Another target at the same place and generation is not the old one.
  FSpreadKey = {};
  Refresh();
}

void TResponseChart::SetRange(int RangeIndex) {
  FRange = RangeIndex;
  Refresh();
}

TChartInput TResponseChart::Input() const {
  TChartInput In;
  In.Width = width();
  In.Height = height();
  In.HasTarget = FTarget != nullptr;
  // The minute ranges draw from their columns alone.
  if (FTarget && !ChartRangeFromMinutes(FRange))
    In.Samples = SamplesOf(*FTarget);
  In.RangeIndex = FRange;
  In.NowTime = NowTime();
  if (FSession) {
    In.IntervalSec = FSession->Settings().IntervalSec;
    In.TimeoutMs = FSession->Settings().TimeoutMs;
    In.WarnMs = FSession->Settings().WarnMs;
  }
  if (FTarget) {
    UpdateSpread(In.Samples);
    In.Spread = FSpread;
    In.Figures = FFigures;
  }
  if (FLook) In.Colors = FLook->Colors();
  return In;
}

void TResponseChart::paintEvent(QPaintEvent*) {
  QPainter Canvas(this);
  PaintResponseChart(Canvas, Input());
}
