// The system's clocks.
#include "Clock.h"
#include "DateTime.h"

#include <time.h>

namespace {

class TSystemClock final : public TClock {
 public:
  // The leading :: picks the free function; a bare Now() would find this method again and call
  // itself without end.
  TDateTime Now() const override { return ::Now(); }
  int64_t MonotonicNs() const override { return MonotonicNowNs(); }
};

}  // namespace

const TClock& SystemClock() {
  static const TSystemClock Clock;
  return Clock;
}

int64_t MonotonicNowNs() {
  timespec T{};
  clock_gettime(CLOCK_BOOTTIME, &T);
  return int64_t(T.tv_sec) * 1'000'000'000 + T.tv_nsec;
}
