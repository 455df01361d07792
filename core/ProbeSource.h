#pragma once
// Where the probe results of a monitoring run come from: the engine, which
// probes the network, or a simulation (the demo). The session hands a source
// its orders and timing and takes its results once per update cycle; it
// never asks which kind of source it has.

#include <QList>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "MonitorRecords.h"
#include "NameReport.h"
#include "PathTrace.h"

class TProbeSource {
 public:
  virtual ~TProbeSource() = default;

  // Both take effect at the start of the next cycle.
  virtual void SetJobs(const QList<TProbeJob>& Jobs) = 0;
  virtual void SetTiming(int32_t IntervalMs, int32_t TimeoutMs) = 0;
  // Every result since the last call, in the order they came in.
  virtual QList<TProbeResult> TakeResults() = 0;
  // Stops probing and waits for it; results queued before stay takeable.
  virtual void Shutdown() = 0;
  // A simulation's outages are shown like real ones but alert nobody.
  virtual bool AlertsOnOutage() const { return true; }
  // What the user should hear about the probing itself (e.g. too few file
  // descriptors for the TCP probes); each notice is handed out once.
  virtual QStringList TakeNotices() { return {}; }
  // Path traces on the source's probing (PathTrace.h); a source that does
  // not probe the network traces nothing.
  virtual bool Traces() const { return false; }
  virtual void RequestTrace(const TTraceRequest&) {}
  // Finished traces and the progress of manual ones since the last call.
  virtual std::vector<TPathTrace> TakeTraces() { return {}; }
  // The host-name look-ups that ended since the last call (none from a
  // source that looks nothing up).
  virtual QList<TNameReport> TakeNameReports() { return {}; }
  // How long look-ups hold; takes effect at the start of the next cycle.
  virtual void SetNameOptions(const TNameOptions&) {}
};

// Starts probing the orders at once; the session calls it when a run starts.
using TProbeSourceFactory = std::function<std::unique_ptr<TProbeSource>(
    const QList<TProbeJob>& Jobs, int32_t IntervalMs, int32_t TimeoutMs)>;

// The engine (TMonitorEngine) behind the source interface.
std::unique_ptr<TProbeSource> StartEngine(const QList<TProbeJob>& Jobs,
                                          int32_t IntervalMs,
                                          int32_t TimeoutMs);
