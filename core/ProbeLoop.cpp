// Probes in flight over one epoll set: ICMP echoes through one kept-open
// socket, sent in batches; TCP connects as non-blocking sockets; a deadline
// per probe in one heap.
#include "ProbeLoop.h"
#include "ProbeOutcomeKind.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <utility>

namespace {

constexpr TSteadyNs NsPerMs = 1000000;

// What an epoll event is about: the kind in the top byte, the slot's serial
// (low 24 bits) and the slot for TCP.
enum TEventKind : uint64_t { evWake = 1, evIcmp = 2, evTcp = 3 };
uint64_t EventData(TEventKind Kind, uint32_t Serial = 0, int32_t Slot = 0) {
  return uint64_t(Kind) << 56 | uint64_t(Serial & 0xFFFFFF) << 32 |
         uint32_t(Slot);
}
TEventKind KindOf(uint64_t Data) { return TEventKind(Data >> 56); }
uint32_t SerialOf(uint64_t Data) { return uint32_t(Data >> 32) & 0xFFFFFF; }
int32_t SlotOf(uint64_t Data) { return int32_t(uint32_t(Data)); }

int64_t RealNowNs() {
  timespec T{};
  clock_gettime(CLOCK_REALTIME, &T);
  return int64_t(T.tv_sec) * 1000000000 + T.tv_nsec;
}

double NsToMs(int64_t Ns) { return double(Ns) / 1e6; }

// Errors that an ICMP error about an earlier echo leaves on a ping socket:
// the kernel hands them to the next send, which then did not go out. An
// ICMPv6 error also leaves EACCES (prohibited, failed policy, reject route)
// and EMSGSIZE (packet too big).
bool MayBeLeftOverError(int Errno, TIpFamily Family) {
  if (Family == TIpFamily::V6 && (Errno == EACCES || Errno == EMSGSIZE))
    return true;
  return Errno == EHOSTUNREACH || Errno == ENETUNREACH ||
         Errno == ECONNREFUSED || Errno == ENOPROTOOPT || Errno == EHOSTDOWN ||
         Errno == ENONET || Errno == EPROTO || Errno == EOPNOTSUPP;
}

// The outcome of a failed connect, and the port or errno value it names.
std::pair<TOutcomeKind, int32_t> TcpFailure(int Errno, uint16_t Port,
                                            TIpFamily Family) {
  // A prohibited or filtered destination: ICMP makes it EHOSTUNREACH,
  // ICMPv6 EACCES.
  if (Errno == EACCES && Family == TIpFamily::V6) Errno = EHOSTUNREACH;
  switch (Errno) {
    case ECONNREFUSED:
      return {ocPortClosed, Port};
    case EHOSTUNREACH:
    case ENETUNREACH:
      return {ocUnreachable, 0};
    case ETIMEDOUT:  // the kernel gave up on its SYN before our time-out
      return {ocTimedOut, 0};
    default:
      return {ocConnectError, Errno};
  }
}

int ReadSysctl(const char* Path, int Default) {
  int Value = Default;
  if (FILE* F = std::fopen(Path, "re")) {
    if (std::fscanf(F, "%d", &Value) != 1) Value = Default;
    std::fclose(F);
  }
  return Value;
}

}  // namespace

TSteadyNs SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TProbeLoop::TProbeLoop(int32_t PingRetryMs) : FPingRetryMs(PingRetryMs) {
  FIcmp[0].Family = TIpFamily::V4;
  FIcmp[1].Family = TIpFamily::V6;
  FEpoll = epoll_create1(EPOLL_CLOEXEC);
  FWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (FEpoll >= 0 && FWakeFd >= 0) {
    epoll_event E{};
    E.events = EPOLLIN;
    E.data.u64 = EventData(evWake);
    epoll_ctl(FEpoll, EPOLL_CTL_ADD, FWakeFd, &E);
  }
}

TProbeLoop::~TProbeLoop() {
  AbandonAll();
  for (TIcmpChannel& C : FIcmp) C.Socket.reset();
  if (FWakeFd >= 0) close(FWakeFd);
  if (FEpoll >= 0) close(FEpoll);
}

void TProbeLoop::Wake() {
  const uint64_t One = 1;
  if (write(FWakeFd, &One, sizeof One) < 0) {
    // Full counter: a wake-up is pending anyway.
  }
}

