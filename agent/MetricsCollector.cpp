/*
 * Turns the figures of a monitoring session into Prometheus exposition pages. Session signals and
 * outside calls update counters and histograms and mark the cached pages stale. A scrape enters at
 * RequestPage; StartNext records the figures into a script, WritePage formats and compresses it on
 * a pool thread, and Written hands the page to the waiting callbacks. Live session data is read
 * during recording only, on the collector's side, so the pool thread works from its job alone.
 * Labels, series and targets share one index, the position in the target list, so RefreshSeries
 * has to run before anything is rendered by position.
 */
#include "MetricsCollector.h"

#include <QtGlobal>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_set>

#include "Gzip.h"
#include "IcmpAccess.h"
#include "LinkQuality.h"
#include "MetricsProto.h"
#include "MonitorSession.h"
#include "StableNames.h"

namespace {

// Series names, so that the text and the tests say the same.
constexpr std::string_view Up = "zentrovia_target_up";
constexpr std::string_view Success = "zentrovia_probe_success";
constexpr std::string_view State = "zentrovia_target_state";
// The compact set's replacement for the state family: one series per target holding a number,
// where the full set writes one series per target and state.
constexpr std::string_view StateCodeName = "zentrovia_target_state_code";
constexpr std::string_view LastRtt = "zentrovia_response_last_seconds";
constexpr std::string_view AvgRtt = "zentrovia_response_average_seconds";
constexpr std::string_view Sent = "zentrovia_probes_sent_total";
constexpr std::string_view Lost = "zentrovia_probes_lost_total";
constexpr std::string_view Outages = "zentrovia_outages_total";
constexpr std::string_view OutageTime = "zentrovia_outage_seconds_total";
constexpr std::string_view Availability = "zentrovia_availability_ratio";
constexpr std::string_view Maintenance = "zentrovia_maintenance";
constexpr std::string_view Unstable = "zentrovia_unstable";
constexpr std::string_view BehindOutage = "zentrovia_behind_outage";
constexpr std::string_view Response = "zentrovia_response_duration_seconds";
constexpr std::string_view Jitter = "zentrovia_rtt_jitter_seconds";
constexpr std::string_view StdDev = "zentrovia_rtt_stddev_seconds";
constexpr std::string_view Mos = "zentrovia_mos";
constexpr std::string_view LossBurst = "zentrovia_loss_burst_longest";
constexpr std::string_view Cycle = "zentrovia_update_cycle_duration_seconds";
constexpr std::string_view PathHops = "zentrovia_path_hops";
// An info family: its value is 1 and the content sits in the labels, so another last hop shows up
// as another series, not as another value.
constexpr std::string_view PathLastHop =
    "zentrovia_path_last_answering_hop_info";
constexpr std::string_view PathChanges = "zentrovia_path_changes_total";
constexpr std::string_view LookUp = "zentrovia_dns_lookup_seconds";
constexpr std::string_view LookUpFailures = "zentrovia_dns_failures_total";
constexpr std::string_view AddressChanges =
    "zentrovia_dns_address_changes_total";
constexpr std::string_view Resolved = "zentrovia_resolved_address_info";

// Upper bounds in seconds. They have to stay ascending, because Observe finds the bucket by binary
// search, and FCycles.Counts has one element more than this array for durations above the last
// bound.
constexpr std::array<double, 13> CycleBounds{
    0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
    0.025,  0.05,    0.1,    0.25,  0.5,    1};

// A target without a group has no group label: Prometheus treats an empty
// label as a missing one, so `group=""` selects these series either way,
// and the exposition carries no empty pair per series.
std::string LabelsOf(const TTarget& T, const QString& Name,
                     const QString& Group) {
  // Builds the text without braces, such as name="db",address="h",check="c",group="g".
  // RefreshSeries finds duplicate series by comparing these whole texts, so equal target data has
  // to give equal text: keep the order of the labels fixed.
  std::string Labels = "name=\"";
  AppendLabelValue(Labels, Name.toStdString());
  Labels += "\",address=\"";
  AppendLabelValue(Labels, T.Address.toStdString());
  Labels += "\",check=\"";
  Labels += CheckName(T.Kind, T.Port);
  Labels += '"';
  if (!Group.isEmpty()) {
    Labels += ",group=\"";
    AppendLabelValue(Labels, Group.toStdString());
    Labels += '"';
  }
  return Labels;
}

// Unknown, paused and stopped targets have no verdict, so their up series is left out instead of
// showing a 0 that would read as an outage.
bool HasVerdict(TTargetState S) {
  return S == tsUp || S == tsLoss || S == tsSlow || S == tsDown;
}

// The families both series sets show.
constexpr const char* UpHelp =
    "1 if the target is reachable (state up, loss or slow), 0 during an "
    "outage; absent without a verdict (unknown, paused, stopped).";
bool UpValue(const TTarget& T, double& V) {
  // V is written even without a verdict; the return value decides whether it may be shown. Loss
  // and slow count as reachable and give 1.
  V = T.State == tsDown ? 0 : 1;
  return HasVerdict(T.State);
}
constexpr const char* SentHelp = "Checks sent since the statistics began.";
bool SentValue(const TTarget& T, double& V) {
  V = double(T.Sent);
  return true;
}
constexpr const char* LostHelp =
    "Checks unanswered since the statistics began.";
bool LostValue(const TTarget& T, double& V) {
  V = double(T.Lost);
  return true;
}
constexpr const char* OutageTimeHelp =
    "Outage time since the statistics began, an outage in progress up to "
    "the last check.";
bool OutageTimeValue(const TTarget& T, double& V) {
  // The session keeps outage time in days, so half a day comes out as 43200 seconds.
  V = T.DownTimeTotal() * SecsPerDay;
  return true;
}

// A result of the current run has arrived: ResetRuntime clears the time
// of the last sample at every start and stop.
bool HasResult(const TTarget& T) { return T.Active && T.LastSample > 0; }

// Adds to exactly one bucket; the counts are per bucket, not cumulative. Counts needs BoundCount +
// 1 elements and Bounds has to be ascending.
void Observe(std::vector<uint64_t>& Counts, const double* Bounds,
             size_t BoundCount, double Value) {
  // lower_bound gives the first bound not below Value, so a value equal to a bound belongs to that
  // bound's bucket, as Prometheus defines "le". With CycleBounds, 0.001 gives index 3, 0.0012
  // gives index 4 (0.0025), and 2 gives index 13, the bucket above the last bound.
  const size_t Index =
      size_t(std::lower_bound(Bounds, Bounds + BoundCount, Value) - Bounds);
  ++Counts[Index];
}

// CPU time of the whole process, the writing thread included. Ts starts at zero, so a failing
// clock call gives 0.
double CpuSeconds() {
  timespec Ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Ts);
  return double(Ts.tv_sec) + double(Ts.tv_nsec) / 1e9;
}

