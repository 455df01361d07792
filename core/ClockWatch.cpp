#include "ClockWatch.h"

#include <cmath>

#include "Clock.h"
#include "DateTime.h"

namespace {

constexpr double NsPerDay = 86400e9;
// The most that time synchronisation slews the wall clock (500 ppm).
constexpr double MaxSlewRate = 0.0005;

}  // namespace

double TClockWatch::Look(const TClock& Clock) {
  const int64_t Monotonic = Clock.MonotonicNs();
  const double Offset = Clock.Now() - double(Monotonic) / NsPerDay;
  const bool WasValid = FValid;
  const double Drift = Offset - FOffset;
  const double Elapsed = double(Monotonic - FLastMonotonic) / 1e9;
  FValid = true;
  FOffset = Offset;
  FLastMonotonic = Monotonic;
  if (!WasValid) return 0;
  // A long pause between two looks may gather more slew than a step.
  const double Threshold = StepThresholdSec + MaxSlewRate * std::abs(Elapsed);
  return std::abs(Drift) * SecsPerDay > Threshold ? Drift : 0;
}

TDateTime TClockWatch::WallAt(int64_t MonotonicNs) const {
  return FOffset + double(MonotonicNs) / NsPerDay;
}
