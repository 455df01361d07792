#pragma once
// Tells a step of the wall clock from time passing: the difference between
// the wall clock and the monotonic clock stays put while time passes (time
// synchronisation slews it by at most half a millisecond a second) and
// jumps when the wall clock is set. The session looks at every update
// cycle; a jump of more than two seconds is a step.

#include <cstdint>

#include "DateTime.h"

class TClock;

class TClockWatch {
 public:
  static constexpr double StepThresholdSec = 2;

  // The next Look starts afresh and sees no step.
  void Reset() { FValid = false; }
  // Reads both clocks; the step of the wall clock since the last look in
  // days (forward positive), or 0 when there was none.
  double Look(const TClock& Clock);
  // The wall-clock time, as the clock reads since the last look, of a
  // moment of the monotonic clock.
  TDateTime WallAt(int64_t MonotonicNs) const;

 private:
  bool FValid = false;
  double FOffset = 0;  // wall minus monotonic, days
  int64_t FLastMonotonic = 0;
};