void TProbeLoop::AbandonAll() {
  for (TProbe& P : FProbes) {
    if (P.State == TState::Free) continue;
    if (P.Fd >= 0) close(P.Fd);
    TProbe Freed;
    Freed.Tag = P.Tag;
    Freed.Serial = P.Serial + 1;
    P = Freed;
  }
  FFreeSlots.clear();
  for (int32_t I = int32_t(FProbes.size()) - 1; I >= 0; --I)
    FFreeSlots.push_back(I);
  FDeadlines = {};
  FReady.clear();
  FUnfinished = 0;
  for (TIcmpChannel& C : FIcmp) {
    std::fill(C.SequenceSlot.begin(), C.SequenceSlot.end(), -1);
    C.EchoQueue.clear();
    C.EchoQueueNext = 0;
    C.Sent = 0;
  }
  FTcpWaiting.clear();
  FTcpConnecting = 0;
}

void TProbeLoop::SetTcpLimit(int32_t Limit) { FTcpLimit = std::max(1, Limit); }

bool TProbeLoop::TakeDescriptorShortage() {
  return std::exchange(FDescriptorShortage, false);
}

std::optional<TIcmpRoute> TProbeLoop::IcmpRoute(TIpFamily Family) const {
  const TIcmpChannel& C = FIcmp[Family == TIpFamily::V6 ? 1 : 0];
  if (!C.Socket) return std::nullopt;
  return C.Socket->Route();
}

// --- Slots and deadlines -----------------------------------------------------

int32_t TProbeLoop::NewSlot(int32_t Tag, TState State,
                            const TIpAddress& Address, int32_t TimeoutMs) {
  int32_t Slot;
  if (FFreeSlots.empty()) {
    Slot = int32_t(FProbes.size());
    FProbes.emplace_back();
  } else {
    Slot = FFreeSlots.back();
    FFreeSlots.pop_back();
  }
  TProbe& P = FProbes[size_t(Slot)];
  P.Tag = Tag;
  P.State = State;
  P.Address = Address;
  P.TimeoutMs = std::max(0, TimeoutMs);
  P.Fd = -1;
  ++FUnfinished;
  return Slot;
}

void TProbeLoop::Finish(int32_t Slot, TOutcomeKind Outcome, double RttMs,
                        int32_t Code, const TIpAddress& From) {
  TProbe& P = FProbes[size_t(Slot)];
  const bool Ok = Outcome == ocAnswered;
  FReady.push_back(
      {P.Tag, Ok, Ok ? RttMs : -1, OutcomeText(Outcome, Code, From), Outcome});
  P.State = TState::Free;
  ++P.Serial;
  FFreeSlots.push_back(Slot);
  --FUnfinished;
}

void TProbeLoop::FinishIcmpStatus(int32_t Slot, int32_t Status) {
  Finish(Slot, IcmpStatusOutcome(Status), -1, Status);
}

void TProbeLoop::AddDeadline(int32_t Slot, TSteadyNs At) {
  FDeadlines.push({At, Slot, FProbes[size_t(Slot)].Serial});
}

void TProbeLoop::ExpireDeadlines(TSteadyNs Now) {
  while (!FDeadlines.empty() && FDeadlines.top().At <= Now) {
    const TDeadline D = FDeadlines.top();
    FDeadlines.pop();
    TProbe& P = FProbes[size_t(D.Slot)];
    if (P.Serial != D.Serial) continue;  // finished before
    switch (P.State) {
      case TState::IcmpSent: {
        TIcmpChannel& C = ChannelOf(P.Address);
        C.SequenceSlot[P.Sequence] = -1;
        --C.Sent;
        break;
      }
      case TState::IcmpQueued:  // never went out; the queue skips it
        break;
      case TState::TcpConnecting:
        close(P.Fd);  // abortive (SO_LINGER 0): no further SYN
        P.Fd = -1;
        --FTcpConnecting;
        break;
      case TState::TcpWaiting:  // has no deadline yet
      case TState::Free:
        continue;
    }
    Finish(D.Slot, ocTimedOut);
  }
}

