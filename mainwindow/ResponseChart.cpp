// The response-time chart: scale rule, statistics of the range and the
// painting. The widget only gathers what a paint reads (PaintResponseChart
// draws from that alone), so tests paint into images.
#include "ResponseChart.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "Clock.h"
#include "MonitorSession.h"

namespace {

constexpr uint32_t FailureBarColor = 0xB0E5484D;
constexpr uint32_t WarnLineColor = 0xFFE3A008;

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

void PaintResponseChart(QPainter& Canvas, const TChartInput& In) {
  TPlot P{};
  P.L = 0;
  P.T = 0;
  P.R = In.Width;
  P.B = In.Height;
  P.PL = P.L + 60;
  P.PT = P.T + 24;
  P.PR = P.R - 14;
  P.PB = P.B - 22;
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
  const TChartStats Stats = ChartStatsOf(In.Samples, P.T0);
  P.Scale = ChartScaleOf(Stats);

  PaintGrid(Canvas, P, ScaleDivisions(P.Scale), In.Colors);
  PaintFailureBars(Canvas, P, In.Samples, Gap);

  if (In.WarnMs > 0 && P.Scale >= In.WarnMs) {
    Canvas.setPen(QPen(ToQColor(WarnLineColor), 1, Qt::DashLine));
    const double Y = PixelCentre(P.Y(In.WarnMs));
    Canvas.drawLine(QPointF(P.PL, Y), QPointF(P.PR, Y));
  }

  const QColor LineColor = ToQColor(In.Colors.ChartLine);
  StrokeResponseLine(Canvas, LineRuns(P, In.Samples, Gap), LineColor);

  if (Stats.Ok <= ChartMaxDots) {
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
  Canvas.drawText(QRectF(P.PL, P.T + 3, P.W, P.PT - 3 - (P.T + 3)),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                  ChartSummaryText(Stats, In.WarnMs));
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

void TResponseChart::UpdateDescription() {
  TChartStats Stats;
  if (FTarget && FSession) {
    Stats = ChartStatsOf(SamplesOf(*FTarget),
                         FSession->Clock().Now() - ChartRangeDays(FRange));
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
  if (FTarget) In.Samples = SamplesOf(*FTarget);
  In.RangeIndex = FRange;
  if (FSession) {
    In.NowTime = FSession->Clock().Now();
    In.IntervalSec = FSession->Settings().IntervalSec;
    In.TimeoutMs = FSession->Settings().TimeoutMs;
    In.WarnMs = FSession->Settings().WarnMs;
  } else {
    In.NowTime = Now();
  }
  if (FLook) In.Colors = FLook->Colors();
  return In;
}

void TResponseChart::paintEvent(QPaintEvent*) {
  QPainter Canvas(this);
  PaintResponseChart(Canvas, Input());
}
