#pragma once
// Where the monitoring session takes its time from: the system's clocks, or
// in tests clocks the test sets, so that timing rules are checked without
// sleeping.
//
// Two readings: the wall clock, for the time stamps that are written and
// shown, and a monotonic clock, for every duration. The wall clock may be
// set at any moment (by the administrator, by time synchronisation) and then
// jumps; the monotonic clock is never set and runs on at the same rate.

#include <cstdint>

#include "DateTime.h"

class TClock {
 public:
  virtual ~TClock() = default;
  // Local wall-clock time as a date-time.
  virtual TDateTime Now() const = 0;
  // Nanoseconds of the monotonic clock, on the same scale as a probe
  // result's Monotonic stamp (MonotonicNowNs). Only differences mean
  // anything.
  virtual int64_t MonotonicNs() const = 0;
};

// The system's clocks (Now(), MonotonicNowNs()); one for the process, never
// destroyed.
const TClock& SystemClock();

// The system's monotonic clock in nanoseconds: CLOCK_BOOTTIME, which also
// counts a suspend of the machine, so that a night in standby is time that
// passed, not a step of the wall clock.
int64_t MonotonicNowNs();