int TProbeLoop::WaitMs(TSteadyNs Until, TSteadyNs Now) const {
  TSteadyNs Wake = Until;
  if (!FDeadlines.empty()) Wake = std::min(Wake, FDeadlines.top().At);
  if (Wake == SteadyNever) return -1;
  if (Wake <= Now) return 0;
  // Rounded up: epoll must not wake before the deadline.
  const TSteadyNs Ms = (Wake - Now + NsPerMs - 1) / NsPerMs;
  return int(std::min<TSteadyNs>(Ms, INT_MAX));
}

// --- The loop ----------------------------------------------------------------

void TProbeLoop::Poll(TSteadyNs Until, std::vector<TProbeOutcome>& Done) {
  SendQueuedEchoes();
  ConnectWaitingTcp();
  bool Woken = false;
  while (FReady.empty() && !Woken) {
    TSteadyNs Now = SteadyNowNs();
    ReadBeforeExpiry(Now);
    ExpireDeadlines(Now);
    if (!FReady.empty() || Now >= Until) break;
    epoll_event Events[256];
    const int N = epoll_wait(FEpoll, Events, 256, WaitMs(Until, Now));
    Now = SteadyNowNs();
    if (N > 0) HandleEvents(Events, N, Now, Woken);
    ExpireDeadlines(Now);
    ConnectWaitingTcp();
    SendQueuedEchoes();
    if (Now >= Until) break;
  }
  for (TProbeOutcome& O : FReady) Done.push_back(std::move(O));
  FReady.clear();
}

void TProbeLoop::HandleEvents(const epoll_event* Events, int Count,
                              TSteadyNs Now, bool& Woken) {
  bool IcmpReadable[2] = {false, false}, IcmpErrors[2] = {false, false};
  for (int I = 0; I < Count; ++I) {
    const uint64_t Data = Events[I].data.u64;
    switch (KindOf(Data)) {
      case evWake: {
        uint64_t Value;
        while (read(FWakeFd, &Value, sizeof Value) > 0) {
        }
        Woken = true;
        break;
      }
      case evIcmp: {
        const int32_t Family = SlotOf(Data) == 1 ? 1 : 0;
        if (Events[I].events & EPOLLIN) IcmpReadable[Family] = true;
        if (Events[I].events & EPOLLERR) IcmpErrors[Family] = true;
        if (Events[I].events & EPOLLOUT)
          WatchIcmpWritable(FIcmp[Family], false);
        break;
      }
      case evTcp: {
        const int32_t Slot = SlotOf(Data);
        if (Slot < 0 || size_t(Slot) >= FProbes.size()) break;
        const TProbe& P = FProbes[size_t(Slot)];
        if (P.State == TState::TcpConnecting &&
            (P.Serial & 0xFFFFFF) == SerialOf(Data))
          FinishTcp(Slot, Now);
        break;
      }
    }
  }
  for (int Family = 0; Family < 2; ++Family) {
    TIcmpChannel& C = FIcmp[Family];
    if (IcmpErrors[Family]) DrainIcmp(C, true);
    if (IcmpReadable[Family]) DrainIcmp(C, false);
    HandleIcmpEvents(C, Now);
  }
}

// --- ICMP --------------------------------------------------------------------

bool TProbeLoop::PingRetryDue(const TIcmpChannel& C, TSteadyNs Now) const {
  return C.PingRefusedAt == 0 ||
         Now - C.PingRefusedAt >= TSteadyNs(FPingRetryMs) * NsPerMs;
}

