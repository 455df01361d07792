#pragma once
// The buckets of a native (sparse, exponential) histogram as Prometheus
// reads them: schema 3 divides every power of two into 8 buckets, each
// 2^(1/8) ≈ 1.09 times as wide as the one below, so a quantile comes back
// to within about 4.5 % (10 % resolution) whatever the range of the
// values; only buckets that were hit are kept. Bucket i holds the values in
// (2^((i-1)/8), 2^(i/8)]; values up to ZeroThreshold go into the zero
// bucket.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The buckets of one native histogram as the writer reads them: Buckets
// by rising index, each with its count.
struct TNativeView {
  const std::pair<int32_t, uint64_t>* Buckets = nullptr;
  size_t BucketCount = 0;
  uint64_t ZeroCount = 0;
};

class TNativeBuckets {
 public:
  static constexpr int32_t Schema = 3;
  // That of the Prometheus client libraries: 2^-128.
  static constexpr double ZeroThreshold = 2.938735877055719e-39;

  void Observe(double Value);
  // The index of the bucket that holds Value (> ZeroThreshold).
  static int32_t IndexOf(double Value);

  // The buckets hit so far, by rising index, each with its count.
  const std::vector<std::pair<int32_t, uint64_t>>& Buckets() const {
    return FBuckets;
  }
  uint64_t ZeroCount() const { return FZeroCount; }
  TNativeView View() const {
    return {FBuckets.data(), FBuckets.size(), FZeroCount};
  }

 private:
  std::vector<std::pair<int32_t, uint64_t>> FBuckets;
  uint64_t FZeroCount = 0;
};
