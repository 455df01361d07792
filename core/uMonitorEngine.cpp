// The background engine of a monitoring run: one cycle per interval, every
// order probed on up to 64 workers of that cycle, results queued for the
// window.
#include <chrono>

#include "ResolverLock.h"
#include "uMonitor.h"
#include "uPingTools.h"

namespace {
constexpr uint64_t ResolvedFreshMs = 60000;
constexpr uint64_t FailedFreshMs = 10000;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

TMonitorEngine::TMonitorEngine(const QList<TProbeJob>& Jobs, int32_t IntervalMs,
                               int32_t TimeoutMs)
    : FJobs(Jobs), FIntervalMs(IntervalMs), FTimeoutMs(TimeoutMs) {
  FThread = std::thread(&TMonitorEngine::Execute, this);
}

TMonitorEngine::~TMonitorEngine() { Shutdown(); }

void TMonitorEngine::SetJobs(const QList<TProbeJob>& Jobs) {
  std::lock_guard Guard(FLock);
  FJobs = Jobs;
}

void TMonitorEngine::SetTiming(int32_t IntervalMs, int32_t TimeoutMs) {
  std::lock_guard Guard(FLock);
  FIntervalMs = IntervalMs;
  FTimeoutMs = TimeoutMs;
}

QList<TProbeResult> TMonitorEngine::TakeResults() {
  std::lock_guard Guard(FLock);
  QList<TProbeResult> Taken;
  Taken.swap(FResults);
  return Taken;
}

void TMonitorEngine::Shutdown() {
  FTerminated = true;
  SignalWake();
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
    FThread.join();
}

void TMonitorEngine::SignalWake() {
  {
    std::lock_guard Guard(FLock);
    FWakeSignalled = true;
  }
  FWake.notify_all();
}

void TMonitorEngine::Execute() {
  while (!FTerminated) {
    const auto Start = std::chrono::steady_clock::now();
    int32_t IntervalMs;
    {
      std::lock_guard Guard(FLock);
      FCycleJobs = FJobs;
      IntervalMs = FIntervalMs;
      FCycleTimeout = FTimeoutMs;
    }
    FCycleClock = Now();
    FCycleSteadyNs = SteadyNs();
    try {
      if (!FCycleJobs.isEmpty())
        RunParallel(
            int32_t(FCycleJobs.size()), MaxParallelProbes,
            [this] { return FTerminated.load(); },
            [this](int32_t I) {
              TProbeResult R = Probe(FCycleJobs.at(I), FCycleTimeout);
              if (FTerminated) return;
              std::lock_guard Guard(FLock);
              FResults.append(std::move(R));
            });
    } catch (...) {
      // A cycle that could not run (no memory, no thread) is lost; the next
      // one tries again rather than ending monitoring unnoticed.
    }
    // The next cycle starts one interval after this one started, or at once
    // when probing took longer.
    const auto NextStart = Start + std::chrono::milliseconds(IntervalMs);
    std::unique_lock Lock(FLock);
    FWake.wait_until(Lock, NextStart,
                     [this] { return FWakeSignalled || FTerminated.load(); });
    FWakeSignalled = false;  // the wake-up resets itself
  }
}

// The local time now, as the cycle's start time plus the steady time since.
// A clock change shows from the next cycle on.
TDateTime TMonitorEngine::CycleNow() const {
  return FCycleClock + double(SteadyNs() - FCycleSteadyNs) / 1e6 / MSecsPerDay;
}

bool TMonitorEngine::Resolve(const QString& Address, uint32_t& IP) {
  // Dotted addresses need no look-up and never enter the cache.
  if (TryParseIPv4(Address, IP)) return true;
  const uint64_t Tick = TickCount64();
  {
    std::lock_guard Guard(FLock);
    const auto It = FCache.constFind(Address);
    if (It != FCache.constEnd()) {
      const uint64_t Age = Tick - It->Tick;
      if (Age < (It->Ok ? ResolvedFreshMs : FailedFreshMs)) {
        IP = It->IP;
        return It->Ok;
      }
    }
  }
  // A stopping engine starts no further look-ups: with many names queued
  // behind the resolver lock, stopping would otherwise wait for all of them.
  bool Skipped = false;
  TResolveEntry Entry;
  Entry.Ok = ResolveAddressUnlessCancelled(
      Address, Entry.IP, [this] { return FTerminated.load(); }, Skipped);
  Entry.Tick = TickCount64();
  IP = Entry.IP;
  if (Skipped) return false;
  std::lock_guard Guard(FLock);
  FCache.insert(Address, Entry);
  return Entry.Ok;
}

TProbeResult TMonitorEngine::Probe(const TProbeJob& Job, int32_t Timeout) {
  TProbeResult R;
  R.Id = Job.Id;
  R.Gen = Job.Gen;
  R.Time = CycleNow();  // before the look-up: the check began here
  uint32_t IP = 0;
  if (!Resolve(Job.Address, IP)) {
    R.Info = QStringLiteral("Name nicht auflösbar");
    return R;
  }
  R.IP = IP;
  if (Job.Kind == ckTcp)
    R.Ok = TcpProbe(IP, Job.Port, Timeout, R.RTT, R.Info);
  else
    R.Ok = PingIcmp(IP, Timeout, R.RTT, R.Info);
  return R;
}