// The socket for the next echoes of a family: the ping socket when the
// system allows it, else the raw socket. A refused ping socket is asked for
// again once the retry time is over, but only while no echo is out on the
// raw one, so that no reply is lost in the change; without any socket both
// are asked for again every second, so that ICMP permitted while the
// program runs is taken up at once.
bool TProbeLoop::EnsureIcmpSocket(TIcmpChannel& C, int& Errno) {
  const TSteadyNs Now = SteadyNowNs();
  if (C.Socket && (C.Socket->Route() == TIcmpRoute::PingSocket || C.Sent > 0 ||
                   !PingRetryDue(C, Now)))
    return true;
  if (!C.Socket && C.RefusedAt != 0 && Now - C.RefusedAt < 1000 * NsPerMs) {
    Errno = C.RefusedErrno;  // both were refused a moment ago
    return false;
  }
  std::unique_ptr<TIcmpSocket> Socket;
  if (!C.Socket || PingRetryDue(C, Now)) {
    Socket = TIcmpSocket::Open(TIcmpRoute::PingSocket, Errno, C.Family);
    if (!Socket && IsSocketRefusal(Errno)) C.PingRefusedAt = Now;
    if (Socket) C.PingRefusedAt = 0;
  }
  if (!Socket && C.Socket) return true;  // stay on the raw socket
  if (!Socket && (Errno == 0 || IsSocketRefusal(Errno)))
    Socket = TIcmpSocket::Open(TIcmpRoute::RawSocket, Errno, C.Family);
  if (!Socket) {
    C.RefusedAt = Now;
    C.RefusedErrno = Errno;
    return false;
  }
  C.RefusedAt = 0;
  epoll_event E{};
  E.events = EPOLLIN;
  E.data.u64 = EventData(evIcmp, 0, C.Family == TIpFamily::V6 ? 1 : 0);
  if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, Socket->Fd(), &E) != 0) {
    Errno = errno;
    return false;
  }
  // The old socket leaves the epoll set as it closes.
  C.Socket = std::move(Socket);
  C.Blocked = false;
  C.Watched = true;
  if (C.SequenceSlot.empty()) C.SequenceSlot.assign(65536, -1);
  return true;
}

void TProbeLoop::StartIcmp(int32_t Tag, uint32_t IP, int32_t TimeoutMs) {
  StartIcmp(Tag, TIpAddress::FromV4(IP), TimeoutMs);
}

void TProbeLoop::StartIcmp(int32_t Tag, const TIpAddress& Given,
                           int32_t TimeoutMs) {
  // An IPv6 ping socket refuses IPv4-mapped addresses: they are IPv4.
  const TIpAddress Address = Given.Unmapped();
  const int32_t Slot = NewSlot(Tag, TState::IcmpQueued, Address, TimeoutMs);
  if (Address.IsNone()) {
    Finish(Slot, ocGeneralFailure);
    return;
  }
  TIcmpChannel& C = ChannelOf(Address);
  int Errno = 0;
  if (!EnsureIcmpSocket(C, Errno)) {
    // A system without IPv6 at all refuses the family, not ICMP: such a
    // target is as unreachable as one without a route.
    const bool NoIPv6 = C.Family == TIpFamily::V6 && Errno == EAFNOSUPPORT;
    if (IsSocketRefusal(Errno) && !NoIPv6)
      Finish(Slot, ocIcmpUnavailable);
    else
      FinishIcmpStatus(Slot, SendErrnoStatus(Errno));
    return;
  }
  AddDeadline(Slot, SteadyNowNs() +
                        TSteadyNs(FProbes[size_t(Slot)].TimeoutMs) * NsPerMs);
  C.EchoQueue.push_back(Slot);
}

void TProbeLoop::WatchIcmpWritable(TIcmpChannel& C, bool On) {
  if (!C.Socket || C.Blocked == On) return;
  C.Blocked = On;
  if (C.Watched) UpdateIcmpWatch(C, EPOLL_CTL_MOD);
}

void TProbeLoop::WatchIcmp(TIcmpChannel& C, bool On) {
  if (!C.Socket || C.Watched == On) return;
  C.Watched = On;
  UpdateIcmpWatch(C, On ? EPOLL_CTL_ADD : EPOLL_CTL_DEL);
}

void TProbeLoop::UpdateIcmpWatch(TIcmpChannel& C, int Operation) {
  epoll_event E{};
  E.events = EPOLLIN | (C.Blocked ? uint32_t(EPOLLOUT) : 0u);
  E.data.u64 = EventData(evIcmp, 0, C.Family == TIpFamily::V6 ? 1 : 0);
  epoll_ctl(FEpoll, Operation, C.Socket->Fd(), &E);
}

void TProbeLoop::SendQueuedEchoes() {
  for (TIcmpChannel& C : FIcmp) SendQueuedEchoes(C);
}