// The second number in statm is the resident size in pages: 2500 pages of 4096 bytes give
// 10240000. An unreadable file or an unexpected format gives 0.
double ResidentBytes() {
  long Pages = 0;
  long Resident = 0;
  if (FILE* F = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(F, "%ld %ld", &Pages, &Resident) != 2) Resident = 0;
    std::fclose(F);
  }
  return double(Resident) * double(sysconf(_SC_PAGESIZE));
}

// Counts the entries of the process's descriptor folder without "." and "..". opendir itself holds
// a descriptor that is listed too: entries 0, 1, 2 and 9, with 9 being the folder, count as 4 and
// give 3. If the folder can't be opened, the result is 0.
double OpenFiles() {
  DIR* D = opendir("/proc/self/fd");
  if (!D) return 0;
  int Count = 0;
  while (const dirent* E = readdir(D))
    if (E->d_name[0] != '.') ++Count;
  closedir(D);
  return Count - 1;  // without the one reading the folder
}

}  // namespace

// Session is kept by reference and has to outlive the collector. The connections use the collector
// as context, so they end with it.
TMetricsCollector::TMetricsCollector(const TMonitorSession& Session,
                                     double StartTime, QObject* Parent)
    : QObject(Parent), FSession(Session), FStartTime(StartTime) {
  // A single bound of 50 µs holds until SetBuckets is called, which gives every response histogram
  // two counts.
  FBounds = {50e-6};
  FCycles.Counts.assign(CycleBounds.size() + 1, 0);
  connect(&Session, &TMonitorSession::ResultsApplied, this,
          &TMetricsCollector::TakeResults);
  connect(&Session, &TMonitorSession::TargetListChanged, this, [this] {
    // FSeries holds pointers into FHistograms, and ForgetGoneTargets below may erase what they
    // point to. The flag makes RefreshSeries rebuild them before the next rendering.
    FSeriesStale = true;
    Invalidate();
    ForgetGoneTargets();
  });
  connect(&Session, &TMonitorSession::TargetChanged, this, [this] {
    // A new name or group changes the labels but neither Id nor Gen, so the comparison in
    // RefreshSeries would miss it without this flag.
    FSeriesStale = true;
    Invalidate();
  });
}

// Sets the classic bucket bounds, in seconds and ascending. Answers already counted can't be
// sorted into other buckets, so a real change restarts the response histograms of all targets,
// while equal bounds leave them untouched.
void TMetricsCollector::SetBuckets(const std::vector<double>& Bounds) {
  if (Bounds == FBounds) return;
  Invalidate();
  FBounds = Bounds;
  // Needed even when the new list is as long as the old one: HistogramOf compares the number of
  // counts only and would go on counting in buckets of the old bounds.
  FHistograms.clear();
  FSeriesStale = true;  // its histograms are gone
}

// Bucket, sum and count move together, since the exposition shows all three as one histogram.
void TMetricsCollector::ObserveCycle(double Seconds) {
  Invalidate();
  Observe(FCycles.Counts, CycleBounds.data(), CycleBounds.size(), Seconds);
  FCycles.Sum += Seconds;
  ++FCycles.Count;
}

void TMetricsCollector::NoteReload(bool Done) {
  Invalidate();
  // Counts refused reloads too, so the successful ones are this total minus FReloadFailures.
  ++FReloads;
  if (!Done) ++FReloadFailures;
  FLastReloadDone = Done;
}

// Finds or creates the histogram of a target and restarts it in place if its generation or its
// number of buckets no longer fits. A restart keeps the address, so a pointer held in FSeries
// stays usable; an erased entry does not.
TMetricsCollector::THistogram& TMetricsCollector::HistogramOf(int32_t Id,
                                                              int32_t Gen) {
  THistogram& H = FHistograms[Id];
  // A target pointed elsewhere is another series: its counts start afresh.
  if (H.Counts.size() != FBounds.size() + 1 || H.Gen != Gen) {
    H = THistogram();
    H.Gen = Gen;
    // One count more than there are bounds, for answers slower than the last one.
    H.Counts.assign(FBounds.size() + 1, 0);
  }
  return H;
}

