#include "NativeHistogram.h"

#include <algorithm>
#include <cmath>

int32_t TNativeBuckets::IndexOf(double Value) {
  // frexp is exact: Value = Fraction × 2^Exponent with Fraction in
  // [0.5, 1), so a power of two lands on its own upper bound, as the
  // buckets are closed above.
  int Exponent = 0;
  const double Fraction = std::frexp(Value, &Exponent);
  constexpr int32_t PerOctave = 1 << Schema;
  // Within the octave (2^(Exponent-1), 2^Exponent]: the bucket whose upper
  // bound 2^(Exponent-1+k/8) is the first at or above Value.
  const int32_t Step = int32_t(std::ceil(std::log2(Fraction * 2) * PerOctave));
  return (Exponent - 1) * PerOctave + std::clamp(Step, 0, PerOctave);
}

void TNativeBuckets::Observe(double Value) {
  if (!(Value > ZeroThreshold)) {
    ++FZeroCount;
    return;
  }
  const int32_t Index = IndexOf(Value);
  const auto It = std::lower_bound(
      FBuckets.begin(), FBuckets.end(), Index,
      [](const auto& Bucket, int32_t I) { return Bucket.first < I; });
  if (It != FBuckets.end() && It->first == Index)
    ++It->second;
  else
    FBuckets.insert(It, {Index, 1});
}
