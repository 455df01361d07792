// The background engine of a monitoring run: one probing thread that starts
// every order of a cycle at once on its probe loop, looks host names up
// beside it, and queues one result per order and cycle for the owner.
#include "MonitorEngine.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>

#include "Clock.h"
#include "DateTime.h"
#include "MonitorRecords.h"
#include "NameResolver.h"
#include "PathTrace.h"
#include "ProbeLoop.h"
#include "ProbeOutcomeKind.h"

namespace {

constexpr uint64_t ResolvedFreshMs = 60000;
constexpr uint64_t FailedFreshMs = 10000;
constexpr int64_t NsPerMs = 1000000;
// A cycle that starts later than this after it was due (the computer slept,
// or the previous cycle overran) starts a new rhythm instead of catching up.
constexpr int64_t LateStartNs = 50 * NsPerMs;
// Descriptors left for the rest of the program beside the TCP probes.
constexpr rlim_t DescriptorReserve = 64;

int64_t OpenDescriptorCount() {
  int64_t Count = 0;
  if (DIR* D = opendir("/proc/self/fd")) {
    while (readdir(D)) ++Count;
    closedir(D);
  }
  return std::max<int64_t>(0, Count - 3);  // ".", ".." and the listing's own
}

}  // namespace

TMonitorEngine::TMonitorEngine(const QList<TProbeJob>& Jobs, int32_t IntervalMs,
                               int32_t TimeoutMs)
    : FJobs(Jobs), FIntervalMs(IntervalMs), FTimeoutMs(TimeoutMs) {
  FLoop = std::make_unique<TProbeLoop>();
  FResolver =
      std::make_unique<TNameResolver>([Loop = FLoop.get()] { Loop->Wake(); });
  FTraces = std::make_unique<TEngineTraces>(*FLoop);
  FNextCycle = SteadyNowNs();
  FThread = std::thread(&TMonitorEngine::Execute, this);
}

TMonitorEngine::~TMonitorEngine() { Shutdown(); }

