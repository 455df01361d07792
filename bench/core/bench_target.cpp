// Cost of TTarget::Apply, which runs for every result of every target on the
// user-interface thread, and the memory a target holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "BenchResults.h"
#include "uMonitor.h"

namespace {

constexpr double Second = 1.0 / SecsPerDay;
const TDateTime Start = 46000.375;

void ReportAllocations(benchmark::State& State, TAllocationCount Before) {
  const TAllocationCount After = AllocationCount();
  State.counters["allocs/apply"] = benchmark::Counter(
      double(After.Calls - Before.Calls) / double(State.iterations()));
}

// Answers below the warning limit: the slowness counters run, no event.
void BM_ApplySuccess(benchmark::State& State) {
  TMonSettings S;
  S.WarnMs = 200;
  TTarget T;
  T.Address = "127.0.0.1";
  QList<TMonEvent> Events;
  TProbeResult R = Success(Start, 12.5);
  const TAllocationCount Before = AllocationCount();
  for (auto _ : State) {
    R.Time += Second;
    T.Apply(R, S, Events);
    benchmark::DoNotOptimize(T.State);
  }
  ReportAllocations(State, Before);
  if (!Events.isEmpty()) State.SkipWithError("unexpected event");
}
BENCHMARK(BM_ApplySuccess);

// A lasting outage: every result fails, the one ekDown is raised early.
void BM_ApplyFailure(benchmark::State& State) {
  TMonSettings S;
  TTarget T;
  T.Address = "127.0.0.1";
  QList<TMonEvent> Events;
  TProbeResult R = Failure(Start);
  T.Apply(R, S, Events);
  T.Apply(R, S, Events);
  T.Apply(R, S, Events);  // now down
  const TAllocationCount Before = AllocationCount();
  for (auto _ : State) {
    R.Time += Second;
    T.Apply(R, S, Events);
    benchmark::DoNotOptimize(T.State);
  }
  ReportAllocations(State, Before);
}
BENCHMARK(BM_ApplyFailure);

// One outage and its recovery per four results: the cost of the event texts.
void BM_ApplyOutageCycle(benchmark::State& State) {
  TMonSettings S;
  S.FailCount = 2;
  S.RecoverCount = 2;
  TTarget T;
  T.Address = "router.example";
  T.Name = "Router Halle 2";
  QList<TMonEvent> Events;
  Events.reserve(1024);
  TDateTime Time = Start;
  int64_t Step = 0;
  for (auto _ : State) {
    Time += Second;
    T.Apply(Step++ % 4 < 2 ? Failure(Time) : Success(Time, 12), S, Events);
    if (Events.size() >= 1000) Events.clear();
  }
}
BENCHMARK(BM_ApplyOutageCycle);

// The full ring of 2000 targets: an hour of results at 1 s.
void BM_Fill2000x3600(benchmark::State& State) {
  TMonSettings S;
  for (auto _ : State) {
    State.PauseTiming();
    std::vector<std::unique_ptr<TTarget>> Targets;
    Targets.reserve(2000);
    for (int I = 0; I < 2000; ++I) {
      Targets.push_back(std::make_unique<TTarget>());
      Targets.back()->Address =
          QStringLiteral("127.0.%1.%2").arg(I / 250).arg(I % 250 + 1);
    }
    QList<TMonEvent> Events;
    State.ResumeTiming();
    TProbeResult R = Success(Start, 3);
    for (int Tick = 0; Tick < 3600; ++Tick) {
      R.Time += Second;
      R.RTT = 1 + Tick % 50;
      for (auto& T : Targets) T->Apply(R, S, Events);
    }
    benchmark::DoNotOptimize(Targets.front()->HistoryCount());
  }
  State.counters["applies/s"] = benchmark::Counter(
      2000.0 * 3600, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Fill2000x3600)->Unit(benchmark::kMillisecond);

// Heap held by one target with a name and a host name: new, and with a full
// history ring (which takes its memory as it fills).
void BM_MemoryPerTarget(benchmark::State& State) {
  uint64_t Empty = 0, Full = 0;
  TMonSettings S;
  QList<TMonEvent> Events;
  for (auto _ : State) {
    const TAllocationCount Before = AllocationCount();
    auto T = std::make_unique<TTarget>();
    T->Address = QStringLiteral("server-17.example");
    T->Name = QStringLiteral("Server 17");
    Empty = AllocationCount().Bytes - Before.Bytes;
    TProbeResult R = Success(Start, 3);
    for (int I = 0; I < TTarget::HistoryCapacity; ++I) {
      R.Time += Second;
      T->Apply(R, S, Events);
    }
    Full = AllocationCount().Bytes - Before.Bytes;
    benchmark::DoNotOptimize(T.get());
  }
  State.counters["bytes/target"] = benchmark::Counter(double(Empty));
  State.counters["bytes/target full"] = benchmark::Counter(double(Full));
  State.counters["sizeof"] = benchmark::Counter(double(sizeof(TTarget)));
}
BENCHMARK(BM_MemoryPerTarget);

}  // namespace
