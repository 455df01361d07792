#pragma once
// A clock the test sets: timing rules are checked without sleeping.
#include "Clock.h"

class TManualClock : public TClock {
 public:
  explicit TManualClock(TDateTime Start = 46000.5) : FNow(Start) {}
  TDateTime Now() const override { return FNow; }
  void Set(TDateTime Value) { FNow = Value; }
  void AdvanceSeconds(double Seconds) { FNow += Seconds / SecsPerDay; }

 private:
  TDateTime FNow;
};