// Sends the queued echoes in batches; after each batch the replies that
// already came (on loopback: all of them) are read, so that the receive
// queue never holds a whole cycle. What is queued is read before the
// first batch too: a raw socket gets every ICMP packet of the machine, and
// after the loop stood still (the process stopped, the machine busy) the
// queue may be full of other programs' replies, which would make the
// kernel drop ours. While it sends, the socket is out of the epoll set:
// every reply queued would otherwise run epoll's wake-up (a spin lock with
// interrupts off) for nothing.
void TProbeLoop::SendQueuedEchoes(TIcmpChannel& C) {
  if (C.Socket && !C.Blocked && C.EchoQueueNext < C.EchoQueue.size()) {
    WatchIcmp(C, false);
    DrainIcmp(C, false);
    HandleIcmpEvents(C, SteadyNowNs());
    while (!C.Blocked && C.EchoQueueNext < C.EchoQueue.size()) {
      if (!SendOneBatch(C, C.EchoQueueNext)) break;
      DrainIcmp(C, false);
      HandleIcmpEvents(C, SteadyNowNs());
    }
    WatchIcmp(C, true);
  }
  if (C.EchoQueueNext >= C.EchoQueue.size()) {
    C.EchoQueue.clear();
    C.EchoQueueNext = 0;
  }
}

// One sendmmsg call from Next on; false when sending has to wait for the
// socket to become writable.
bool TProbeLoop::SendOneBatch(TIcmpChannel& C, size_t& Next) {
  TEchoRequest Requests[TIcmpSocket::BatchSize];
  int32_t Slots[TIcmpSocket::BatchSize];
  int Count = 0;
  for (size_t I = Next;
       I < C.EchoQueue.size() && Count < TIcmpSocket::BatchSize; ++I) {
    const int32_t Slot = C.EchoQueue[I];
    if (FProbes[size_t(Slot)].State != TState::IcmpQueued) {
      if (Count == 0)
        ++Next;  // timed out while queued
      else
        break;
      continue;
    }
    // Every sequence number in use: the rest waits until echoes end.
    if (C.Sent + size_t(Count) >= C.SequenceSlot.size() - 1) break;
    while (C.SequenceSlot[C.NextSequence] >= 0) ++C.NextSequence;
    Requests[Count] = {FProbes[size_t(Slot)].Address, C.NextSequence++};
    Slots[Count++] = Slot;
  }
  if (Count == 0) return Next >= C.EchoQueue.size() || C.Sent == 0;

  int Errno = 0;
  int Sent = 0;
  const int64_t Real0 = RealNowNs();
  const TSteadyNs Steady0 = SteadyNowNs();
  for (int Retry = 0;; ++Retry) {
    Sent = C.Socket->Send(Requests, Count, Errno);
    // A ping socket hands a pending ICMP error about an earlier echo to
    // this send instead: read the error queue and send again.
    if (Sent == 0 && Retry < 2 && MayBeLeftOverError(Errno, C.Family) &&
        C.Socket->Route() == TIcmpRoute::PingSocket) {
      DrainIcmp(C, true);
      continue;
    }
    break;
  }
  const int64_t Real1 = RealNowNs();
  const TSteadyNs Steady1 = SteadyNowNs();
  // The messages left one after the other between the two clock readings.
  for (int I = 0; I < Sent; ++I) {
    TProbe& P = FProbes[size_t(Slots[I])];
    P.State = TState::IcmpSent;
    P.Sequence = Requests[I].Sequence;
    P.SentRealNs = Real0 + (Real1 - Real0) * I / Sent;
    P.SentSteady = Steady0 + (Steady1 - Steady0) * I / Sent;
    C.SequenceSlot[P.Sequence] = Slots[I];
    ++C.Sent;
  }
  Next += size_t(Sent);
  if (Sent == Count || Errno == 0) return true;
  if (Errno == EAGAIN || Errno == EWOULDBLOCK) {
    WatchIcmpWritable(C, true);
    return false;
  }
  // This echo cannot go out (no route, a firewall, no buffer space).
  const int32_t Failed = Slots[Sent];
  ++Next;
  FinishIcmpStatus(Failed, SendErrnoStatus(Errno));
  return true;
}

// A reply may wait in the queue while its echo's time-out runs out: the
// loop stood still, or a flood of other programs' ICMP came first. It
// counts when the kernel received it in time (its stamp), so the queues
// are read before any echo is given up.
void TProbeLoop::ReadBeforeExpiry(TSteadyNs Now) {
  if (FDeadlines.empty() || FDeadlines.top().At > Now) return;
  for (TIcmpChannel& C : FIcmp) {
    if (C.Sent == 0) continue;
    DrainIcmp(C, false);
    HandleIcmpEvents(C, Now);
  }
}

