#pragma once
// The figures the agent's /metrics shows: per target what the monitoring
// session knows (state, response times, counters, availability) and a
// response-time histogram that the collector fills from every applied
// result, plus the agent's own figures. Lives on the session's thread and
// reads the session's targets directly when asked for the text.

#include <QObject>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "MetricsFormat.h"

class TMonitorSession;
struct TProbeResult;

class TMetricsCollector : public QObject {
  Q_OBJECT

 public:
  // Follows Session from now on; StartTime is the agent's start in seconds
  // since 1970.
  TMetricsCollector(const TMonitorSession& Session, double StartTime,
                    QObject* Parent = nullptr);

  // The upper bounds of the response-time buckets in seconds, rising. A
  // change starts every histogram afresh.
  void SetBuckets(const std::vector<double>& Bounds);
  const std::vector<double>& Buckets() const { return FBounds; }
  // One update cycle of the agent took this long.
  void ObserveCycle(double Seconds);
  // A reload of the INI file was done or refused.
  void NoteReload(bool Done);

  // The whole exposition.
  std::string Render(TExpositionFormat Format);

 private:
  struct THistogram {
    int32_t Gen = 0;
    std::vector<uint64_t> Counts;  // per bound, then the overflow
    double Sum = 0;
    uint64_t Count = 0;
  };
  // The label text of one target: name, address and check.
  struct TSeries {
    int32_t Id = 0;
    int32_t Gen = 0;
    std::string Labels;
  };

  void TakeResults(const QList<TProbeResult>& Results);
  THistogram& HistogramOf(int32_t Id, int32_t Gen);
  void RefreshSeries();
  void ForgetGoneTargets();
  void RenderTargets(TExpositionWriter& W);
  void RenderNames(TExpositionWriter& W);
  // Jitter, spread, MOS and the longest loss run of every target.
  void RenderQuality(TExpositionWriter& W);
  void RenderHistograms(TExpositionWriter& W);
  void RenderAgent(TExpositionWriter& W);
  void RenderIcmpAccess(TExpositionWriter& W);

  const TMonitorSession& FSession;
  double FStartTime;
  std::vector<double> FBounds;
  std::unordered_map<int32_t, THistogram> FHistograms;
  std::vector<TSeries> FSeries;
  bool FSeriesStale = true;
  uint64_t FResultsApplied = 0;
  THistogram FCycles;  // update cycles, fixed bounds
  uint64_t FReloads = 0;
  uint64_t FReloadFailures = 0;
  bool FLastReloadDone = true;
  size_t FLastSize = 0;  // of the last exposition, to reserve the next
};