// Feeds the response histograms from a batch of results. FResultsApplied takes the whole batch,
// unanswered checks included, so it can run ahead of the sum of the histogram counts.
void TMetricsCollector::TakeResults(const QList<TProbeResult>& Results) {
  Invalidate();
  FResultsApplied += uint64_t(Results.size());
  for (const TProbeResult& R : Results) {
    if (!R.Ok) continue;  // the histogram holds answers; losses are counted
    THistogram& H = HistogramOf(R.Id, R.Gen);
    // Round trip times arrive in milliseconds and are exposed in seconds: 12.5 becomes 0.0125. The
    // classic and the native histogram get the same value, so both forms describe the same
    // answers.
    const double Seconds = R.RTT / 1000.0;
    Observe(H.Counts, FBounds.data(), FBounds.size(), Seconds);
    H.Native.Observe(Seconds);
    H.Sum += Seconds;
    ++H.Count;
  }
}

// Erasing invalidates the iterator, so the loop goes on from the one erase returns. Any pointer in
// FSeries to an erased histogram dangles afterwards; callers have to mark the series stale.
void TMetricsCollector::ForgetGoneTargets() {
  for (auto It = FHistograms.begin(); It != FHistograms.end();)
    It = FSession.Targets().ById(It->first) ? std::next(It)
                                            : FHistograms.erase(It);
}

// After the targets' own labels: each target's with every state.
void TMetricsCollector::AddStateLabels(TSeriesLabels& Table) const {
  const size_t Targets = Table.size();
  Table.reserve(Targets * (1 + StateNames.size()));
  for (size_t I = 0; I < Targets; ++I)
    for (const std::string_view Name : StateNames) {
      std::string Labels = Table[I];
      Labels += ",state=\"";
      Labels += Name;
      Labels += '"';
      Table.push_back(std::move(Labels));
    }
}

// Brings FSeries and FLabels in line with the target list. Nothing is rebuilt while the stale flag
// is down and every position still holds the same Id and Gen, so a mere reordering is noticed as
// well.
void TMetricsCollector::RefreshSeries() {
  const auto& Items = FSession.Targets().Items();
  bool Current = !FSeriesStale && FSeries.size() == Items.size();
  for (size_t I = 0; Current && I < Items.size(); ++I)
    Current = FSeries[I].Id == Items[I]->Id && FSeries[I].Gen == Items[I]->Gen;
  if (Current) return;

  // Two targets of the same name, address and check (a hand-edited INI
  // file) would give one series twice. The first keeps its labels; a later
  // one gets the first number whose labels no target has, as its own or as
  // given: "X", "X", "X (2)" become "X", "X (3)", "X (2)".
  FSeries.clear();
  FSeries.reserve(Items.size());
  // A new table: a script being written still reads the one before.
  auto Table = std::make_shared<TSeriesLabels>();
  Table->reserve(Items.size());
  const TAlertRules& Rules = FSession.AlertRules();
  std::vector<std::string> Own;
  Own.reserve(Items.size());
  for (const auto& T : Items)
    Own.push_back(LabelsOf(*T, T->DisplayName(), Rules.Of(T->Id).Group));
  // Views into Own, which stays as it is from here on.
  const std::unordered_set<std::string_view> OwnSet(Own.begin(), Own.end());
  std::unordered_set<std::string> Given;
  Given.reserve(Items.size());
  for (size_t I = 0; I < Items.size(); ++I) {
    const auto& T = Items[I];
    std::string Labels = Own[I];
    // A candidate that is some target's own text is passed over, and Labels then stays as it was,
    // so the loop goes on. Otherwise the loop condition tests the candidate against those already
    // given. With "X", "X", "X (2)", "X", the last one skips "X (2)" as own, finds "X (3)" given
    // and ends with "X (4)".
    for (int N = 2; Given.count(Labels); ++N) {
      std::string Numbered =
          LabelsOf(*T, T->DisplayName() + QStringLiteral(" (%1)").arg(N),
                   Rules.Of(T->Id).Group);
      if (!OwnSet.count(Numbered)) Labels = std::move(Numbered);
    }
    Given.insert(Labels);
    // The pointer relies on FHistograms keeping its elements in place while others are added.
    // Creating the histogram here also means that a target without any answer yet is shown with
    // zero counts.
    FSeries.push_back(
        {T->Id, T->Gen, IsNamedTarget(*T), &HistogramOf(T->Id, T->Gen)});
    Table->push_back(std::move(Labels));
  }
  // The state labels stand behind all target labels, so the plain position of a target is the same
  // in both series sets.
  if (FSet == TSeriesSet::ssFull) AddStateLabels(*Table);
  FLabels = std::move(Table);
  FSeriesStale = false;
}

// What the writing thread is given: the figures (or the page already
// written, when only its compressed form is missing) and memory to reuse.
struct TMetricsCollector::TJob {
  TExpositionFormat Format = TExpositionFormat::efText;
  bool Gzip = false;
  // The version of the figures the page shows; Written compares it with the current one to decide
  // whether the page may be cached.
  uint64_t Generation = 0;
  std::shared_ptr<TExpositionScript> Script;  // null: Plain is there
  // Set when the plain page is already cached. Holding a share of it here also keeps ReuseText
  // from taking its text away while it is being compressed.
  std::shared_ptr<TRenderedPage> Plain;
  std::string Spare;
  size_t Reserve = 0;
  // Lent to one job at a time, so it needs no lock. Null for text pages as long as no protobuf
  // page has been asked for.
  std::shared_ptr<TProtoLabelCache> Labels;
};

// What it hands back: the pages, and the script for the next recording.
struct TMetricsCollector::TWritten {
  TExpositionFormat Format = TExpositionFormat::efText;
  uint64_t Generation = 0;
  std::shared_ptr<TRenderedPage> Plain;
  // Null if no scrape waiting at the start of the job wanted the compressed form.
  std::shared_ptr<TRenderedPage> Packed;
  // Null if the job only compressed a page that was there before.
  std::shared_ptr<TExpositionScript> Script;
};

