/*
 * Works out what the response-time chart shows without drawing it: scale, ranges, statistics, line
 * runs, outage bands and captions. Times and spans are in days, hence the divisions by 1440 and
 * SecsPerDay. A negative RTT stands for a check without answer, and the functions that walk the
 * samples skip those before T0. Line runs and failure bands compare a sample with what came before
 * it, so they need the samples in time order.
 */
#include "ChartMath.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QLocale>

namespace {

constexpr std::array<int, 5> ChartRangeMinutes{5, 15, 60, 360, 1440};

}  // namespace

double NiceScaleMax(double X) {
  if (X <= 0) return 1;
  const double P = std::pow(10.0, std::floor(std::log10(X)));
  const double F = X / P;
  // The first step that is large enough wins: 37 is 3.7 times 10 and gives 50, while 80 passes
  // every step and gives 100 below.
  for (double Step : {1.0, 2.0, 2.5, 5.0})
    if (F <= Step) return P * Step;
  return 10 * P;
}

int ScaleDivisions(double X) {
  if (X <= 0) return 4;
  const double F = X / std::pow(10.0, std::floor(std::log10(X)));
  // Compared with a tolerance because the division by a power of ten may round. A scale of 50 gets
  // 5 intervals of 10, one of 20 gets 4 of 5.
  return std::abs(F - 2.5) <= 0.01 || std::abs(F - 5) <= 0.01 ? 5 : 4;
}

double ChartRangeDays(int RangeIndex) {
  if (RangeIndex < 0 || RangeIndex >= int(ChartRangeMinutes.size()))
    RangeIndex = 0;
  return ChartRangeMinutes[RangeIndex] / 1440.0;
}

QStringList ChartRangeTexts() {
  return {QStringLiteral("5 Minuten"), QStringLiteral("15 Minuten"),
          QStringLiteral("1 Stunde"), QStringLiteral("6 Stunden"),
          QStringLiteral("24 Stunden")};
}

double ChartGapDays(int IntervalSec, int TimeoutMs) {
  return std::max(double(IntervalSec), TimeoutMs / 1000.0) / SecsPerDay;
}

TChartStats ChartStatsOf(const QList<THistSample>& Samples, TDateTime T0) {
  TChartStats Stats;
  for (const THistSample& S : Samples) {
    if (S.Time < T0) continue;
    if (S.RTT >= 0) {
      Stats.MaxRtt = std::max(Stats.MaxRtt, double(S.RTT));
      Stats.Sum += S.RTT;
      ++Stats.Ok;
    } else {
      ++Stats.Fail;
    }
  }
  return Stats;
}

double ChartScaleOf(const TChartStats& Stats) {
  // Leaves 15 % of headroom: a highest value of 40 becomes 46 and the scale 50. The floor of 2
  // keeps very short times, or a range without answers, from stretching the axis.
  return NiceScaleMax(std::max(Stats.MaxRtt * 1.15, 2.0));
}

QString ChartSummaryText(const TChartStats& Stats, int WarnMs) {
  const int Total = Stats.Ok + Stats.Fail;
  QString Text = QStringLiteral("%1 Prüfungen im Zeitraum, %2 ohne Antwort")
                     .arg(Total)
                     .arg(Stats.Fail);
  if (Total > 0)
    Text += QStringLiteral(" (%1 %)").arg(
        FormatFixed(double(int64_t(Stats.Fail) * 100) / Total, 1));
  if (Stats.Ok > 0)
    Text += QStringLiteral("   ·   Ø %1   ·   max. %2")
                .arg(FormatRtt(Stats.Sum / Stats.Ok), FormatRtt(Stats.MaxRtt));
  if (WarnMs > 0)
    Text += QStringLiteral("   ·   Warnschwelle %1 ms").arg(WarnMs);
  return Text;
}

QList<QList<THistSample>> ChartLineRuns(const QList<THistSample>& Samples,
                                        TDateTime T0, double Gap) {
  QList<QList<THistSample>> Runs;
  bool PenDown = false;
  double PrevTime = 0;
  for (const THistSample& S : Samples) {
    if (S.Time < T0) continue;
    if (S.RTT < 0) {
      PenDown = false;
      continue;
    }
    // With a gap of 1 s, answers at 0, 2 and 7 s make two runs, as the last is 5 s after its
    // predecessor.
    if (!PenDown || S.Time - PrevTime > 3 * Gap)
      Runs.append(QList<THistSample>());
    Runs.last().append(S);
    PenDown = true;
    PrevTime = S.Time;
  }
  return Runs;
}

QList<TTimeBand> ChartFailureBands(const QList<THistSample>& Samples,
                                   TDateTime T0, double Gap) {
  QList<TTimeBand> Bands;
  for (const THistSample& S : Samples) {
    if (S.Time < T0 || S.RTT >= 0) continue;
    // A check that came a little late still continues the band: only an
    // answer in between (a whole gap length) separates two bands.
    if (!Bands.isEmpty() && S.Time <= Bands.last().To + Gap / 4) {
      // With a gap of 4 s, failures at 0 and 4.5 s become one band from 0 to 8.5 s, since the
      // second is within 1 s of the first one's end.
      Bands.last().To = std::max(Bands.last().To, S.Time + Gap);
      continue;
    }
    Bands.append({S.Time, S.Time + Gap});
  }
  return Bands;
}

QString ChartValueLabel(double Ms) {
  QString Text = FormatFixed(Ms, 2);
  const QChar Sep = QLocale().decimalPoint().at(0);
  while (Text.endsWith(QLatin1Char('0'))) Text.chop(1);
  // The separator stops the loop above, so 10.00 loses only its decimal zeros and keeps the one
  // before the separator.
  if (Text.endsWith(Sep)) Text.chop(1);
  return Text + QStringLiteral(" ms");
}

QString ChartTimePattern(double SpanDays) {
  // The slack keeps a span of exactly 15 minutes on the pattern with seconds when it was rounded
  // up slightly.
  return SpanDays <= 15.0 / 1440 + 1e-12 ? QStringLiteral("hh:mm:ss")
                                         : QStringLiteral("hh:mm");
}

QString ChartTitleText(const TTarget* T) {
  QString Text = QStringLiteral("Verlauf der Antwortzeit");
  if (T && !T->Name.isEmpty())
    Text += QStringLiteral(" – %1  (%2, %3)")
                .arg(ShownText(T->Name), ShownText(T->AddressText()),
                     T->CheckText());
  else if (T)
    Text += QStringLiteral(" – %1  (%2)")
                .arg(ShownText(T->AddressText()), T->CheckText());
  return Text;
}