void TMonitorEngine::SetJobs(const QList<TProbeJob>& Jobs) {
  std::lock_guard Guard(FLock);
  FJobs = Jobs;
  ++FJobsVersion;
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

QStringList TMonitorEngine::TakeNotices() {
  std::lock_guard Guard(FLock);
  QStringList Taken;
  Taken.swap(FNotices);
  return Taken;
}

void TMonitorEngine::RequestTrace(const TTraceRequest& Request) {
  {
    std::lock_guard Guard(FLock);
    FTraces->Requests.push_back(Request);
  }
  FLoop->Wake();
}

std::vector<TPathTrace> TMonitorEngine::TakeTraces() {
  std::lock_guard Guard(FLock);
  std::vector<TPathTrace> Taken;
  Taken.swap(FTraces->Reports);
  return Taken;
}

void TMonitorEngine::Shutdown() {
  FTerminated = true;
  FLoop->Wake();
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
    FThread.join();
}

void TMonitorEngine::AddNotice(const QString& Text) {
  std::lock_guard Guard(FLock);
  FNotices.append(Text);
}

// --- The thread --------------------------------------------------------------

void TMonitorEngine::Execute() {
  // Named, so that its share of the CPU shows apart from the window's in
  // top -H, /proc and a profiler.
  pthread_setname_np(pthread_self(), "zv-probing");
  while (!FTerminated) {
    try {
      Step();
    } catch (...) {
      // No memory for a result, say: this cycle is lost, the next one
      // tries again rather than ending monitoring unnoticed.
      Recover();
    }
  }
  FLoop->AbandonAll();
}

void TMonitorEngine::Recover() {
  FLoop->AbandonAll();
  FTraces->Tracer.AbandonAll();
  FHeld.clear();
  FHeldByName.clear();
  FFinished.clear();
  FCycleActive = false;
  FNextCycle = std::max(
      FNextCycle, SteadyNowNs() + std::max(1, FCycleIntervalMs) * NsPerMs);
}

void TMonitorEngine::Step() {
  int64_t Now = SteadyNowNs();
  if (!FCycleActive && Now >= FNextCycle) StartCycle(Now);
  HandleAnswers();
  ExpireHeld(Now);
  AdvanceTraces();
  FinishPass();
  if (FTerminated) return;

  int64_t Until = FNextCycle;
  if (FCycleActive)
    Until = FHeld.empty() ? SteadyNever : FHeld.front().Deadline;
  Until = std::min(Until, FTraces->Tracer.NextWake());
  std::vector<TProbeOutcome> Done;
  FLoop->Poll(Until, Done);
  for (const TProbeOutcome& O : Done) {
    if (TPathTracer::IsTraceTag(O.Tag))
      FTraces->Tracer.Handle(O, SteadyNowNs());
    else
      Complete(O.Tag, O.Outcome, O.RttMs, O.Info);
  }
  AdvanceTraces();
  if (FLoop->TakeDescriptorShortage()) NoticeDescriptors(FLoop->TcpLimit());
  FinishPass();
}

// Takes the owner's trace requests, drives the traces on, hands over what
// they reported.
void TMonitorEngine::AdvanceTraces() {
  std::vector<TTraceRequest> Requests;
  {
    std::lock_guard Guard(FLock);
    Requests.swap(FTraces->Requests);
  }
  TPathTracer& Tracer = FTraces->Tracer;
  for (const TTraceRequest& R : Requests) Tracer.Request(R);
  Tracer.Advance(SteadyNowNs());
  std::vector<TPathTrace> Reports = Tracer.TakeReports();
  if (Reports.empty()) return;
  std::lock_guard Guard(FLock);
  if (FTerminated) return;
  for (TPathTrace& T : Reports) FTraces->Reports.push_back(std::move(T));
}

// Queues what finished in this pass, and ends the cycle when nothing of it
// is left.
void TMonitorEngine::FinishPass() {
  if (!FFinished.isEmpty()) {
    std::lock_guard Guard(FLock);
    // Results that end after Shutdown are dropped.
    if (!FTerminated) {
      if (FResults.isEmpty())
        FResults.swap(FFinished);
      else
        FResults.append(std::move(FFinished));
    }
    FFinished.clear();
  }
  if (FCycleActive && FCycleRemaining == 0) {
    FCycleActive = false;
    // At least a millisecond apart, so that a list without orders never
    // spins.
    FNextCycle = std::max(FCycleBase + std::max(1, FCycleIntervalMs) * NsPerMs,
                          SteadyNowNs());
  }
}

// --- Cycles ------------------------------------------------------------------

void TMonitorEngine::TakeOrders() {
  QList<TProbeJob> Jobs;
  {
    std::lock_guard Guard(FLock);
    FCycleIntervalMs = FIntervalMs;
    FCycleTimeoutMs = FTimeoutMs;
    if (FJobsVersion == FOrdersVersion) return;
    FOrdersVersion = FJobsVersion;
    Jobs = FJobs;
  }
  FOrders.clear();
  FOrders.reserve(size_t(Jobs.size()));
  FTcpOrders = 0;
  for (const TProbeJob& J : Jobs) {
    TOrder O;
    O.Job = J;
    // Literals need no look-up and never enter the cache.
    O.Literal = TryParseIpLiteral(J.Address, O.Address);
    if (J.Kind == ckTcp) ++FTcpOrders;
    FOrders.push_back(std::move(O));
  }
  CheckDescriptors();
}

void TMonitorEngine::StartCycle(int64_t Now) {
  TakeOrders();
  FCycleBase = Now - FNextCycle <= LateStartNs ? FNextCycle : Now;
  FCycleClock = ::Now();
  FCycleSteady = SteadyNowNs();
  FCycleMonotonic = MonotonicNowNs();
  const size_t Count = FOrders.size();
  FCycle.assign(Count, TProbeResult{});
  FCycleState.assign(Count, TProbeState::Probing);
  FCycleRemaining = int32_t(Count);
  FHeld.clear();
  FHeldByName.clear();
  FCycleActive = true;
  for (size_t I = 0; I < Count; ++I) Dispatch(int32_t(I), Now);
}

// The local time now, as the cycle's start time plus the steady time since.
// A clock change shows from the next cycle on.
TDateTime TMonitorEngine::CycleNow() const {
  return FCycleClock + double(SteadyNowNs() - FCycleSteady) / 1e6 / MSecsPerDay;
}

void TMonitorEngine::Dispatch(int32_t Index, int64_t Now) {
  const TOrder& O = FOrders[size_t(Index)];
  TProbeResult& R = FCycle[size_t(Index)];
  R.Id = O.Job.Id;
  R.Gen = O.Job.Gen;
  R.Time = CycleNow();  // before the look-up: the check began here
  R.Monotonic = FCycleMonotonic + (SteadyNowNs() - FCycleSteady);
  if (O.Literal) {
    StartProbe(Index, O.Address);
    return;
  }
  const QString& Name = O.Job.Address;
  const auto It = FCache.constFind(Name);
  const bool Known = It != FCache.constEnd();
  if (Known) {
    const uint64_t Age = TickCount64() - It->Tick;
    if (Age < (It->Ok ? ResolvedFreshMs : FailedFreshMs)) {
      if (It->Ok)
        StartProbe(Index, It->Address);
      else
        CompleteUnprobed(Index, ocNameFailed);
      return;
    }
  }
  if (!FResolving.contains(Name)) {
    FResolving.insert(Name, true);
    FResolver->Request(Name);
  }
  // The last address serves while the new look-up runs.
  if (Known && It->Ok) {
    StartProbe(Index, It->Address);
    return;
  }
  FCycleState[size_t(Index)] = TProbeState::Held;
  FHeld.push_back({Index, Now + FCycleTimeoutMs * NsPerMs});
  FHeldByName[Name].push_back(Index);
}

void TMonitorEngine::StartProbe(int32_t Index, const TIpAddress& Address) {
  const TOrder& O = FOrders[size_t(Index)];
  // An IPv4-mapped IPv6 literal is an IPv4 address.
  const TIpAddress Probed = Address.Unmapped();
  TProbeResult& R = FCycle[size_t(Index)];
  R.Address = Probed;
  R.IP = Probed.V4();
  FCycleState[size_t(Index)] = TProbeState::Probing;
  if (O.Job.Kind == ckTcp)
    FLoop->StartTcp(Index, Probed, O.Job.Port, FCycleTimeoutMs);
  else
    FLoop->StartIcmp(Index, Probed, FCycleTimeoutMs);
}

void TMonitorEngine::Complete(int32_t Index, TOutcomeKind Outcome, double Rtt,
                              const QString& Info) {
  if (Index < 0 || size_t(Index) >= FCycle.size() ||
      FCycleState[size_t(Index)] == TProbeState::Done)
    return;
  FCycleState[size_t(Index)] = TProbeState::Done;
  TProbeResult& R = FCycle[size_t(Index)];
  R.Ok = Outcome == ocAnswered;
  R.RTT = R.Ok ? Rtt : -1;
  R.Info = Info;
  R.Outcome = Outcome;
  FFinished.append(std::move(R));
  --FCycleRemaining;
}

// A probe that ends before it went out: its name is unknown.
void TMonitorEngine::CompleteUnprobed(int32_t Index, TOutcomeKind Outcome) {
  Complete(Index, Outcome, -1, OutcomeText(Outcome));
}

// --- Names -------------------------------------------------------------------

void TMonitorEngine::HandleAnswers() {
  for (TNameResolver::TAnswer& A : FResolver->TakeAnswers()) {
    FResolving.remove(A.Name);
    FCache.insert(A.Name, {A.Address.V4(), A.Ok, TickCount64(), A.Address});
    const std::vector<int32_t> Waiting = FHeldByName.take(A.Name);
    for (const int32_t Index : Waiting) {
      if (FCycleState[size_t(Index)] != TProbeState::Held) continue;
      if (A.Ok)
        StartProbe(Index, A.Address);
      else
        CompleteUnprobed(Index, ocNameFailed);
    }
  }
}

// Probes whose names are still being looked up when their time-out is over.
void TMonitorEngine::ExpireHeld(int64_t Now) {
  while (!FHeld.empty() && FHeld.front().Deadline <= Now) {
    const int32_t Index = FHeld.front().Index;
    FHeld.pop_front();
    if (FCycleState[size_t(Index)] != TProbeState::Held) continue;
    const bool FailedBefore =
        FCache.contains(FOrders[size_t(Index)].Job.Address);
    CompleteUnprobed(Index, FailedBefore ? ocNameFailed : ocNamePending);
  }
}

// --- Descriptors -------------------------------------------------------------

// TCP holds one descriptor per probe in flight: the soft limit goes up to
// the hard one when the orders need it; what is still missing makes the TCP
// probes take turns (and the loop lowers its limit further should the
// system run out anyway).
void TMonitorEngine::CheckDescriptors() {
  rlimit Limit{};
  if (FTcpOrders == 0 || getrlimit(RLIMIT_NOFILE, &Limit) != 0) return;
  const rlim_t Wanted = rlim_t(FTcpOrders) + DescriptorReserve;
  if (Limit.rlim_cur != RLIM_INFINITY && Limit.rlim_cur < Wanted + 1024 &&
      Limit.rlim_cur < Limit.rlim_max) {
    Limit.rlim_cur = Limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &Limit);
    getrlimit(RLIMIT_NOFILE, &Limit);
  }
  int64_t Free = INT32_MAX;
  if (Limit.rlim_cur != RLIM_INFINITY && Limit.rlim_cur < Wanted + 1024)
    Free = int64_t(Limit.rlim_cur) - OpenDescriptorCount() -
           int64_t(DescriptorReserve);
  const int32_t TcpLimit = int32_t(std::clamp<int64_t>(Free, 1, INT32_MAX));
  FLoop->SetTcpLimit(TcpLimit);
  if (TcpLimit < FTcpOrders) NoticeDescriptors(TcpLimit);
}

void TMonitorEngine::NoticeDescriptors(int32_t TcpLimit) {
  if (FDescriptorNoticeGiven) return;
  FDescriptorNoticeGiven = true;
  AddNotice(QStringLiteral(
                "Zu wenige Dateideskriptoren für %1 TCP-Ziele: höchstens %2 "
                "TCP-Prüfungen laufen gleichzeitig, die übrigen warten, bis "
                "eine frei wird (ein Durchgang kann länger dauern als das "
                "Intervall). Abhilfe: die Grenze für offene Dateien erhöhen "
                "(ulimit -n, LimitNOFILE=).")
                .arg(FTcpOrders)
                .arg(TcpLimit));
}
