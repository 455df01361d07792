#pragma once
// How good a target's link is, beyond average and loss: jitter, spread,
// percentiles of the response times, the loss of the last 100 checks, runs
// of lost checks, a quality score (MOS) and the per-minute aggregates of the
// last day. TTarget keeps one TLinkQuality and feeds it from Apply;
// ResetStats resets it (the minute aggregates stay, as the outage log does:
// they are what the link did, not a statistic since some moment).
//
// Figures:
// - Jitter as in RFC 3550: J += (|D| - J) / 16, D the difference of two
//   successive answered response times (losses between them are skipped).
// - Standard deviation of the answered response times since the reset
//   (sample form, n - 1), beside the average of the same answers.
// - Percentiles p50, p95, p99 of the answered checks of the kept history
//   (the 3600-check ring), by nearest rank: the smallest value with at
//   least p % of the values at or below it, so always a measured one.
// - MOS 1.0 … 4.5 by the reduced ITU-T G.107 E-model network tools use:
//   effective latency L = average + 2 × jitter + 10 ms;
//   R = 93.2 - L / 40 for L < 160 ms, else 93.2 - (L - 120) / 10;
//   R -= 2.5 × loss % (the last 100 checks); R kept within 0 … 100;
//   MOS = 1 + 0.035 R + 0.000007 R (R - 60) (100 - R), kept within 1 … 4.5.

#include <QString>

#include <cstdint>
#include <vector>

#include "MinuteRing.h"

class TTarget;

// --- The formulas -----------------------------------------------------------

// One step of the RFC 3550 estimator.
double JitterStep(double Jitter, double PreviousRtt, double Rtt);
// Nearest-rank percentile (0 < Percent <= 100) of sorted values; -1 for
// none. PercentileIndex is its index among N values (N > 0).
size_t PercentileIndex(size_t N, double Percent);
double PercentileOfSorted(const std::vector<float>& Sorted, double Percent);
// The score for an average and a jitter in ms and a loss in per cent; -1
// without an average (nothing answered).
double MeanOpinionScore(double AvgRtt, double Jitter, double LossPercent);

// A response-time figure for the tables: "–" for none (negative), two
// significant digits below 1 ms ("0,21 ms", "0,045 ms", "0 ms"), and from
// 1 ms on as FormatRtt ("2,5 ms", "124 ms"). Regional decimal separator.
QString FormatQualityMs(double Ms);
// The score with one decimal ("4,3"), "–" for none.
QString FormatMos(double Mos);
// Loss in per cent with up to one decimal ("5 %", "2,5 %"), "–" for none.
QString FormatLossPercent(double Percent);

struct TRttPercentiles {
  double P50 = -1;
  double P95 = -1;
  double P99 = -1;
};

// --- The running state of one target ----------------------------------------

class TLinkQuality {
 public:
  static constexpr int32_t RecentChecks = 100;

  // One check, in the order they were made. Time is the check's start.
  void AddAnswer(TDateTime Time, double Rtt);
  void AddLoss(TDateTime Time);
  // Starts the statistics afresh; the minute aggregates stay.
  void Reset();

  // -1 where there is no figure yet.
  double Jitter() const { return FAnswers >= 2 ? FJitter : -1; }
  double StdDev() const;
  double RecentLossPercent() const;
  int32_t RecentCount() const { return FRecentCount; }
  int32_t LongestLossRun() const { return FLongestRun; }
  int32_t LossRuns() const { return FRuns; }
  double Mos(double AvgRtt) const;
  // Counts every check taken; a cache of figures drawn from the history
  // (the percentiles) is valid while it stays the same.
  uint64_t Generation() const { return FGeneration; }

  // --- Minute aggregates -------------------------------------------------
  void SetHistoryDays(int32_t Days) { FMinutes.SetDays(Days); }
  // Kept is the default; false forgets them and keeps none in memory from
  // now on (closed minutes are still handed out for the file).
  void SetMinutesKept(bool Kept);
  const TMinuteRing& Minutes() const { return FMinutes; }
  // Ends the open minute when it lies before Minute (no more results can
  // come for it); true when there was one.
  bool CloseMinuteBefore(int64_t Minute);
  // Closed minutes not yet handed out for the file, oldest first; emptied.
  void TakeClosedMinutes(std::vector<std::pair<int64_t, uint64_t>>& Out);
  // Minutes read back from the file at start.
  void RestoreMinute(int64_t Minute, uint64_t Packed);
  // All the minutes of a ring read back, merged with those this target
  // has already (a run begun while the files were read).
  void RestoreMinutes(TMinuteRing&& Read);
  // Forgets the day of minutes too (the target now checks something else).
  void ForgetMinutes();

 private:
  friend TRttPercentiles RttPercentiles(const TTarget& T);
  void Count(TDateTime Time, bool Lost);
  void CloseOpenMinute();

  uint64_t FGeneration = 0;
  // Answers since the reset: Welford's running mean and squared spread.
  int64_t FAnswers = 0;
  double FMean = 0;
  double FM2 = 0;
  double FJitter = 0;
  double FPrevRtt = 0;
  // The last 100 checks as bits (1 = lost) in a ring.
  uint64_t FRecent[2] = {0, 0};
  int32_t FRecentPos = 0;
  int32_t FRecentCount = 0;
  int32_t FRecentLost = 0;
  int32_t FCurrentRun = 0;
  int32_t FLongestRun = 0;
  int32_t FRuns = 0;

  // The minute being filled.
  int64_t FOpenMinute = -1;
  int32_t FOpenChecks = 0;
  int32_t FOpenLost = 0;
  std::vector<float> FOpenAnswers;
  std::vector<std::pair<int64_t, uint64_t>> FClosed;
  TMinuteRing FMinutes;
  bool FMinutesKept = true;

  mutable uint64_t FPercentilesAt = ~uint64_t(0);
  mutable TRttPercentiles FPercentiles;
};

// p50, p95 and p99 of T's kept history, worked out again only when a check
// was taken since the last call (so at most once per cycle however often
// a table or chart asks).
TRttPercentiles RttPercentiles(const TTarget& T);

// The figures of a stretch of T's kept history (the period a chart shows):
// checks and losses, the jitter as the mean difference of successive
// answers (what the RFC 3550 estimator tends to, without its warm-up over
// the first checks of a short period), p95 by nearest rank. -1 where there
// is no figure. Reads the whole ring: a front end asks once per update,
// not per paint.
struct TPeriodFigures {
  int32_t Checks = 0;
  int32_t Lost = 0;
  double Jitter = -1;
  double P95 = -1;
};
TPeriodFigures PeriodFigures(const TTarget& T, TDateTime From, TDateTime To);
// The same of minute aggregates (the ranges longer than the kept history),
// whose answers themselves are gone: the jitter as the answer-weighted mean
// of the minutes' jitters, p95 of the mixture of the minutes, each taken
// as spread evenly between its min, p10, median, p90 and max.
TPeriodFigures PeriodFiguresOfMinutes(
    const std::vector<TMinuteAggregate>& Minutes);

// The minute aggregates of T from From to To (date-times), oldest first,
// minutes without checks left out: what the chart draws for "6 Stunden" and
// "24 Stunden", the smoke band from P10 … P90.
std::vector<TMinuteAggregate> MinuteAggregates(const TTarget& T, TDateTime From,
                                               TDateTime To);
