#pragma once
// Path traces on a probe loop: the hops between this machine and a target,
// found with probes of rising hop limit (TTL) 1 … 30. ICMP targets are
// traced with ICMP echoes, TCP targets with SYNs to their port, so that the
// trace follows the path the check takes.
//
// A trace sends all its hops at once in three rounds, RoundGapMs apart.
// Routers rate-limit their time-exceeded errors (Linux: a burst of six, then
// one a second towards each destination, net.ipv4.icmp_ratelimit), so the
// rounds are spread, rounds after the first ask only up to the end found so
// far, and while other traces wait they ask only the hops that have not
// answered yet: a router's few errors a second are spent where an answer is
// still missing.
//
// Per hop: the address that answered (or none), the lowest round-trip time
// and the rounds answered. A trace ends at the target's answer (its echo
// reply, a connection or reset, or its own ICMP error), after three silent
// hops past the last answering one, or at hop 30.
//
// At most MaxInFlight traces run at once; the others wait in a queue,
// reference targets first, then outages and manual traces, then the
// periodic checks. New traces start at a bounded rate (a burst of four, then
// one a second): traces to many targets share their first routers, and a
// router answers about one time-exceeded a second towards us, so a faster
// start would only read silence where a router is. The rate also keeps a
// thousand outages at once from crowding out the checks on the same loop.
// One trace per target at a time.
//
// Not thread-safe: the thread of the loop drives it.

#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "IpAddress.h"
#include "ProbeLoop.h"
#include "uMonitor.h"

// Whether two addresses name the same host; the scope of a link-local
// address does not count (ICMPv6 errors name their sender without it).
bool SameHost(const TIpAddress& A, const TIpAddress& B);

// Why a path was traced; the Pfade.csv column.
enum TTraceReason : uint8_t { trOutage, trCheck, trManual };
// "Ausfall", "Prüfung", "manuell".
QString TraceReasonText(TTraceReason Reason);

struct TTraceRequest {
  int32_t Id = 0;  // the target's
  TIpAddress Address;
  TCheckKind Kind = ckIcmp;
  uint16_t Port = 0;
  TTraceReason Reason = trCheck;
  bool Reference = false;  // a reference target of the own connection
  int32_t TimeoutMs = 1000;
};

struct TPathHop {
  int32_t Hop = 0;       // the hop limit that reached it, 1 … 30
  TIpAddress Address;    // who answered; none for a silent hop
  double RttMs = -1;     // the lowest of the rounds; -1 when silent
  int32_t Answered = 0;  // rounds answered
  int32_t Asked = 0;     // rounds sent
  // Other addresses that answered this hop in other rounds (load balancing).
  QList<TIpAddress> Others;
  // The ICMP error the hop sent other than time exceeded (an unreachable),
  // 0 for none.
  int32_t IcmpStatus = 0;
  bool Silent() const { return Address.IsNone(); }
  // The hop answered other than with time exceeded: the trace ends here.
  bool Final() const;
};

struct TPathTrace {
  TTraceRequest Request;
  QList<TPathHop> Hops;  // hop 1 first, up to where the trace ended
  bool Reached = false;  // the target itself answered (the last hop)
  bool Done = false;     // false: a progress report with the hops so far
  // The last hop that answered; 0 when none did.
  int32_t LastAnswering() const;
};

class TPathTracer {
 public:
  static constexpr int32_t MaxHops = 30;
  static constexpr int32_t Rounds = 3;
  static constexpr int32_t RoundGapMs = 300;
  static constexpr int32_t MaxInFlight = 16;
  static constexpr int32_t StartBurst = 4;
  static constexpr double StartsPerSecond = 1;
  static constexpr int32_t SilentHopsToEnd = 3;

  explicit TPathTracer(TProbeLoop& Loop) : FLoop(Loop) {}

  // Tags of the loop's probes that belong to traces (below zero).
  static bool IsTraceTag(int32_t Tag) { return Tag < 0; }
  // Queues a trace; a target already queued or traced is not queued again
  // (a manual request makes the waiting one manual).
  void Request(const TTraceRequest& R);
  // One outcome of a probe with a trace tag.
  void Handle(const TProbeOutcome& O, TSteadyNs Now);
  // Starts queued traces and due rounds, ends finished traces.
  void Advance(TSteadyNs Now);
  // When Advance has something to do next; SteadyNever when nothing.
  TSteadyNs NextWake() const;
  // Finished traces and progress of manual ones, in order; empties the list.
  std::vector<TPathTrace> TakeReports();
  // Forgets every trace (the loop abandoned its probes).
  void AbandonAll();
  size_t Running() const { return FRunning.size(); }
  size_t Waiting() const { return FQueue.size(); }

 private:
  struct TAnswer {
    TIpAddress From;
    double RttMs = -1;
    int32_t IcmpStatus = 0;
    bool Final = false;  // not a router's time exceeded
  };
  struct TRun {
    TTraceRequest Request;
    int32_t Serial = 0;
    TSteadyNs Started = 0;
    int32_t RoundsSent = 0;
    int32_t Pending = 0;  // probes without outcome
    int32_t SentTo[Rounds] = {};
    // Per hop and round; none = no answer (yet).
    TAnswer Answers[MaxHops][Rounds];
    bool Asked[MaxHops][Rounds] = {};
  };
  struct TProbeRef {
    int32_t Serial;
    int8_t Hop;  // index 0 … 29
    int8_t Round;
  };

  int32_t Priority(const TTraceRequest& R) const;
  bool Known(int32_t Id) const;
  void StartQueued(TSteadyNs Now);
  void SendRound(TRun& Run, TSteadyNs Now);
  int32_t NewTag(const TRun& Run, int32_t Hop, int32_t Round);
  TRun* RunOf(int32_t Serial);
  void FinishDone();
  TPathTrace Evaluate(const TRun& Run, bool Done) const;
  // The last hop index (0-based) worth asking in the next round.
  int32_t EndEstimate(const TRun& Run) const;
  bool HasAnswer(const TRun& Run, int32_t Hop) const;

  TProbeLoop& FLoop;
  std::deque<TTraceRequest> FQueue;
  std::vector<TRun> FRunning;
  std::unordered_map<int32_t, TProbeRef> FProbes;  // by tag
  std::vector<TPathTrace> FReports;
  int32_t FNextTag = -1;
  int32_t FNextSerial = 1;
  double FStartTokens = StartBurst;
  TSteadyNs FTokensAt = 0;
};

// The pure rule that cuts a trace's hops: from hop 1 on, up to the
// target's answer or another final answer, else up to three silent hops
// past the last answering one, at most MaxHops. Hops is indexed by hop - 1.
int32_t PathEndHop(const QList<TPathHop>& Hops);

// The engine's side of tracing: what the owner asked for and what is ready
// for it (both guarded by the engine's lock), and the tracer on the
// probing thread.
struct TEngineTraces {
  explicit TEngineTraces(TProbeLoop& Loop) : Tracer(Loop) {}
  std::vector<TTraceRequest> Requests;
  std::vector<TPathTrace> Reports;
  TPathTracer Tracer;
};