// On the writing thread: reads nothing but what the job holds.
void TMetricsCollector::WritePage(TJob& Job, TWritten& Out) {
  // Either formats the script into a new page or takes over the one given, then compresses that
  // page if asked. Out.Plain is therefore set in both cases, which Written relies on.
  Out.Format = Job.Format;
  Out.Generation = Job.Generation;
  Out.Plain = std::move(Job.Plain);
  if (Job.Script) {
    auto Made = std::make_shared<TRenderedPage>();
    Made->Text = std::move(Job.Spare);
    // The memory of an older page is usually large enough already; otherwise this grows it once
    // instead of step by step while writing.
    Made->Text.reserve(Job.Reserve);
    TExpositionWriter W(Made->Text, Job.Format, Job.Labels);
    W.WriteFromStart();
    Job.Script->WriteTo(W);
    // Body refers to the memory of Text without copying it. Text must not change from here on
    // while anyone still uses the page, so this comes after the last write.
    Made->Body = QByteArray::fromRawData(Made->Text.data(),
                                         qsizetype(Made->Text.size()));
    Made->Format = Job.Format;
    Out.Plain = std::move(Made);
    // Emptied on this thread before it goes back, so that the collector's thread gets a script
    // ready for reuse.
    Job.Script->Clear(Job.Format);
    Out.Script = std::move(Job.Script);
  }
  if (Job.Gzip) {
    auto Made = std::make_shared<TRenderedPage>();
    Made->Body = GzipCompress(Out.Plain->Text);
    Made->Format = Job.Format;
    Made->Gzip = true;
    Out.Packed = std::move(Made);
  }
}

// The job's last act is to post to this object, so the pool has to be finished before the object
// goes. A result posted but not yet delivered is discarded with it, and callbacks still waiting
// are not called.
TMetricsCollector::~TMetricsCollector() { FWriter.waitForDone(); }

// Writes a page at once on the calling thread, past the page cache and the queue. It records
// through the same Record as a scrape, so it may refresh the series table on the way.
std::string TMetricsCollector::Render(TExpositionFormat Format) {
  TExpositionScript Script;
  Script.Clear(Format);
  Record(Script);
  std::string Out;
  TExpositionWriter W(Out, Format);
  Script.WriteTo(W);
  return Out;
}

// Dropped at the next scrape rather than at once: by then the server has
// let go of the last cycle's pages, and their memory can be reused.
void TMetricsCollector::DropStalePages() {
  // FPagesOf is the generation the cached pages belong to. Several changes between two scrapes
  // thus cost one clearing, and without a change the pages stay.
  if (FPagesOf == FGeneration) return;
  FPagesOf = FGeneration;
  for (auto* Pages : {&FPlain, &FPacked})
    for (auto& P : *Pages) {
      ReuseText(P);
      P.reset();
    }
}

// A page only the collector holds gives its memory to the next one, so
// that a page is not written into fresh memory (page faults) each time.
void TMetricsCollector::ReuseText(const std::shared_ptr<TRenderedPage>& Page) {
  // Page is passed by reference because a copy would itself raise the count to 2 and nothing would
  // ever be reused. A count of 1 means that no connection and no job reads the text any more. The
  // larger memory wins: a spare of 1 MB gives way to a page of 3 MB, but not to one of 0.5 MB.
  if (Page && Page.use_count() == 1 &&
      FSpare.capacity() < Page->Text.capacity())
    FSpare = std::move(Page->Text);
}

TPagePtr TMetricsCollector::CachedPage(TExpositionFormat Format,
                                       bool Gzip) const {
  // Null if the page is not there. Staleness is not checked here, so RequestPage clears old pages
  // first.
  return Gzip ? FPacked[size_t(Format)] : FPlain[size_t(Format)];
}

// Answers with a page in the wanted format. If it is cached, Ready runs before this method
// returns; otherwise it runs later from Written. Callers have to cope with both.
void TMetricsCollector::RequestPage(TExpositionFormat Format, bool Gzip,
                                    TPageReady Ready) {
  DropStalePages();
  if (TPagePtr Page = CachedPage(Format, Gzip)) {
    Ready(std::move(Page));
    return;
  }
  FWaiting.push_back({Format, Gzip, std::move(Ready)});
  StartNext();
}

// Starts the next job if none is running and a scrape is waiting. It is called after each new
// request and after each finished page, so the queue drains without a timer.
void TMetricsCollector::StartNext() {
  if (FWriting || FWaiting.empty()) return;
  DropStalePages();
  auto Job = std::make_shared<TJob>();
  Job->Format = FWaiting.front().Format;
  Job->Generation = FGeneration;
  // One job serves all scrapes waiting for this format. If just one of them wants gzip, the page
  // is written once and compressed as well, instead of in a second job.
  for (const TWaiting& W : FWaiting)
    if (W.Format == Job->Format && W.Gzip) Job->Gzip = true;
  // If the plain page is current, recording and formatting are skipped and just the compression
  // remains. This happens when a gzip scrape follows a plain one of the same generation.
  Job->Plain = FPlain[size_t(Job->Format)];
  // The last page written, when it was not kept for its cycle (the figures
  // moved while it was being written) and its scrapes are done with it.
  ReuseText(FLastWritten);
  FLastWritten.reset();
  if (!Job->Plain) {
    Job->Script = FSpareScript ? std::move(FSpareScript)
                               : std::make_shared<TExpositionScript>();
    // The script was cleared for the format of its last job; this one may have another.
    Job->Script->Clear(Job->Format);
    // Runs here and not in the job because it reads the session's live targets and rules.
    Record(*Job->Script);
    Job->Spare = std::move(FSpare);
    // A moved-from string has an unspecified value; a fresh one gives ReuseText a defined small
    // capacity to compare with.
    FSpare = std::string();
    // The last page's size plus an eighth and 4096 bytes: 800000 bytes lead to 904096, so a
    // moderately grown page still fits without a reallocation. Before the first page it is 4096.
    Job->Reserve = FLastSize + FLastSize / 8 + 4096;
    if (Job->Format == TExpositionFormat::efProtobuf && !FProtoLabels)
      FProtoLabels = MakeProtoLabelCache();
    Job->Labels = FProtoLabels;
  }
  // One job at a time is what allows script, spare text and label cache to be handed over without
  // locks.
  FWriting = true;
  FWriter.setMaxThreadCount(1);
  FWriter.start([this, Job] {
    auto Done = std::make_shared<TWritten>();
    WritePage(*Job, *Done);
    // The job may outlive the call posted below by a moment; giving the cache back first means
    // that no share of it lingers on this thread.
    Job->Labels.reset();
    // Handed over through the event loop; dropped with the collector (its
    // destructor waits for this thread first).
    QMetaObject::invokeMethod(
        this, [this, Done] { Written(Done); }, Qt::QueuedConnection);
  });
}

