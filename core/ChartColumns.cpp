/*
 * Reduces samples or minute aggregates to one summary per chart column, then derives statistics,
 * joined runs and bar sizes from those summaries. Both builders turn a time into an index with
 * ColumnOf, gather neighbours of equal index, and flush the group when the index changes and once
 * more after the loop. The input must therefore be in time order, or one column would get two
 * entries. Columns without checks get no entry, so go by Index and not by the position in the
 * vector. A negative Median marks a column without answers.
 */
#include "ChartColumns.h"

#include <algorithm>
#include <cmath>

#include "ChartMath.h"
#include "LinkQuality.h"

namespace {

int32_t ColumnOf(TDateTime Time, TDateTime T0, double Span, int Columns) {
  if (Time < T0 || Span <= 0) return -1;
  // A millionth of a column of slack: a minute's start or the newest
  // sample exactly on a column edge stays on the side it was meant for
  // whatever the rounding of the date-times; at the right edge it belongs
  // to the last column.
  const double Position = (Time - T0) / Span * Columns + 1e-6;
  if (Position > Columns + 2e-6) return -1;
  return std::min<int32_t>(int32_t(Position), Columns - 1);
}

TChartColumn ColumnOfAnswers(int32_t Index, std::vector<float>& Answers,
                             int32_t Checks, int32_t Lost) {
  std::sort(Answers.begin(), Answers.end());
  TChartColumn C;
  C.Index = Index;
  C.Checks = Checks;
  C.Lost = Lost;
  C.P10 = PercentileOfSorted(Answers, 10);
  C.Median = PercentileOfSorted(Answers, 50);
  C.P90 = PercentileOfSorted(Answers, 90);
  return C;
}

TChartColumn ColumnOfMinutes(int32_t Index,
                             std::vector<const TMinuteAggregate*>& Minutes) {
  TChartColumn C;
  C.Index = Index;
  double Weight = 0, P10 = 0, P90 = 0;
  for (const TMinuteAggregate* M : Minutes) {
    C.Checks += M->Checks;
    C.Lost += M->Lost;
    const int32_t Answers = M->Checks - M->Lost;
    if (M->Median < 0 || Answers <= 0) continue;
    // Each minute counts by its answers: a P10 of 20 from 10 answers and one of 40 from 30 answers
    // give (200 + 1200) / 40 = 35.
    Weight += Answers;
    P10 += double(M->P10) * Answers;
    P90 += double(M->P90) * Answers;
  }
  // With no answer at all the counts are kept, the three figures stay at -1, and the division by
  // zero below is avoided.
  if (Weight <= 0) return C;
  C.P10 = P10 / Weight;
  C.P90 = P90 / Weight;
  std::sort(Minutes.begin(), Minutes.end(),
            [](const TMinuteAggregate* A, const TMinuteAggregate* B) {
              return A->Median < B->Median;
            });
  double Below = 0;
  for (const TMinuteAggregate* M : Minutes) {
    const int32_t Answers = M->Checks - M->Lost;
    if (M->Median < 0 || Answers <= 0) continue;
    Below += Answers;
    // The first minute to reach half of the answers supplies the median. Medians 10, 20 and 50
    // with 20, 10 and 30 answers sum to 20, then 30 of 60, so the result is 20.
    if (Below * 2 >= Weight) {
      C.Median = M->Median;
      break;
    }
  }
  // Means of the edges may cross the median where the minutes differ much.
  C.P10 = std::min(C.P10, C.Median);
  C.P90 = std::max(C.P90, C.Median);
  return C;
}

}  // namespace

bool ChartRangeFromMinutes(int RangeIndex) {
  return ChartRangeDays(RangeIndex) * 1440 > TTarget::HistoryCapacity / 60.0;
}

int ChartMinuteColumns(int RangeIndex, double PlotWidth) {
  const int Minutes = int(std::lround(ChartRangeDays(RangeIndex) * 1440));
  // 360 minutes on 800 pixels give 360 columns, 1440 minutes give 800. The lower bound keeps a
  // plot narrower than a pixel from yielding zero columns.
  return std::max(1, std::min(Minutes, int(PlotWidth)));
}

