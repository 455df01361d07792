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
#include "NameReport.h"
#include "NameResolver.h"
#include "PathTrace.h"
#include "ProbeLoop.h"
#include "ProbeOutcomeKind.h"

namespace {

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

QList<TNameReport> TMonitorEngine::TakeNameReports() {
  std::lock_guard Guard(FLock);
  QList<TNameReport> Taken;
  Taken.swap(FNameReports);
  return Taken;
}

void TMonitorEngine::SetNameOptions(const TNameOptions& Options) {
  std::lock_guard Guard(FLock);
  FNameOptions = Options;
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
  FChecks.clear();
  FCheckGroups.clear();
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
  for (const TProbeOutcome& O : Done) Finished(O);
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
    FCycleNames = FNameOptions;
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
  FChecks.clear();
  FCheckGroups.clear();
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
  if (Known && Fresh(*It)) {
    if (It->Ok)
      ProbeName(Index, *It);
    else
      CompleteUnprobed(Index, ocNameFailed);
    return;
  }
  if (!FResolving.contains(Name)) {
    FResolving.insert(Name, true);
    FResolver->Request(Name);
  }
  // The last address serves while the new look-up runs.
  if (Known && It->Ok) {
    ProbeName(Index, *It);
    return;
  }
  FCycleState[size_t(Index)] = TProbeState::Held;
  FHeld.push_back({Index, Now + FCycleTimeoutMs * NsPerMs});
  FHeldByName[Name].push_back(Index);
}

// The re-resolve rule: an answer serves for a while, a failure (also one
// whose last addresses are kept) for a shorter while.
bool TMonitorEngine::Fresh(const TResolveEntry& Entry) const {
  const uint64_t Age = TickCount64() - Entry.Tick;
  const bool Failed = !Entry.Ok || Entry.LastFailed;
  return Age <
         (Failed ? FCycleNames.FailedFreshMs : FCycleNames.ResolvedFreshMs);
}

void TMonitorEngine::ProbeName(int32_t Index, const TResolveEntry& Entry) {
  const TOrder& O = FOrders[size_t(Index)];
  if (O.Job.EveryAddress && Entry.Addresses.size() > 1)
    StartEveryAddress(Index, Entry.Addresses);
  else
    StartProbe(Index, Entry.Address);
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
  std::vector<TNameResolver::TAnswer> Answers = FResolver->TakeAnswers();
  if (Answers.empty()) return;
  QList<TNameReport> Reports;
  for (TNameResolver::TAnswer& A : Answers) {
    FResolving.remove(A.Name);
    const uint64_t Tick = TickCount64();
    TResolveEntry& E = FCache[A.Name];
    TNameReport Report{A.Name, A.Ok,     A.Addresses, E.Addresses,
                       false,  A.Reason, A.LookUpMs,  ::Now()};
    if (A.Ok) {
      E.Addresses = std::move(A.Addresses);
      E.Address = A.Address;
      E.IP = A.Address.V4();
      E.Ok = true;
      E.GoodTick = Tick;
      E.LastFailed = false;
    } else if (E.Ok && Tick - E.GoodTick < FCycleNames.KeepMs) {
      // The name server failed, not the target: the last answer serves.
      E.LastFailed = true;
      Report.Kept = true;
    } else {
      E = TResolveEntry();
    }
    E.Tick = Tick;
    Reports.append(std::move(Report));
    const std::vector<int32_t> Waiting = FHeldByName.take(A.Name);
    for (const int32_t Index : Waiting) {
      if (FCycleState[size_t(Index)] != TProbeState::Held) continue;
      if (E.Ok)
        ProbeName(Index, E);
      else
        CompleteUnprobed(Index, ocNameFailed);
    }
  }
  std::lock_guard Guard(FLock);
  if (!FTerminated) FNameReports.append(std::move(Reports));
}

// --- Every address -----------------------------------------------------------

void TMonitorEngine::StartEveryAddress(int32_t Index,
                                       const QList<TIpAddress>& Addresses) {
  const TOrder& O = FOrders[size_t(Index)];
  const int32_t First = int32_t(FChecks.size());
  const int32_t Count = int32_t(Addresses.size());
  FCheckGroups.insert(Index, {First, Count, Count});
  FCycleState[size_t(Index)] = TProbeState::Probing;
  const int32_t TagBase = int32_t(FCycle.size());
  for (const TIpAddress& A : Addresses) {
    const TIpAddress Probed = A.Unmapped();
    FChecks.push_back({Index, {Probed, false, -1, QString(), ocNone}});
    const int32_t Tag = TagBase + int32_t(FChecks.size()) - 1;
    if (O.Job.Kind == ckTcp)
      FLoop->StartTcp(Tag, Probed, O.Job.Port, FCycleTimeoutMs);
    else
      FLoop->StartIcmp(Tag, Probed, FCycleTimeoutMs);
  }
}

// Trace tags are negative, an order's own probe has its index, the address
// checks come after the orders.
void TMonitorEngine::Finished(const TProbeOutcome& Outcome) {
  const int32_t Orders = int32_t(FCycle.size());
  if (TPathTracer::IsTraceTag(Outcome.Tag))
    FTraces->Tracer.Handle(Outcome, SteadyNowNs());
  else if (Outcome.Tag >= Orders)
    CompleteCheck(Outcome.Tag - Orders, Outcome);
  else
    Complete(Outcome.Tag, Outcome.Outcome, Outcome.RttMs, Outcome.Info);
}

void TMonitorEngine::CompleteCheck(int32_t Check,
                                   const TProbeOutcome& Outcome) {
  if (Check < 0 || size_t(Check) >= FChecks.size()) return;
  TCheckSlot& Slot = FChecks[size_t(Check)];
  Slot.Check.Ok = Outcome.Ok;
  Slot.Check.Rtt = Outcome.Ok ? Outcome.RttMs : -1;
  Slot.Check.Info = Outcome.Info;
  Slot.Check.Outcome = Outcome.Outcome;
  const auto Group = FCheckGroups.find(Slot.Order);
  if (Group == FCheckGroups.end() || --Group->Left > 0) return;
  CompleteEveryAddress(Slot.Order);
}

// One result of the order from its address checks: the worst of them (an
// address that failed named in the reason), or with OneAddressEnough the
// best.
void TMonitorEngine::CompleteEveryAddress(int32_t Index) {
  const TCheckGroup Group = FCheckGroups.take(Index);
  const bool Best = FOrders[size_t(Index)].Job.OneAddressEnough;
  TProbeResult& R = FCycle[size_t(Index)];
  R.Checks.clear();
  QStringList Failures;
  const TAddressCheck* Chosen = nullptr;
  for (int32_t I = Group.First; I < Group.First + Group.Count; ++I) {
    const TAddressCheck& C = FChecks[size_t(I)].Check;
    R.Checks.append(C);
    if (!C.Ok)
      Failures.append(C.Address.Text() + QStringLiteral(": ") + C.Info);
    const bool Better = Chosen && C.Ok && (!Chosen->Ok || C.Rtt < Chosen->Rtt);
    const bool Worse = Chosen && Chosen->Ok && (!C.Ok || C.Rtt > Chosen->Rtt);
    if (!Chosen || (Best ? Better : Worse)) Chosen = &C;
  }
  R.Address = Chosen->Address;
  R.IP = Chosen->Address.V4();
  const bool Ok = Best ? Chosen->Ok : Failures.isEmpty();
  // The worst address is the first that failed; its outcome is the order's.
  Complete(Index, Ok ? ocAnswered : Chosen->Outcome, Chosen->Rtt,
           Ok ? QString() : Failures.join(QStringLiteral("; ")));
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