// Takes a finished page back on the collector's thread, caches it if it is still current and
// answers the scrapes it fits.
void TMetricsCollector::Written(const std::shared_ptr<TWritten>& Done) {
  // Cleared before any callback runs: a callback may call RequestPage, which can then start the
  // next job right away. The StartNext at the end finds that job running and returns.
  FWriting = false;
  if (Done->Script) FSpareScript = std::move(Done->Script);
  FLastWritten = Done->Plain;
  FLastSize = Done->Plain->Text.size();
  DropStalePages();
  // Kept for the cycle only while the figures are still those it shows.
  if (Done->Generation == FGeneration) {
    // After DropStalePages the cache belongs to the current generation, and the check above lets
    // in pages of just that one. That keeps a single generation number valid for all cached pages.
    FPlain[size_t(Done->Format)] = Done->Plain;
    if (Done->Packed) FPacked[size_t(Done->Format)] = Done->Packed;
  }
  // Collected first and answered afterwards, because a callback may add to FWaiting and so
  // invalidate an iterator into it.
  std::vector<TWaiting> Served;
  for (auto It = FWaiting.begin(); It != FWaiting.end();) {
    // A gzip scrape that joined after a job without compression had started stays in the queue;
    // the next job then compresses the plain page if it was kept. Scrapes are also served when the
    // figures have moved meanwhile, so under steady change each one still gets an answer.
    if (It->Format == Done->Format && (!It->Gzip || Done->Packed)) {
      Served.push_back(std::move(*It));
      It = FWaiting.erase(It);
    } else {
      ++It;
    }
  }
  // Answering may bring the next request of a connection at once.
  for (TWaiting& W : Served) W.Ready(W.Gzip ? Done->Packed : Done->Plain);
  StartNext();
}

// Records one complete page. RefreshSeries has to come first: the writer takes the label table
// from it, and the Render methods use its positions and histogram pointers.
void TMetricsCollector::Record(TExpositionScript& Script) {
  RefreshSeries();
  TExpositionWriter W(Script);
  W.SetCommonLabels(FCommon);
  W.SetSeries(FLabels);
  if (FSet == TSeriesSet::ssCompact) {
    RenderCompactTargets(W);
  } else {
    RenderTargets(W);
    RenderQuality(W);
    RenderPaths(W);
    RenderNames(W);
  }
  RenderHistograms(W);
  RenderAgent(W);
}

// One family after the other, each with every target: a value that means
// nothing yet is left out rather than sent as a made-up number.
template <typename TValue>
void TMetricsCollector::RenderEach(TExpositionWriter& W, std::string_view Name,
                                   const char* Type, const char* Help,
                                   TValue Value) {
  // Value fills V and tells whether it means anything; on false the target gets no sample. The
  // family is announced even if no target has a value.
  const auto& Items = FSession.Targets().Items();
  W.Family(Name, Type, Help);
  for (size_t I = 0; I < Items.size(); ++I) {
    double V = 0;
    if (Value(*Items[I], V)) W.SampleOf(Name, I, V);
  }
}

