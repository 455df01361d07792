#pragma once
// TMonitorEngine, the probing side of a monitoring run.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "IpAddress.h"
#include "MonitorRecords.h"
#include "NameReport.h"

// The background engine of one monitoring run: once per interval every order
// is probed, all of them in flight at once on one probing thread, and the
// results are queued for the owner.
//
// A cycle lasts as long as its slowest probe, that is about the time-out when
// a target is silent, however many are; the next cycle starts one interval
// after this one began, or at once when this one took longer. Every order of
// a cycle yields exactly one result.
//
// Host names are looked up beside the probing thread and kept for 60 s after
// a success and 10 s after a failure (per exact address text; IPv4 and IPv6
// literals need none; SetNameOptions changes both). A name takes the first
// address the system gives, of either family, in the order of
// /etc/gai.conf; when that changes family, the next look-up simply points
// the probes at the new address. An order with EveryAddress is checked at
// every address of the answer, and its one result carries each of them
// (TProbeResult::Checks). A failed look-up of a name that answered less
// than TNameOptions::KeepMs ago keeps its last addresses in use; every
// look-up that ends is told by TakeNameReports.
// A probe never waits for a name server longer than its own time-out:
// - a name whose last look-up succeeded is probed at its last address while
//   a new look-up runs;
// - a name that has not been resolved yet in this run waits for its look-up
//   up to the time-out; if it is still running then, the result says
//   ocNamePending, "Namensauflösung läuft …" (IsLookUpPending), which is
//   no check of the target: TTarget::Apply counts nothing for it. Once the
//   look-up has failed, results say ocNameFailed, "Name nicht auflösbar",
//   and count as failures;
// - a name whose last look-up failed waits for the next look-up in the same
//   way and says ocNameFailed if that is still running.
//
// TCP needs a descriptor per probe in flight. The engine raises the soft
// RLIMIT_NOFILE to the hard limit when the TCP orders need it; when even that
// is too low, the TCP probes of a cycle take turns, and TakeNotices hands out
// one German notice about it.
class TProbeLoop;
class TNameResolver;
struct TProbeOutcome;

struct TEngineTraces;
struct TTraceRequest;
struct TPathTrace;

class TMonitorEngine {
 public:
  struct TResolveEntry {
    uint32_t IP = 0;  // the IPv4 number; 0 after a failure or for IPv6
    bool Ok = false;
    uint64_t Tick = 0;   // TickCount64 when the look-up ended
    TIpAddress Address;  // either family
    // Every address of the last answer that holds, in its order.
    QList<TIpAddress> Addresses;
    uint64_t GoodTick = 0;    // TickCount64 of the last successful look-up
    bool LastFailed = false;  // the last look-up failed, Addresses kept
  };

  // Starts the thread at once; the first cycle begins without a wait.
  TMonitorEngine(const QList<TProbeJob>& Jobs, int32_t IntervalMs,
                 int32_t TimeoutMs);
  // Shuts down (if the owner has not) and waits for the thread.
  ~TMonitorEngine();
  TMonitorEngine(const TMonitorEngine&) = delete;
  TMonitorEngine& operator=(const TMonitorEngine&) = delete;

  // Both take effect at the start of the next cycle.
  void SetJobs(const QList<TProbeJob>& Jobs);
  void SetTiming(int32_t IntervalMs, int32_t TimeoutMs);
  // All queued results in the order they finished; empties the queue.
  QList<TProbeResult> TakeResults();
  // German notices for the user that arose since the last call, each given
  // once per engine (so far only: too few descriptors for the TCP orders).
  QStringList TakeNotices();
  // Path traces on the probing loop (PathTrace.h), asked for from any
  // thread; the finished ones (and the progress of manual ones) in order.
  void RequestTrace(const TTraceRequest& Request);
  std::vector<TPathTrace> TakeTraces();
  // The look-ups that ended since the last call, in order.
  QList<TNameReport> TakeNameReports();
  // Takes effect at the start of the next cycle.
  void SetNameOptions(const TNameOptions& Options);
  // Stops at once: probes in flight are dropped with their results, queued
  // look-ups are forgotten and a look-up in progress is not waited for.
  // Results queued before stay for TakeResults.
  void Shutdown();