void TProbeLoop::DrainIcmp(TIcmpChannel& C, bool Errors) {
  if (!C.Socket) return;
  // Bounded, so that a flood cannot hold the loop.
  for (int Batch = 0; Batch < 256; ++Batch) {
    const bool More = Errors ? C.Socket->ReceiveErrors(C.Events)
                             : C.Socket->Receive(C.Events);
    if (!More) break;
  }
}

void TProbeLoop::HandleIcmpEvents(TIcmpChannel& C, TSteadyNs Now) {
  for (const TIcmpEvent& E : C.Events) HandleIcmpEvent(C, E, Now);
  C.Events.clear();
}

namespace {

// Whether an address names the same host as a probe's target; the scope of
// a link-local address does not count (a raw socket reads the address of an
// ICMPv6 error's quoted request without it).
bool SameHost(const TIpAddress& A, const TIpAddress& B) {
  if (A.IsV6() && B.IsV6()) return A.V6Bytes() == B.V6Bytes();
  return A == B;
}

}  // namespace

void TProbeLoop::HandleIcmpEvent(TIcmpChannel& C, const TIcmpEvent& E,
                                 TSteadyNs Now) {
  int32_t Slot = -1;
  if (E.HasSequence) {
    if (C.SequenceSlot.empty()) return;
    Slot = C.SequenceSlot[E.Sequence];
  } else {
    Slot = FindSentEchoTo(E.Destination);
  }
  if (Slot < 0) return;  // late, or not ours
  TProbe& P = FProbes[size_t(Slot)];
  if (P.State != TState::IcmpSent || ChannelOf(P.Address).Family != C.Family)
    return;
  // An error is about the request it quotes; one that names another
  // destination is about an older echo that had this sequence number.
  if (E.Status != IcmpStatus::Success && !E.Destination.IsNone() &&
      !SameHost(E.Destination, P.Address))
    return;
  C.SequenceSlot[P.Sequence] = -1;
  --C.Sent;
  if (E.Status != IcmpStatus::Success) {
    FinishIcmpStatus(Slot, E.Status);
    return;
  }
  if (!SameHost(E.From, P.Address)) {
    Finish(Slot, ocForeignReply, -1, 0, E.From);
    return;
  }
  // The kernel stamps a reply when it arrives, which keeps the loop's own
  // delays out of the time. The stamp is a wall-clock time, so the steady
  // clock bounds it: a step of the system time must not show.
  const double Steady = NsToMs(Now - P.SentSteady);
  double Rtt = Steady;
  if (E.Stamp.tv_sec != 0) {
    const double Kernel = NsToMs(int64_t(E.Stamp.tv_sec) * 1000000000 +
                                 E.Stamp.tv_nsec - P.SentRealNs);
    if (Kernel >= 0 && Kernel <= Steady) Rtt = Kernel;
  }
  // Read late (see ReadBeforeExpiry), but it came after the time-out.
  if (Rtt > P.TimeoutMs) {
    Finish(Slot, ocTimedOut);
    return;
  }
  Finish(Slot, ocAnswered, std::max(0.0, Rtt));
}

// A local error names only the destination: the oldest echo to it.
int32_t TProbeLoop::FindSentEchoTo(const TIpAddress& Address) const {
  int32_t Best = -1;
  for (size_t I = 0; I < FProbes.size(); ++I) {
    const TProbe& P = FProbes[I];
    if (P.State == TState::IcmpSent && SameHost(P.Address, Address) &&
        (Best < 0 || P.SentSteady < FProbes[size_t(Best)].SentSteady))
      Best = int32_t(I);
  }
  return Best;
}

// --- TCP ---------------------------------------------------------------------

void TProbeLoop::StartTcp(int32_t Tag, uint32_t IP, uint16_t Port,
                          int32_t TimeoutMs) {
  StartTcp(Tag, TIpAddress::FromV4(IP), Port, TimeoutMs);
}

void TProbeLoop::StartTcp(int32_t Tag, const TIpAddress& Given, uint16_t Port,
                          int32_t TimeoutMs) {
  const TIpAddress Address = Given.Unmapped();
  const int32_t Slot = NewSlot(Tag, TState::TcpWaiting, Address, TimeoutMs);
  if (Address.IsNone()) {
    Finish(Slot, ocSocketError);
    return;
  }
  FProbes[size_t(Slot)].Port = Port;
  FTcpWaiting.push_back(Slot);
}

