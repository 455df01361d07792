// What the link-quality figures cost: the update per result inside
// TTarget::Apply (goal: at most 100 ns on top of Apply), the percentiles of
// a full history (worked out once per cycle for a shown target), and the
// memory of 2000 targets with a full ring and 24 hours of minutes.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>

#include "AllocationCounter.h"
#include "BenchResults.h"
#include "LinkQuality.h"
#include "MinuteHistoryFile.h"
#include "uMonitor.h"

namespace {

constexpr double Second = 1.0 / SecsPerDay;
const TDateTime Start = 46000.375;

// An answer, or a loss for a negative time.
TProbeResult Result(TDateTime Time, double Rtt) {
  return Rtt >= 0 ? Success(Time, Rtt) : Failure(Time);
}

// Response times that vary, one check in twenty lost.
double RttOf(int64_t Step) {
  return Step % 20 == 19 ? -1 : 5.0 + double((Step * 7919) % 1000) / 40.0;
}

// The whole update per result alone: window, runs, jitter, spread, and the
// minute (its aggregate worked out and packed every 60 results).
void BM_QualityUpdate(benchmark::State& State) {
  TLinkQuality Q;
  TDateTime Time = Start;
  int64_t Step = 0;
  const TAllocationCount Before = AllocationCount();
  for (auto _ : State) {
    Time += Second;
    const double Rtt = RttOf(Step++);
    if (Rtt < 0)
      Q.AddLoss(Time);
    else
      Q.AddAnswer(Time, Rtt);
    benchmark::DoNotOptimize(Q.Generation());
    if (Step % 4096 == 0) {
      std::vector<std::pair<int64_t, uint64_t>> Closed;
      Q.TakeClosedMinutes(Closed);
    }
  }
  State.counters["allocs/update"] =
      benchmark::Counter(double(AllocationCount().Calls - Before.Calls) /
                         double(State.iterations()));
}
BENCHMARK(BM_QualityUpdate);

// Apply with the figures in it, on the same results: beside the 28–32 ns
// of Apply before the figures (README).
void BM_ApplyWithQuality(benchmark::State& State) {
  TMonSettings S;
  S.WarnMs = 200;
  TTarget T;
  T.Address = "127.0.0.1";
  QList<TMonEvent> Events;
  TDateTime Time = Start;
  int64_t Step = 0;
  for (auto _ : State) {
    Time += Second;
    // Losses one at a time stay below the outage threshold: no events.
    T.Apply(Result(Time, RttOf(Step++)), S, Events);
    benchmark::DoNotOptimize(T.State);
    if (Events.size() > 1000) Events.clear();
  }
}
BENCHMARK(BM_ApplyWithQuality);

// p50, p95 and p99 of a full ring after each new check (the cache is
// stale every time): what a shown target costs once per cycle.
void BM_PercentilesOfFullHistory(benchmark::State& State) {
  TMonSettings S;
  TTarget T;
  QList<TMonEvent> Events;
  TDateTime Time = Start;
  int64_t Step = 0;
  for (int I = 0; I < TTarget::HistoryCapacity; ++I)
    T.Apply(Result(Time += Second, RttOf(Step++)), S, Events);
  for (auto _ : State) {
    State.PauseTiming();
    T.Apply(Result(Time += Second, RttOf(Step++)), S, Events);
    Events.clear();
    State.ResumeTiming();
    benchmark::DoNotOptimize(RttPercentiles(T).P95);
  }
}
BENCHMARK(BM_PercentilesOfFullHistory)->Unit(benchmark::kMicrosecond);

// The same asked again without a new check (a repaint): from the cache.
void BM_PercentilesCached(benchmark::State& State) {
  TMonSettings S;
  TTarget T;
  QList<TMonEvent> Events;
  TDateTime Time = Start;
  for (int I = 0; I < TTarget::HistoryCapacity; ++I)
    T.Apply(Result(Time += Second, RttOf(I)), S, Events);
  for (auto _ : State) benchmark::DoNotOptimize(RttPercentiles(T).P95);
}
BENCHMARK(BM_PercentilesCached);

double ResidentMegabytes() {
  long Pages = 0, Resident = 0;
  if (FILE* F = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(F, "%ld %ld", &Pages, &Resident) != 2) Resident = 0;
    std::fclose(F);
  }
  return double(Resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// 2000 targets, each with a full ring of 3600 checks and 24 hours of minute
// aggregates: the heap they hold (live, as malloc counts it) and what the
// process grew by (the first run only: later ones reuse freed memory).
void BM_Memory2000FullRingAndDay(benchmark::State& State) {
  constexpr int Targets = 2000;
  double HeapMb = 0, RssMb = 0, MinutesMb = 0;
  for (auto _ : State) {
    const double RssBefore = ResidentMegabytes();
    const size_t HeapBefore = mallinfo2().uordblks;
    std::vector<std::unique_ptr<TTarget>> All;
    All.reserve(Targets);
    TMonSettings S;
    QList<TMonEvent> Events;
    const uint64_t Minute =
        PackMinute({0, 60, 3, 18.2f, 19.5f, 20.1f, 24.9f, 31.0f, 2.7f});
    const int64_t First = MinuteOf(Start) - TMinuteRing::DayMinutes;
    size_t RingBytes = 0;
    for (int I = 0; I < Targets; ++I) {
      auto T = std::make_unique<TTarget>();
      T->Address = QStringLiteral("127.0.%1.%2").arg(I / 250).arg(I % 250 + 1);
      for (int M = 0; M < TMinuteRing::DayMinutes; ++M)
        T->Quality.RestoreMinute(First + M, Minute);
      TDateTime Time = Start;
      for (int C = 0; C < TTarget::HistoryCapacity; ++C)
        T->Apply(Result(Time += Second, RttOf(C)), S, Events);
      Events.clear();
      RingBytes += T->Quality.Minutes().AllocatedBytes();
      All.push_back(std::move(T));
    }
    HeapMb = double(mallinfo2().uordblks - HeapBefore) / 1e6;
    RssMb = ResidentMegabytes() - RssBefore;
    MinutesMb = double(RingBytes) / 1e6;
    benchmark::DoNotOptimize(All.back()->HistoryCount());
  }
  State.counters["heap MB"] = HeapMb;
  State.counters["RSS growth MB"] = RssMb;
  State.counters["minutes MB"] = MinutesMb;
}
BENCHMARK(BM_Memory2000FullRingAndDay)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// What the window's thread does with a day of 2000 targets once the reader
// has it: the reader's rings to the targets, taken over whole by targets
// without minutes of their own (at start), merged minute by minute by
// targets that have some (a run started while the files were read).
void BM_HistoryDayHandOver(benchmark::State& State) {
  const bool Merge = State.range(0) != 0;
  constexpr int Targets = 2000;
  const uint64_t Packed =
      PackMinute({0, 60, 3, 18.2f, 19.5f, 20.1f, 24.9f, 31.0f, 2.7f});
  const int64_t Newest = MinuteOf(Start);
  for (auto _ : State) {
    State.PauseTiming();
    std::vector<TLinkQuality> All(Targets);
    std::vector<TMinuteRing> Read(Targets);
    for (size_t I = 0; I < Read.size(); ++I) {
      for (int64_t M = Newest - TMinuteRing::DayMinutes; M < Newest; ++M)
        Read[I].Put(M, Packed);
      if (Merge) All[I].RestoreMinute(Newest, Packed);
    }
    State.ResumeTiming();
    for (size_t I = 0; I < All.size(); ++I)
      All[I].RestoreMinutes(std::move(Read[I]));
    benchmark::DoNotOptimize(All.back().Minutes().Newest());
  }
}
BENCHMARK(BM_HistoryDayHandOver)
    ->ArgName("merge")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// A day of 2000 targets in the history folder: appending one minute (as
// the session does once a minute) and reading the whole day at start.
void BM_HistoryDayFile(benchmark::State& State) {
  QTemporaryDir Dir;
  constexpr int Targets = 2000;
  std::vector<TMinuteHistoryFile::TEntry> Entries;
  for (int I = 0; I < Targets; ++I)
    Entries.push_back(
        {QStringLiteral("127.0.%1.%2|0|0").arg(I / 250).arg(I % 250 + 1),
         PackMinute({0, 60, 3, 18.2f, 19.5f, 20.1f, 24.9f, 31.0f, 2.7f})});
  const int64_t First =
      MinuteOf(Start) / TMinuteRing::DayMinutes * TMinuteRing::DayMinutes;
  TMinuteHistoryFile File(Dir.path());
  double AppendMs = 0;
  for (int M = 0; M < TMinuteRing::DayMinutes; ++M) {
    const auto T0 = std::chrono::steady_clock::now();
    File.Append(First + M, Entries);
    AppendMs += std::chrono::duration<double, std::milli>(
                    std::chrono::steady_clock::now() - T0)
                    .count();
  }
  const QString Path = TMinuteHistoryFile::FileName(
      Dir.path(), TMinuteHistoryFile::DayOfMinute(First));
  int64_t Read = 0;
  for (auto _ : State) {
    TMinuteHistoryFile Reader(Dir.path());
    Read = 0;
    Reader.Load(
        First, [](const QString&) { return 0; },
        [&](int32_t, int64_t, uint64_t) { ++Read; });
  }
  State.counters["minutes read"] = double(Read);
  State.counters["file MB"] = double(QFileInfo(Path).size()) / 1e6;
  State.counters["append ms/minute"] = AppendMs / TMinuteRing::DayMinutes;
}
BENCHMARK(BM_HistoryDayFile)->Unit(benchmark::kMillisecond);

}  // namespace