 private:
  struct TOrder {  // a probe order with its address parsed once
    TProbeJob Job;
    bool Literal = false;  // an IPv4 or IPv6 address, no name
    TIpAddress Address;
  };
  enum class TProbeState : uint8_t { Held, Probing, Done };
  struct THeld {
    int32_t Index;
    int64_t Deadline;  // steady ns
  };

  void Execute();
  void Step();
  void StartCycle(int64_t Now);
  void TakeOrders();
  void Dispatch(int32_t Index, int64_t Now);
  void StartProbe(int32_t Index, const TIpAddress& Address);
  void Complete(int32_t Index, TOutcomeKind Outcome, double Rtt,
                const QString& Info);
  void CompleteUnprobed(int32_t Index, TOutcomeKind Outcome);
  void HandleAnswers();
  void ProbeName(int32_t Index, const TResolveEntry& Entry);
  void StartEveryAddress(int32_t Index, const QList<TIpAddress>& Addresses);
  void CompleteCheck(int32_t Check, const TProbeOutcome& Outcome);
  void CompleteEveryAddress(int32_t Index);
  void Finished(const TProbeOutcome& Outcome);
  bool Fresh(const TResolveEntry& Entry) const;
  void ExpireHeld(int64_t Now);
  void FinishPass();
  void CheckDescriptors();
  void NoticeDescriptors(int32_t TcpLimit);
  void AddNotice(const QString& Text);
  void Recover();
  void AdvanceTraces();
  TDateTime CycleNow() const;

  std::mutex FLock;  // guards the fields up to FTimeoutMs
  QList<TProbeJob> FJobs;
  uint64_t FJobsVersion = 1;
  QList<TProbeResult> FResults;
  QStringList FNotices;
  int32_t FIntervalMs = 1000;
  int32_t FTimeoutMs = 1000;
  QList<TNameReport> FNameReports;
  TNameOptions FNameOptions;
  std::atomic<bool> FTerminated{false};

  // The engine thread's own state.
  std::unique_ptr<TProbeLoop> FLoop;  // Wake also from Shutdown
  std::unique_ptr<TNameResolver> FResolver;
  // Its requests and reports are guarded by FLock, its tracer is the
  // thread's.
  std::unique_ptr<TEngineTraces> FTraces;
  QHash<QString, TResolveEntry> FCache;
  QHash<QString, bool> FResolving;  // names with a look-up running
  std::vector<TOrder> FOrders;
  uint64_t FOrdersVersion = 0;
  int32_t FTcpOrders = 0;
  bool FDescriptorNoticeGiven = false;

  // The cycle in progress.
  bool FCycleActive = false;
  std::vector<TProbeResult> FCycle;  // one per order, filled as probes end
  std::vector<TProbeState> FCycleState;
  int32_t FCycleRemaining = 0;
  int32_t FCycleIntervalMs = 1000;
  int32_t FCycleTimeoutMs = 1000;
  TNameOptions FCycleNames;  // FNameOptions as the cycle began
  int64_t FCycleBase = 0;    // steady ns: when the cycle was due
  int64_t FNextCycle = 0;    // steady ns
  std::deque<THeld> FHeld;   // waiting for their names, in deadline order
  QHash<QString, std::vector<int32_t>> FHeldByName;
  QList<TProbeResult> FFinished;  // results not yet queued
  // The address checks of orders checked at every address: their probe
  // tags follow the orders' (FCycle.size() + index); each order's checks
  // are contiguous, Left of them still running.
  struct TCheckSlot {
    int32_t Order;
    TAddressCheck Check;
  };
  struct TCheckGroup {
    int32_t First;
    int32_t Count;
    int32_t Left;
  };
  std::vector<TCheckSlot> FChecks;
  QHash<int32_t, TCheckGroup> FCheckGroups;  // by order
  // Local time and steady clock at the start of the cycle: a probe's start
  // time is taken from these, as reading the local time zone per probe
  // would cost more than the probe.
  TDateTime FCycleClock = 0;
  int64_t FCycleSteady = 0;
  int64_t FCycleMonotonic = 0;  // MonotonicNowNs, for the results' stamps

  std::thread FThread;  // last: starts after every other member exists
};