void TMetricsCollector::RenderTargets(TExpositionWriter& W) {
  const auto& Items = FSession.Targets().Items();
  const auto Each = [&](std::string_view Name, const char* Type,
                        const char* Help,
                        auto Value) { RenderEach(W, Name, Type, Help, Value); };

  Each(Up, "gauge", UpHelp, UpValue);
  Each(Success, "gauge",
       "1 if the last check was answered, else 0 (like probe_success of the "
       "blackbox_exporter); absent before the first check.",
       [](const TTarget& T, double& V) {
         // A negative LastRtt stands for an unanswered check. HasResult keeps a target without a
         // result in the current run from appearing as a failure.
         V = T.LastRtt >= 0 ? 1 : 0;
         return HasResult(T);
       });

  W.Family(State, "gauge",
           "The target's state: 1 for the current one, 0 for the others "
           "(unknown = first checks pending, up = reachable, loss = packet "
           "loss, slow = slow answers, down = outage, paused, stopped).");
  // One sample per target and state. The index S serves both as the state's number and as its
  // place in StateNames, so the order of that list has to follow TTargetState.
  for (size_t I = 0; I < Items.size(); ++I)
    for (size_t S = 0; S < StateNames.size(); ++S)
      W.CountOf(State, StateSeries(I, S), Items[I]->State == S ? 1 : 0);

  Each(LastRtt, "gauge",
       "Response time of the last check; absent when it went unanswered.",
       [](const TTarget& T, double& V) {
         // A negative value would be meaningless as a duration, so after an unanswered check this
         // series is absent while probe_success shows 0.
         V = T.LastRtt / 1000.0;
         return HasResult(T) && T.LastRtt >= 0;
       });
  Each(AvgRtt, "gauge", "Mean response time since the statistics began.",
       [](const TTarget& T, double& V) {
         V = T.AvgRtt() / 1000.0;
         return T.RttCount > 0;
       });
  Each(Sent, "counter", SentHelp, SentValue);
  Each(Lost, "counter", LostHelp, LostValue);
  Each(Outages, "counter",
       "Outages since the statistics began, one in progress included.",
       [](const TTarget& T, double& V) {
         V = T.Outages;
         return true;
       });
  Each(OutageTime, "counter", OutageTimeHelp, OutageTimeValue);
  Each(Availability, "gauge",
       "Availability since the statistics began (1 - outage time / "
       "monitored time); absent below 10 s of monitored time.",
       [](const TTarget& T, double& V) {
         // A negative availability means that the monitored time is still too short to judge.
         V = T.Availability();
         return V >= 0;
       });
  // The marks of the alert rules: 1 or 0 for every target.
  const auto Flag = [&](std::string_view Name, const char* Help, auto Holds) {
    Each(Name, "gauge", Help, [&Holds](const TTarget& T, double& V) {
      V = Holds(T.Id) ? 1 : 0;
      return true;
    });
  };
  const TAlertRules& Rules = FSession.AlertRules();
  Flag(Maintenance,
       "1 during a maintenance of the target (by command or a weekly "
       "window, of the target or of all), else 0: its outages alert "
       "nobody.",
       [&Rules](int32_t Id) { return Rules.InMaintenance(Id); });
  // Worked out once for the whole list; each target then needs just a look into the set.
  const QSet<int32_t> Behind = Rules.BehindOutage(FSession.Targets());
  Flag(BehindOutage,
       "1 while a target this one depends on (AbhaengigVon) is in an "
       "outage, so that an outage of this one follows from it, else 0.",
       [&Behind](int32_t Id) { return Behind.contains(Id); });
  Flag(Unstable,
       "1 while the target is unstable (too many changes between outage "
       "and reachable), else 0.",
       [&Rules](int32_t Id) { return Rules.IsUnstable(Id); });
}

// The figures are read target by target first: at tens of thousands of
// targets, visiting each target's memory once rather than once a family
// saves most of the time.
void TMetricsCollector::RenderCompactTargets(TExpositionWriter& W) {
  const auto& Items = FSession.Targets().Items();
  // The rows are kept as a member so that their memory serves the next page. Every field is
  // written again for each target, so nothing of an earlier list shows through.
  FCompactRows.resize(Items.size());
  for (size_t I = 0; I < Items.size(); ++I) {
    const TTarget& T = *Items[I];
    TCompactRow& Row = FCompactRows[I];
    // Row.Up is filled in any case and HasVerdict remembers whether it may be shown. A paused
    // target thus has no up series but still has its state code.
    Row.HasVerdict = UpValue(T, Row.Up);
    Row.StateCode = StateCode(T.State);
    SentValue(T, Row.Sent);
    LostValue(T, Row.Lost);
    OutageTimeValue(T, Row.OutageSeconds);
  }
  const auto Each = [&](std::string_view Name, const char* Type,
                        const char* Help, double TCompactRow::*Field) {
    // Up is the one column with gaps; the comparison of member pointers singles it out, and the
    // other columns are written for every row.
    W.Family(Name, Type, Help);
    for (size_t I = 0; I < FCompactRows.size(); ++I)
      if (Field != &TCompactRow::Up || FCompactRows[I].HasVerdict)
        W.SampleOf(Name, I, FCompactRows[I].*Field);
  };
  Each(Up, "gauge", UpHelp, &TCompactRow::Up);
  Each(StateCodeName, "gauge",
       "The target's state as a number: 0 unknown (first checks pending), 1 "
       "up, 2 loss, 3 slow, 4 down, 5 paused, 6 stopped.",
       &TCompactRow::StateCode);
  Each(Sent, "counter", SentHelp, &TCompactRow::Sent);
  Each(Lost, "counter", LostHelp, &TCompactRow::Lost);
  Each(OutageTime, "counter", OutageTimeHelp, &TCompactRow::OutageSeconds);
}

// Only targets given by a host name have these series.
void TMetricsCollector::RenderNames(TExpositionWriter& W) {
  const auto& Items = FSession.Targets().Items();
  const TNameWatch& Names = FSession.Names();
  const auto Each = [&](std::string_view Name, const char* Type,
                        const char* Help, auto Value) {
    W.Family(Name, Type, Help);
    for (size_t I = 0; I < Items.size(); ++I) {
      if (!FSeries[I].Named) continue;
      const TNameStatus* S = Names.Status(Items[I]->Id);
      // S is null while nothing is known of the name. The counters below then give 0, so they
      // exist from the start and a first failure shows as an increase.
      double V = 0;
      if (Value(S, V)) W.SampleOf(Name, I, V);
    }
  };
  // Goes without the check for a host name: a target never looked up has a negative LookUpMs and
  // drops out by that.
  RenderEach(W, LookUp, "gauge",
             "Duration of the last name look-up; absent before the first.",
             [](const TTarget& T, double& V) {
               V = T.LookUpMs / 1000.0;
               return T.LookUpMs >= 0;
             });
  Each(LookUpFailures, "counter",
       "Failed name look-ups since monitoring began.",
       [](const TNameStatus* S, double& V) {
         V = S ? double(S->Failures) : 0;
         return true;
       });
  Each(AddressChanges, "counter",
       "Name look-ups that gave other addresses than before, since "
       "monitoring began.",
       [](const TNameStatus* S, double& V) {
         V = S ? double(S->Changes) : 0;
         return true;
       });
  W.Family(Resolved, "info",
           "1 for each address the last valid name look-up gave.");
  // These labels have one part more than the table holds, so they are written out as text. A name
  // with two addresses gives two series, both with the value 1, and the string's memory is reused
  // from one to the next.
  std::string Labels;
  for (size_t I = 0; I < Items.size(); ++I) {
    const TNameStatus* S = Names.Status(Items[I]->Id);
    if (!S || !FSeries[I].Named) continue;
    for (const TIpAddress& A : S->Addresses) {
      Labels = (*FLabels)[I];
      Labels += ",resolved=\"";
      AppendLabelValue(Labels, A.Text().toStdString());
      Labels += '"';
      W.Count(Resolved, Labels, 1);
    }
  }
}

