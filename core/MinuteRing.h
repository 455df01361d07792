#pragma once
// A day (or up to a week) of one target's checks, one aggregate per minute:
// checks, lost, min, p10, median, p90, max and jitter. The chart draws the
// ranges longer than the 3600-check history from it, the smoke band from
// p10 … p90.
//
// Each minute is packed into 8 bytes, so that 2000 targets with 24 hours
// take 23 MB: the counts in 6 bits each (an interval of at least 1 s gives
// at most 61 checks a minute; more are capped at 63), the median and the
// jitter on a logarithmic scale of 256 steps per octave (13 bits, 0.14 %
// at most off, 4 ns … 16 s), min and max as their ratio to the median in
// eighths of an octave (6 bits, 4.4 % at most off, up to 234 times), p10
// and p90 in sixteenths (7 bits, 2.2 % at most off). A ratio beyond the
// range is kept at its end.

#include <cstdint>
#include <memory>
#include <vector>

// The date-time of uMonitor.h (days since 30 Dec 1899, local time), named
// again so that TTarget can hold these types.
using TDateTime = double;

// Minutes since 30 Dec 1899 (local time), as date-times count days.
int64_t MinuteOf(TDateTime Time);
TDateTime MinuteStart(int64_t Minute);

struct TMinuteAggregate {
  TDateTime Start = 0;  // the minute's first moment
  int32_t Checks = 0;
  int32_t Lost = 0;
  // Milliseconds; -1 when no check of the minute was answered.
  float Min = -1;
  float P10 = -1;
  float Median = -1;
  float P90 = -1;
  float Max = -1;
  float Jitter = -1;  // the smoothed jitter at the minute's last answer
};

// The 8-byte form. 0 is no minute at all (no check).
uint64_t PackMinute(const TMinuteAggregate& A);
// Start stays as given by the caller (the packed form holds no time).
TMinuteAggregate UnpackMinute(uint64_t Packed, int64_t Minute);

// Two parts of one minute (a run stopped and started again within it, a
// result later than its minute was closed): the counts added, min and max
// of both, median, p10, p90 and jitter of the part with more answers.
uint64_t MergeMinutes(uint64_t A, uint64_t B);

// The aggregate of one minute from its answers (any order; sorted in
// place), its check and loss counts and the jitter at its end.
TMinuteAggregate AggregateMinute(int64_t Minute, std::vector<float>& Answers,
                                 int32_t Checks, int32_t Lost, double Jitter);

// The packed minutes of the last Capacity minutes up to the newest one put
// in; memory is taken in blocks of four hours as the minutes come.
class TMinuteRing {
 public:
  static constexpr int32_t DayMinutes = 1440;
  static constexpr int32_t MaxDays = 7;

  explicit TMinuteRing(int32_t Days = 1) { SetDays(Days); }
  // 1 … 7 days; minutes beyond the new span are forgotten.
  void SetDays(int32_t Days);
  int32_t Capacity() const { return FCapacity; }
  // Keeps Packed for Minute, merged with what it holds for it already. A
  // minute older than the span or than the
  // newest by more than the span is ignored; a newer minute moves the span
  // on, forgetting what falls out of it.
  void Put(int64_t Minute, uint64_t Packed);
  uint64_t At(int64_t Minute) const;
  int64_t Newest() const { return FNewest; }
  // The minutes from From to To (both included) that hold checks.
  void Collect(int64_t From, int64_t To,
               std::vector<TMinuteAggregate>& Out) const;
  void Clear();
  size_t AllocatedBytes() const;

 private:
  static constexpr int32_t BlockMinutes = 240;
  uint64_t* Slot(int64_t Minute, bool Create);
  void ClearSpan(int64_t From, int64_t To);

  std::vector<std::unique_ptr<uint64_t[]>> FBlocks;
  int32_t FCapacity = DayMinutes;
  int64_t FNewest = -1;  // -1: empty
};
