#pragma once
// One thread's probing: every probe in flight at once, each with a deadline
// of its own, driven by one epoll set. ICMP echoes share one kept-open socket
// per address family (ICMP for IPv4, ICMPv6 for IPv6; see IcmpEcho.h), each
// family with its own sequence numbers and its own choice of route; each
// TCP connect has its own non-blocking socket. The engine runs one loop per
// monitoring run on its thread; the blocking probes PingIcmp and TcpProbe run a
// loop for a single probe.
//
// Every started probe yields exactly one outcome (unless the loop abandons
// it): answered with the round-trip time in fractional milliseconds, or the
// kind of failure with its German reason. A probe never takes longer than its
// time-out, however many others are silent; an ICMP probe's time-out runs from
// its start, a TCP probe's from its connect (which may wait for a free
// descriptor).
//
// Not thread-safe, except Wake: one thread starts, polls and abandons.

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <queue>
#include <vector>

#include "IcmpEcho.h"
#include "ProbeOutcomeKind.h"

// The steady clock in nanoseconds.
using TSteadyNs = int64_t;
TSteadyNs SteadyNowNs();
constexpr TSteadyNs SteadyNever = INT64_MAX;

struct TProbeOutcome {
  int32_t Tag = 0;  // the caller's, from the start
  bool Ok = false;  // Outcome == ocAnswered
  double RttMs = -1;
  QString Info;  // OutcomeText of Outcome; empty when Ok
  TOutcomeKind Outcome = ocNone;
};

class TProbeLoop {
 public:
  // A refused ping socket is not asked for again within PingRetryMs; until
  // then the echoes take the raw socket.
  explicit TProbeLoop(int32_t PingRetryMs = 60000);
  ~TProbeLoop();
  TProbeLoop(const TProbeLoop&) = delete;
  TProbeLoop& operator=(const TProbeLoop&) = delete;

  void StartIcmp(int32_t Tag, uint32_t IP, int32_t TimeoutMs);
  void StartTcp(int32_t Tag, uint32_t IP, uint16_t Port, int32_t TimeoutMs);
  // The same for an address of either family; an IPv4-mapped IPv6 address
  // is probed as the IPv4 address it stands for. No address fails at once.
  void StartIcmp(int32_t Tag, const TIpAddress& Address, int32_t TimeoutMs);
  void StartTcp(int32_t Tag, const TIpAddress& Address, uint16_t Port,
                int32_t TimeoutMs);

  // Sends what was started, then handles what happens until at least one
  // probe has finished, Wake was called or Until (steady clock) has come.
  // Appends the finished probes to Done in the order they finished.
  void Poll(TSteadyNs Until, std::vector<TProbeOutcome>& Done);
  // Makes the current or the next Poll return; from any thread.
  void Wake();
  // Forgets every probe without an outcome and closes its socket.
  void AbandonAll();
  // Probes started and not yet finished.
  size_t Unfinished() const { return FUnfinished; }

  // At most this many TCP probes hold a descriptor at once; the others wait
  // their turn in the order they were started.
  void SetTcpLimit(int32_t Limit);
  int32_t TcpLimit() const { return FTcpLimit; }
  // True once after the system had no descriptor left for a TCP probe; the
  // limit was then lowered to what was in use.
  bool TakeDescriptorShortage();
  // The route of the ICMP socket of the family open now, if any.
  std::optional<TIcmpRoute> IcmpRoute(TIpFamily Family = TIpFamily::V4) const;

 private:
  enum class TState : uint8_t {
    Free,
    IcmpQueued,
    IcmpSent,
    TcpWaiting,
    TcpConnecting
  };
  struct TProbe {
    int32_t Tag = 0;
    TState State = TState::Free;
    uint32_t Serial = 0;  // raised at every reuse of the slot
    TIpAddress Address;
    uint16_t Port = 0;
    uint16_t Sequence = 0;
    int32_t TimeoutMs = 0;
    int Fd = -1;
    TSteadyNs SentSteady = 0;
    int64_t SentRealNs = 0;  // CLOCK_REALTIME, for the kernel's stamps
  };
  struct TDeadline {
    TSteadyNs At;
    int32_t Slot;
    uint32_t Serial;
    bool operator>(const TDeadline& O) const { return At > O.At; }
  };