void TMetricsCollector::RenderQuality(TExpositionWriter& W) {
  const auto& Items = FSession.Targets().Items();
  // Here a negative result means "no value yet". Dividing by 1000 keeps the sign, so -1 ms becomes
  // -0.001 and is still left out, while a true 0 is shown.
  const auto Each = [&](std::string_view Name, const char* Help, auto Value) {
    W.Family(Name, "gauge", Help);
    for (size_t I = 0; I < Items.size(); ++I)
      if (const double V = Value(*Items[I]); V >= 0) W.SampleOf(Name, I, V);
  };
  Each(Jitter,
       "Jitter of the response times after RFC 3550 (smoothed mean of the "
       "differences of consecutive answers, weight 1/16); absent before the "
       "second answer.",
       [](const TTarget& T) { return T.Quality.Jitter() / 1000.0; });
  Each(StdDev,
       "Standard deviation of the response times since the statistics "
       "began; absent before the second answer.",
       [](const TTarget& T) { return T.Quality.StdDev() / 1000.0; });
  Each(Mos,
       "Quality of the connection as a MOS of 1.0 to 4.5 (simplified "
       "E-model after ITU-T G.107 from mean, jitter and loss of the last 100 "
       "checks); absent without an answer.",
       [](const TTarget& T) { return T.Quality.Mos(T.AvgRtt()); });
  Each(LossBurst,
       "Longest run of unanswered checks since the statistics began.",
       [](const TTarget& T) { return double(T.Quality.LongestLossRun()); });
}

// The paths: a target's series appear once a trace of it finished.
void TMetricsCollector::RenderPaths(TExpositionWriter& W) {
  const auto& Items = FSession.Targets().Items();
  const TPathWatch& Paths = FSession.Paths();
  W.Family(PathHops, "gauge",
           "Hops of the last path trace (up to the target's answer or three "
           "silent hops past the last answering one).");
  for (size_t I = 0; I < Items.size(); ++I)
    if (const TPathMemory* M = Paths.Memory(Items[I]->Id); M && M->HasLast)
      W.CountOf(PathHops, I, uint64_t(M->Last.Hops.size()));
  W.Family(PathLastHop, "info",
           "The last answering hop of the last path trace: its address (hop) "
           "and number (ttl); absent when none answered.");
  std::string Labels;
  for (size_t I = 0; I < Items.size(); ++I) {
    const TPathMemory* M = Paths.Memory(Items[I]->Id);
    if (!M || !M->HasLast) continue;
    // Counted from 1, with 0 for a path on which nothing answered. A result of 5 reads Hops[4] and
    // is shown as ttl="5".
    const int32_t Last = M->Last.LastAnswering();
    if (Last == 0) continue;
    Labels = (*FLabels)[I];
    Labels += ",hop=\"";
    AppendLabelValue(Labels,
                     M->Last.Hops[Last - 1].Address.Text().toStdString());
    Labels += "\",ttl=\"";
    AppendCount(Labels, uint64_t(Last));
    Labels += '"';
    W.Count(PathLastHop, Labels, 1);
  }
  W.Family(PathChanges, "counter",
           "Path changes seen (\"Pfad geändert\") since the program started.");
  for (size_t I = 0; I < Items.size(); ++I) {
    // A target not traced yet has no memory and shows 0, unlike the two families above, which
    // leave it out.
    const TPathMemory* M = Paths.Memory(Items[I]->Id);
    W.CountOf(PathChanges, I, M ? uint64_t(M->Changes) : 0);
  }
}

// Full set: classic buckets, and native ones besides in protobuf. Compact:
// native buckets in protobuf, else sum and count only (a summary without
// quantiles), so that a target costs two series, not 23.
void TMetricsCollector::RenderHistograms(TExpositionWriter& W) {
  const bool Compact = FSet == TSeriesSet::ssCompact;
  const bool Native = W.Format() == TExpositionFormat::efProtobuf;
  W.Family(Response, Compact && !Native ? "summary" : "histogram",
           "Response times of the answered checks (like "
           "smokeping_response_duration_seconds of the smokeping_prober).");
  for (size_t I = 0; I < FSeries.size(); ++I) {
    const THistogram& H = *FSeries[I].Histogram;
    THistogramView View;
    View.Bounds = FBounds.data();
    View.BoundCount = FBounds.size();
    // Null leaves the classic buckets out. In text the compact set then has sum and count alone;
    // in protobuf the native buckets carry the distribution.
    View.Counts = Compact ? nullptr : H.Counts.data();
    View.Sum = H.Sum;
    View.Count = H.Count;
    View.HasNative = Native;
    View.Native = H.Native.View();
    W.HistogramOf(Response, I, View);
  }
}