std::vector<TChartColumn> ChartColumnsOfSamples(
    const QList<THistSample>& Samples, TDateTime T0, double Span, int Columns) {
  std::vector<TChartColumn> Out;
  if (Columns <= 0) return Out;
  std::vector<float> Answers;
  int32_t Current = -1, Checks = 0, Lost = 0;
  auto Flush = [&] {
    if (Checks > 0)
      Out.push_back(ColumnOfAnswers(Current, Answers, Checks, Lost));
    Answers.clear();
    Checks = Lost = 0;
  };
  for (const THistSample& S : Samples) {
    const int32_t Index = ColumnOf(S.Time, T0, Span, Columns);
    if (Index < 0) continue;
    if (Index != Current) {
      Flush();
      Current = Index;
    }
    ++Checks;
    if (S.RTT < 0)
      ++Lost;
    else
      Answers.push_back(float(S.RTT));
  }
  Flush();
  return Out;
}

std::vector<TChartColumn> ChartColumnsOfMinutes(
    const std::vector<TMinuteAggregate>& Minutes, TDateTime T0, double Span,
    int Columns) {
  std::vector<TChartColumn> Out;
  if (Columns <= 0) return Out;
  std::vector<const TMinuteAggregate*> InColumn;
  int32_t Current = -1;
  auto Flush = [&] {
    if (!InColumn.empty()) Out.push_back(ColumnOfMinutes(Current, InColumn));
    InColumn.clear();
  };
  for (const TMinuteAggregate& M : Minutes) {
    const int32_t Index = ColumnOf(M.Start, T0, Span, Columns);
    if (Index < 0 || M.Checks <= 0) continue;
    if (Index != Current) {
      Flush();
      Current = Index;
    }
    // The pointers refer to the caller's vector, so sorting a group leaves the minutes themselves
    // in their order.
    InColumn.push_back(&M);
  }
  Flush();
  return Out;
}

TChartStats ChartStatsOfColumns(const std::vector<TChartColumn>& Columns) {
  TChartStats Stats;
  for (const TChartColumn& C : Columns) {
    // Counted before the skip below, so that columns lost entirely still add to the failures.
    Stats.Fail += C.Lost;
    const int32_t Answers = C.Checks - C.Lost;
    if (C.Median < 0 || Answers <= 0) continue;
    Stats.Ok += Answers;
    Stats.Sum += C.Median * Answers;
    Stats.MaxRtt = std::max(Stats.MaxRtt, C.P90);
  }
  return Stats;
}

QList<QList<const TChartColumn*>> ChartAnsweredRuns(
    const std::vector<TChartColumn>& Columns) {
  QList<QList<const TChartColumn*>> Runs;
  // No index equals -2 + 1, so the next answered column opens a new run. Indexes 3, 4 and 6 give
  // the runs {3, 4} and {6}. The runs point into Columns, which must outlive them unchanged.
  int32_t Previous = -2;
  for (const TChartColumn& C : Columns) {
    if (C.Median < 0) {
      Previous = -2;
      continue;
    }
    if (C.Index != Previous + 1 || Runs.isEmpty())
      Runs.append(QList<const TChartColumn*>());
    Runs.last().append(&C);
    Previous = C.Index;
  }
  return Runs;
}

bool ChartColumnsShowSpread(const std::vector<TChartColumn>& Columns) {
  return std::any_of(Columns.begin(), Columns.end(),
                     [](const TChartColumn& C) { return C.Checks > 1; });
}

double ChartLossBarHeight(double LostShare, double PlotHeight) {
  return std::clamp(LostShare, 0.0, 1.0) * PlotHeight / 4;
}

bool ChartDrawsFailureBand(double Width, double Column) {
  return Column <= 0 || Width >= Column;
}