  // The ICMP side of one address family: its socket, its sequence numbers,
  // its echoes waiting to go out.
  struct TIcmpChannel {
    TIpFamily Family = TIpFamily::V4;
    std::unique_ptr<TIcmpSocket> Socket;
    TSteadyNs PingRefusedAt = 0;  // 0 = not refused
    TSteadyNs RefusedAt = 0;      // both routes refused; 0 = not
    int RefusedErrno = 0;
    std::vector<int32_t> SequenceSlot;  // sequence number → slot, -1 = none
    uint16_t NextSequence = 0;
    std::vector<int32_t> EchoQueue;  // slots to send, in order
    size_t EchoQueueNext = 0;
    bool Blocked = false;  // the send buffer was full
    bool Watched = false;  // in the epoll set
    size_t Sent = 0;       // echoes sent and unanswered
    std::vector<TIcmpEvent> Events;
  };

  int32_t NewSlot(int32_t Tag, TState State, const TIpAddress& Address,
                  int32_t TimeoutMs);
  void Finish(int32_t Slot, TOutcomeKind Outcome, double RttMs = -1,
              int32_t Code = 0, const TIpAddress& From = {});
  void FinishIcmpStatus(int32_t Slot, int32_t Status);
  void AddDeadline(int32_t Slot, TSteadyNs At);

  TIcmpChannel& ChannelOf(const TIpAddress& Address) {
    return FIcmp[Address.IsV6() ? 1 : 0];
  }
  bool EnsureIcmpSocket(TIcmpChannel& C, int& Errno);
  bool PingRetryDue(const TIcmpChannel& C, TSteadyNs Now) const;
  void SendQueuedEchoes();
  void SendQueuedEchoes(TIcmpChannel& C);
  bool SendOneBatch(TIcmpChannel& C, size_t& Next);
  void DrainIcmp(TIcmpChannel& C, bool Errors);
  void ReadBeforeExpiry(TSteadyNs Now);
  void HandleIcmpEvents(TIcmpChannel& C, TSteadyNs Now);
  void HandleIcmpEvent(TIcmpChannel& C, const TIcmpEvent& E, TSteadyNs Now);
  int32_t FindSentEchoTo(const TIpAddress& Address) const;
  void WatchIcmpWritable(TIcmpChannel& C, bool On);
  void WatchIcmp(TIcmpChannel& C, bool On);
  void UpdateIcmpWatch(TIcmpChannel& C, int Operation);

  void ConnectWaitingTcp();
  bool ConnectTcp(int32_t Slot);
  void FinishTcp(int32_t Slot, TSteadyNs Now);
  void FinishTcpFailure(int32_t Slot, int Errno);
  int SynRetriesFor(int32_t TimeoutMs);

  void HandleEvents(const struct epoll_event* Events, int Count, TSteadyNs Now,
                    bool& Woken);
  void ExpireDeadlines(TSteadyNs Now);
  int WaitMs(TSteadyNs Until, TSteadyNs Now) const;

  const int32_t FPingRetryMs;
  int FEpoll = -1;
  int FWakeFd = -1;

  std::vector<TProbe> FProbes;
  std::vector<int32_t> FFreeSlots;
  std::priority_queue<TDeadline, std::vector<TDeadline>, std::greater<>>
      FDeadlines;
  std::vector<TProbeOutcome> FReady;
  size_t FUnfinished = 0;

  // ICMP over IPv4 and over IPv6.
  TIcmpChannel FIcmp[2];

  // TCP.
  std::deque<int32_t> FTcpWaiting;
  int32_t FTcpConnecting = 0;
  int32_t FTcpLimit = INT32_MAX;
  bool FDescriptorShortage = false;
  int FSystemSynRetries = -1;  // of this network namespace; -1 = not read
};