// Without ICMP the ICMP targets have neither verdict nor result, so their
// series are absent: this one says why.
void TMetricsCollector::RenderIcmpAccess(TExpositionWriter& W) {
  // Both address families are asked about on each recording, so a permission that changes at run
  // time can show on the next page.
  W.Family("zentrovia_icmp_available", "gauge",
           "1 if the system allows the agent ICMP checks of this address "
           "family (ping socket or raw socket), 0 if it refuses them: the "
           "ICMP targets are then not checked; absent for IPv6 on a system "
           "without IPv6.");
  for (const auto& [Family, Label] :
       {std::pair{TIpFamily::V4, "family=\"ipv4\""},
        std::pair{TIpFamily::V6, "family=\"ipv6\""}}) {
    const TIcmpAccess Access = IcmpAccess(Family);
    // A system without this address family gives no sample, which keeps "not there" apart from
    // "refused", shown as 0.
    if (Access != TIcmpAccess::NoFamily)
      W.Count("zentrovia_icmp_available", Label,
              Access == TIcmpAccess::Permitted ? 1 : 0);
  }
}

// The agent's own series, the same in both series sets. They don't belong to a target, so they are
// written by label text and not by position.
void TMetricsCollector::RenderAgent(TExpositionWriter& W) {
  std::string Labels = "version=\"";
  AppendLabelValue(Labels, ZENTROVIA_VERSION);
  Labels += "\",qt_version=\"";
  // qVersion gives the version of the Qt library loaded at run time, which may differ from the one
  // the agent was built with.
  AppendLabelValue(Labels, qVersion());
  Labels += '"';
  W.Family("zentrovia_build_info", "info",
           "Version of the agent and of the Qt library.");
  W.Count("zentrovia_build_info", Labels, 1);

  W.Family("zentrovia_start_time_seconds", "gauge",
           "Start of the agent in seconds since 1970.");
  W.Sample("zentrovia_start_time_seconds", "", FStartTime);
  W.Family("zentrovia_monitoring_running", "gauge", "1 while monitoring runs.");
  W.Count("zentrovia_monitoring_running", "", FSession.Running() ? 1 : 0);
  W.Family("zentrovia_targets", "gauge",
           "Targets of the settings file (of this shard), paused ones "
           "included.");
  W.Count("zentrovia_targets", "", uint64_t(FSession.Targets().Count()));
  W.Family("zentrovia_results_applied_total", "counter",
           "Check results taken over by their targets.");
  W.Count("zentrovia_results_applied_total", "", FResultsApplied);

  W.Family(Cycle, "histogram",
           "Duration of an update cycle: taking over results, writing "
           "events and raw data.");
  THistogramView View;
  View.Bounds = CycleBounds.data();
  View.BoundCount = CycleBounds.size();
  // One count per bound plus one for slower cycles, not cumulative, as Observe filled them.
  View.Counts = FCycles.Counts.data();
  View.Sum = FCycles.Sum;
  View.Count = FCycles.Count;
  W.Histogram(Cycle, "", View);

  W.Family("zentrovia_config_reloads_total", "counter",
           "Reloads of the settings file (SIGHUP), done and refused.");
  W.Count("zentrovia_config_reloads_total", "", FReloads);
  W.Family("zentrovia_config_reload_failures_total", "counter",
           "Refused reloads: the file was unreadable, empty, incomplete, no "
           "text file or named too many targets.");
  W.Count("zentrovia_config_reload_failures_total", "", FReloadFailures);
  W.Family("zentrovia_config_last_reload_successful", "gauge",
           "1 if the last reload succeeded (or there was none).");
  W.Count("zentrovia_config_last_reload_successful", "",
          FLastReloadDone ? 1 : 0);
  RenderIcmpAccess(W);
  W.Family("zentrovia_log_pending_lines", "gauge",
           "Lines waiting to be written because writing failed.");
  // Both logs share one family and differ by their label. Samples of a family have to stand
  // together, so both follow directly on its announcement.
  W.Count("zentrovia_log_pending_lines", "log=\"ausfallprotokoll\"",
          uint64_t(FSession.OutageLog().PendingLines().size()));
  W.Count("zentrovia_log_pending_lines", "log=\"rohdaten\"",
          uint64_t(FSession.RawData().Pending().size()));
  W.Family("zentrovia_log_dropped_lines_total", "counter",
           "Waiting lines dropped because too many were waiting (outage log "
           "10000, raw data 100000).");
  W.Count("zentrovia_log_dropped_lines_total", "log=\"ausfallprotokoll\"",
          uint64_t(FSession.OutageLog().DroppedLines()));
  W.Count("zentrovia_log_dropped_lines_total", "log=\"rohdaten\"",
          uint64_t(FSession.RawData().DroppedLines()));

  W.Family("process_cpu_seconds_total", "counter",
           "Total user and system CPU time spent in seconds.");
  // The process figures are read at recording time; a page served again from the cache repeats
  // them as they were then.
  W.Sample("process_cpu_seconds_total", "", CpuSeconds());
  W.Family("process_resident_memory_bytes", "gauge",
           "Resident memory size in bytes.");
  W.Sample("process_resident_memory_bytes", "", ResidentBytes());
  W.Family("process_open_fds", "gauge", "Number of open file descriptors.");
  W.Sample("process_open_fds", "", OpenFiles());
  W.Family("process_start_time_seconds", "gauge",
           "Start time of the process since unix epoch in seconds.");
  // The same value as zentrovia_start_time_seconds, repeated under the name that Prometheus client
  // libraries commonly use for it.
  W.Sample("process_start_time_seconds", "", FStartTime);
}