void TProbeLoop::ConnectWaitingTcp() {
  while (!FTcpWaiting.empty() && FTcpConnecting < FTcpLimit) {
    const int32_t Slot = FTcpWaiting.front();
    if (!ConnectTcp(Slot)) break;  // waits for a descriptor
    FTcpWaiting.pop_front();
  }
}

// The kernel gives up on a connection after its SYN retries: with n retries
// after 2^(n+1) - 1 seconds. Enough of them, so that a silent port takes the
// whole time-out; the system's own number counts when it is enough.
int TProbeLoop::SynRetriesFor(int32_t TimeoutMs) {
  if (FSystemSynRetries < 0)
    FSystemSynRetries = ReadSysctl("/proc/sys/net/ipv4/tcp_syn_retries", 6);
  int Needed = 1;
  while (Needed < 10 && ((1 << (Needed + 1)) - 1) * 1000 < TimeoutMs + 1000)
    ++Needed;
  return Needed > FSystemSynRetries ? Needed : 0;
}

// False when the system has no descriptor for it now; the probe then waits
// until one of ours is free again.
bool TProbeLoop::ConnectTcp(int32_t Slot) {
  TProbe& P = FProbes[size_t(Slot)];
  const int Fd =
      socket(P.Address.IsV6() ? AF_INET6 : AF_INET,
             SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (Fd < 0) {
    if ((errno == EMFILE || errno == ENFILE) && FTcpConnecting > 0) {
      FTcpLimit = FTcpConnecting;
      FDescriptorShortage = true;
      return false;
    }
    Finish(Slot, ocSocketError);
    return true;
  }
  // Closed abortively: a probe's connection ends with a reset instead of
  // leaving a TIME_WAIT entry behind for each of thousands of targets.
  const linger Abort{1, 0};
  setsockopt(Fd, SOL_SOCKET, SO_LINGER, &Abort, sizeof Abort);
  if (const int Retries = SynRetriesFor(P.TimeoutMs))
    setsockopt(Fd, IPPROTO_TCP, TCP_SYNCNT, &Retries, sizeof Retries);
  sockaddr_storage To;
  const socklen_t ToLength = P.Address.ToSockAddr(P.Port, To);

  P.SentSteady = SteadyNowNs();
  if (connect(Fd, reinterpret_cast<const sockaddr*>(&To), ToLength) == 0) {
    const double Rtt = NsToMs(SteadyNowNs() - P.SentSteady);
    close(Fd);
    Finish(Slot, ocAnswered, Rtt);
    return true;
  }
  if (errno != EINPROGRESS) {
    const int Errno = errno;
    close(Fd);
    FinishTcpFailure(Slot, Errno);
    return true;
  }
  epoll_event E{};
  E.events = EPOLLOUT;
  E.data.u64 = EventData(evTcp, P.Serial, Slot);
  if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, Fd, &E) != 0) {
    close(Fd);
    Finish(Slot, ocSocketError);
    return true;
  }
  P.Fd = Fd;
  P.State = TState::TcpConnecting;
  ++FTcpConnecting;
  AddDeadline(Slot, P.SentSteady + TSteadyNs(P.TimeoutMs) * NsPerMs);
  return true;
}

void TProbeLoop::FinishTcp(int32_t Slot, TSteadyNs Now) {
  TProbe& P = FProbes[size_t(Slot)];
  // On Linux a failed attempt is "writable" too: only SO_ERROR tells.
  int Error = 0;
  socklen_t Length = sizeof Error;
  if (getsockopt(P.Fd, SOL_SOCKET, SO_ERROR, &Error, &Length) < 0)
    Error = errno;
  close(P.Fd);
  P.Fd = -1;
  --FTcpConnecting;
  if (Error != 0) {
    FinishTcpFailure(Slot, Error);
    return;
  }
  Finish(Slot, ocAnswered, NsToMs(Now - P.SentSteady));
}

void TProbeLoop::FinishTcpFailure(int32_t Slot, int Errno) {
  const TProbe& P = FProbes[size_t(Slot)];
  const auto [Outcome, Code] = TcpFailure(Errno, P.Port, P.Address.Family());
  Finish(Slot, Outcome, -1, Code);
}
