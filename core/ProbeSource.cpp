/*
 * Puts the monitoring engine behind the interface the session works with: one wrapper object owns
 * one engine, passes orders, timing and requests straight on to it and hands back what it has
 * gathered, keeping no state of its own besides.
 */
#include "ProbeSource.h"
#include "MonitorEngine.h"
#include "MonitorRecords.h"

namespace {

class TEngineSource final : public TProbeSource {
 public:
  TEngineSource(const QList<TProbeJob>& Jobs, int32_t IntervalMs,
                int32_t TimeoutMs)
      : FEngine(Jobs, IntervalMs, TimeoutMs) {}

  void SetJobs(const QList<TProbeJob>& Jobs) override { FEngine.SetJobs(Jobs); }
  void SetTiming(int32_t IntervalMs, int32_t TimeoutMs) override {
    FEngine.SetTiming(IntervalMs, TimeoutMs);
  }
  QList<TProbeResult> TakeResults() override { return FEngine.TakeResults(); }
  void Shutdown() override { FEngine.Shutdown(); }
  QStringList TakeNotices() override { return FEngine.TakeNotices(); }
  // Announces that RequestTrace and TakeTraces do real work here. AlertsOnOutage is not
  // overridden, so the interface's default holds and outages found by the engine do alert.
  bool Traces() const override { return true; }
  void RequestTrace(const TTraceRequest& R) override {
    FEngine.RequestTrace(R);
  }
  std::vector<TPathTrace> TakeTraces() override { return FEngine.TakeTraces(); }
  QList<TNameReport> TakeNameReports() override {
    return FEngine.TakeNameReports();
  }
  void SetNameOptions(const TNameOptions& Options) override {
    FEngine.SetNameOptions(Options);
  }

 private:
  // Held by value, so the engine is destroyed together with the source.
  TMonitorEngine FEngine;
};

}  // namespace

std::unique_ptr<TProbeSource> StartEngine(const QList<TProbeJob>& Jobs,
                                          int32_t IntervalMs,
                                          int32_t TimeoutMs) {
  return std::make_unique<TEngineSource>(Jobs, IntervalMs, TimeoutMs);
}
