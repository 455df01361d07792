#pragma once
// The figures the agent's /metrics shows: per target what the monitoring
// session knows (state, response times, counters, availability) and a
// response-time histogram that the collector fills from every applied
// result, plus the agent's own figures. Lives on the session's thread and
// reads the session's targets directly when asked for the text.

#include <QByteArray>
#include <QObject>
#include <QThreadPool>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "AgentSettings.h"
#include "MetricsFormat.h"
#include "NativeHistogram.h"
#include "StableNames.h"

#include "uMonitor.h"

class TMonitorSession;

// One rendered exposition as it goes on the wire: Body is Text itself
// (no copy) or its gzip stream. Shared by every scrape of one cycle and
// kept alive by them while they write it.
struct TRenderedPage {
  std::string Text;
  QByteArray Body;
  TExpositionFormat Format = TExpositionFormat::efText;
  bool Gzip = false;
};
using TPagePtr = std::shared_ptr<const TRenderedPage>;
using TPageReady = std::function<void(TPagePtr)>;

class TMetricsCollector : public QObject {
  Q_OBJECT

 public:
  // Follows Session from now on; StartTime is the agent's start in seconds
  // since 1970.
  TMetricsCollector(const TMonitorSession& Session, double StartTime,
                    QObject* Parent = nullptr);
  // Waits for a page being written.
  ~TMetricsCollector() override;

  // The upper bounds of the response-time buckets in seconds, rising. A
  // change starts every histogram afresh.
  void SetBuckets(const std::vector<double>& Bounds);
  const std::vector<double>& Buckets() const { return FBounds; }
  // Every series (the default) or at most 8 per target: up, the state as a
  // code (StateCode), sent, lost, outage seconds, and the response times
  // as a native histogram (protobuf) or their sum and count (text).
  void SetSeriesSet(TSeriesSet Set) {
    if (Set == FSet) return;
    Invalidate();
    FSeriesStale = true;  // the full set has labels of its own
    FSet = Set;
  }
  TSeriesSet SeriesSet() const { return FSet; }
  // Labels every series carries (shard="2/4"), or none.
  void SetCommonLabels(std::string Labels) {
    Invalidate();
    FCommon = std::move(Labels);
  }
  // One update cycle of the agent took this long.
  void ObserveCycle(double Seconds);
  // A reload of the INI file was done or refused.
  void NoteReload(bool Done);

  // The code zentrovia_target_state_code shows for State (kompakt): the
  // program's state numbers, 0 unknown, 1 up, 2 loss, 3 slow, 4 down,
  // 5 paused, 6 stopped.
  static int StateCode(TTargetState State) { return int(State); }
  // The whole exposition, written on the calling thread.
  std::string Render(TExpositionFormat Format);
  // The exposition of this update cycle in Format, gzip-compressed when
  // asked, handed to Ready on the collector's thread: at once when this
  // cycle's page is there, else once it is written. The figures are taken
  // here in a few milliseconds; writing and compressing them run on a
  // thread of their own, so the session's thread never waits for them.
  // The first scrape of a cycle has the page written, every other one of
  // the cycle shares it; scrapes that come while a page is being written
  // get that one (their figures are at most one writing old).
  void RequestPage(TExpositionFormat Format, bool Gzip, TPageReady Ready);

 private:
  struct THistogram {
    int32_t Gen = 0;
    std::vector<uint64_t> Counts;  // per bound, then the overflow
    double Sum = 0;
    uint64_t Count = 0;
    TNativeBuckets Native;
  };
  // The target a series is of; its label text (name, address and check)
  // is at the same place in FLabels.
  struct TSeries {
    int32_t Id = 0;
    int32_t Gen = 0;
    bool Named = false;  // given by a host name: has the look-up series
    // Its histogram (a map's entries stay where they are): found without a
    // look-up per scrape.
    const THistogram* Histogram = nullptr;
  };
  // What the compact set shows of a target, read in one pass over them.
  struct TCompactRow {
    bool HasVerdict = false;
    double Up = 0;
    double StateCode = 0;
    double Sent = 0;
    double Lost = 0;
    double OutageSeconds = 0;
  };

  struct TWaiting {
    TExpositionFormat Format;
    bool Gzip;
    TPageReady Ready;
  };
  struct TJob;
  struct TWritten;

  void TakeResults(const QList<TProbeResult>& Results);
  // What the exposition shows now, in Script's format.
  void Record(TExpositionScript& Script);
  // The pages of the cycle are out of date.
  void Invalidate() { ++FGeneration; }
  // Forgets the pages of an earlier generation.
  void DropStalePages();
  void ReuseText(const std::shared_ptr<TRenderedPage>& Page);
  TPagePtr CachedPage(TExpositionFormat Format, bool Gzip) const;
  // Writes the page the first waiting scrape needs, unless one is being
  // written.
  void StartNext();
  void Written(const std::shared_ptr<TWritten>& Done);
  static void WritePage(TJob& Job, TWritten& Out);
  THistogram& HistogramOf(int32_t Id, int32_t Gen);
  void RefreshSeries();
  void AddStateLabels(TSeriesLabels& Table) const;
  // The place in FLabels of target Series's labels with state="…" (full
  // set only): made with the table, not at every scrape.
  size_t StateSeries(size_t Series, size_t State) const {
    return FSeries.size() + Series * StateNames.size() + State;
  }
  void ForgetGoneTargets();
  void RenderTargets(TExpositionWriter& W);
  void RenderCompactTargets(TExpositionWriter& W);
  template <typename TValue>
  void RenderEach(TExpositionWriter& W, std::string_view Name, const char* Type,
                  const char* Help, TValue Value);
  // The look-ups of the targets given by name.
  void RenderNames(TExpositionWriter& W);
  // Jitter, spread, MOS and the longest loss run of every target.
  void RenderQuality(TExpositionWriter& W);
  void RenderHistograms(TExpositionWriter& W);
  void RenderPaths(TExpositionWriter& W);
  void RenderAgent(TExpositionWriter& W);
  void RenderIcmpAccess(TExpositionWriter& W);

  const TMonitorSession& FSession;
  double FStartTime;
  std::vector<double> FBounds;
  TSeriesSet FSet = TSeriesSet::ssFull;
  std::string FCommon;
  std::unordered_map<int32_t, THistogram> FHistograms;
  std::vector<TSeries> FSeries;
  std::vector<TCompactRow> FCompactRows;  // memory kept for the next scrape
  std::shared_ptr<const TSeriesLabels> FLabels;
  bool FSeriesStale = true;
  uint64_t FResultsApplied = 0;
  THistogram FCycles;  // update cycles, fixed bounds
  uint64_t FReloads = 0;
  uint64_t FReloadFailures = 0;
  bool FLastReloadDone = true;
  size_t FLastSize = 0;  // of the last exposition, to reserve the next
  // Moves on with every change of the figures.
  uint64_t FGeneration = 1;
  // The pages of generation FPagesOf by format, plain and compressed.
  uint64_t FPagesOf = 0;
  std::array<std::shared_ptr<TRenderedPage>, 3> FPlain;
  std::array<std::shared_ptr<TRenderedPage>, 3> FPacked;
  // The text of a page no scrape holds any more: its memory is reused, as
  // is that of the last script.
  std::string FSpare;
  std::shared_ptr<TExpositionScript> FSpareScript;
  std::shared_ptr<TRenderedPage> FLastWritten;
  // Only the writing thread touches it, one page at a time.
  std::shared_ptr<TProtoLabelCache> FProtoLabels;
  std::vector<TWaiting> FWaiting;
  bool FWriting = false;
  QThreadPool FWriter;  // one thread
};
