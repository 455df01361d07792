#pragma once
// Threads that RunParallel borrows for the length of one call. Starting and
// ending 64 threads costs about 10 ms of CPU time (stack set-up, and the TLB
// shoot-downs of every exit on all cores), a fifth of what probing 2000
// loopback targets costs; so finished workers park here and the next call
// (the engine's next cycle) takes them again. A thread that stays unused for
// 30 seconds ends.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// One call's share of the pool: Body runs once on each thread lent to it.
struct TWorkerBatch {
  const std::function<void()>* Body = nullptr;
  std::mutex Lock;
  std::condition_variable Done;
  int32_t Running = 0;  // threads still inside Body; guarded by Lock
};

// Lends up to Helpers threads to Batch, each of which runs Body once, and
// returns how many it lent (fewer only when the system refuses new
// threads). Wait for them with WaitForWorkerBatch.
int32_t LendWorkers(TWorkerBatch& Batch, int32_t Helpers);
void WaitForWorkerBatch(TWorkerBatch& Batch);
