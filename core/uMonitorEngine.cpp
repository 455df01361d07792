// Placeholder: the monitor engine is not built yet.
#include "uMonitor.h"

TMonitorEngine::TMonitorEngine(const QList<TProbeJob>& Jobs, int32_t IntervalMs,
                               int32_t TimeoutMs)
    : FJobs(Jobs), FIntervalMs(IntervalMs), FTimeoutMs(TimeoutMs) {}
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
void TMonitorEngine::Shutdown() { FTerminated = true; }
void TMonitorEngine::Execute() {}
bool TMonitorEngine::Resolve(const QString&, uint32_t& IP) {
  IP = 0;
  return false;
}
TProbeResult TMonitorEngine::Probe(const TProbeJob& Job, int32_t) {
  TProbeResult R;
  R.Id = Job.Id;
  R.Gen = Job.Gen;
  return R;
}
void TMonitorEngine::SignalWake() {}
