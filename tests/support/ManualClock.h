#pragma once
// Clocks the test sets: timing rules are checked without sleeping.
// Set and AdvanceSeconds let time pass on both clocks; StepWallSeconds sets
// the wall clock alone, as an administrator or time synchronisation does.
#include <cmath>

#include "Clock.h"

class TManualClock : public TClock {
 public:
  explicit TManualClock(TDateTime Start = 46000.5) : FNow(Start) {}
  TDateTime Now() const override { return FNow; }
  int64_t MonotonicNs() const override { return FMonotonicNs; }
  void Set(TDateTime Value) { AdvanceSeconds((Value - FNow) * SecsPerDay); }
  void AdvanceSeconds(double Seconds) {
    FNow += Seconds / SecsPerDay;
    FMonotonicNs += std::llround(Seconds * 1e9);
  }
  void StepWallSeconds(double Seconds) { FNow += Seconds / SecsPerDay; }

 private:
  TDateTime FNow;
  int64_t FMonotonicNs = 1'000'000'000'000;  // an uptime of 1000 s
};
