#pragma once
// A probe source the test controls: it records the orders and the timing it
// is given and hands out the results the test queued.
#include <QList>

#include <memory>

#include "ProbeSource.h"

struct TScriptedSourceLog {
  int Started = 0;  // probe sources made
  QList<TProbeJob> Jobs;
  int32_t IntervalMs = 0;
  int32_t TimeoutMs = 0;
  QList<TProbeResult> Queue;  // the next TakeResults hands these out
  bool ShutDown = false;
  int Alive = 0;        // sources not yet destroyed
  bool Alerts = true;   // false: a source like the demo's, alerting nobody
  QStringList Notices;  // the next TakeNotices hands these out
  bool Traces = true;   // whether the source traces paths
  QList<TTraceRequest> TraceRequests;
  std::vector<TPathTrace> TraceQueue;  // the next TakeTraces hands these out
};

class TScriptedProbeSource : public TProbeSource {
 public:
  explicit TScriptedProbeSource(TScriptedSourceLog& Log) : FLog(Log) {
    ++FLog.Alive;
  }
  ~TScriptedProbeSource() override { --FLog.Alive; }
  void SetJobs(const QList<TProbeJob>& Jobs) override { FLog.Jobs = Jobs; }
  void SetTiming(int32_t IntervalMs, int32_t TimeoutMs) override {
    FLog.IntervalMs = IntervalMs;
    FLog.TimeoutMs = TimeoutMs;
  }
  QList<TProbeResult> TakeResults() override {
    QList<TProbeResult> Results;
    Results.swap(FLog.Queue);
    return Results;
  }
  void Shutdown() override { FLog.ShutDown = true; }
  bool AlertsOnOutage() const override { return FLog.Alerts; }
  QStringList TakeNotices() override {
    QStringList Notices;
    Notices.swap(FLog.Notices);
    return Notices;
  }
  bool Traces() const override { return FLog.Traces; }
  void RequestTrace(const TTraceRequest& R) override {
    FLog.TraceRequests.append(R);
  }
  std::vector<TPathTrace> TakeTraces() override {
    std::vector<TPathTrace> Taken;
    Taken.swap(FLog.TraceQueue);
    return Taken;
  }

 private:
  TScriptedSourceLog& FLog;
};

// A factory for TMonitorSession::TSetup that records into Log.
inline TProbeSourceFactory ScriptedSources(TScriptedSourceLog& Log) {
  return [&Log](const QList<TProbeJob>& Jobs, int32_t IntervalMs,
                int32_t TimeoutMs) -> std::unique_ptr<TProbeSource> {
    ++Log.Started;
    Log.Jobs = Jobs;
    Log.IntervalMs = IntervalMs;
    Log.TimeoutMs = TimeoutMs;
    Log.ShutDown = false;
    return std::make_unique<TScriptedProbeSource>(Log);
  };
}
