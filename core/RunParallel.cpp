// The bounded parallel loop.
#include "RunParallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

void RunParallel(int32_t Count, int32_t MaxThreads,
                 std::function<bool()> Cancelled,
                 std::function<void(int32_t)> Proc) {
  if (Count <= 0) return;
  const int32_t Wanted = std::max<int32_t>(1, std::min(MaxThreads, Count));
  std::atomic<int32_t> Next{-1};
  const auto Worker = [&] {
    while (!(Cancelled && Cancelled())) {
      const int32_t I = Next.fetch_add(1) + 1;
      if (I >= Count) return;
      try {
        Proc(I);
      } catch (...) {
        // One failed item must not cost the others their turn.
      }
    }
  };
  // The calling thread is one of the workers. Should the system refuse
  // further threads, the work goes on with those there are.
  std::vector<std::thread> Helpers;
  Helpers.reserve(size_t(Wanted - 1));
  for (int32_t T = 1; T < Wanted; ++T) {
    try {
      Helpers.emplace_back(Worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  Worker();
  for (std::thread& T : Helpers) T.join();
}
