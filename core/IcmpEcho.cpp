// ICMP echo over ping sockets and over the one shared raw socket.
#include "IcmpEcho.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

const char IcmpPayload[32] = {'K', 'P', '-', 'Z', 'e', 'n', 't', 'r',
                              'o', 'v', 'i', 'a', '-', 'K', 'P', '-',
                              'Z', 'e', 'n', 't', 'r', 'o', 'v', 'i',
                              'a', '-', 'K', 'P', 'z', 'e', 'n', 't'};

int32_t IcmpErrorStatus(int Type, int Code) {
  using namespace IcmpStatus;
  if (Type == ICMP_TIME_EXCEEDED)
    return Code == ICMP_EXC_FRAGTIME ? TtlExpiredReassembly : TtlExpiredTransit;
  if (Type != ICMP_DEST_UNREACH) return GeneralFailure;
  switch (Code) {
    case ICMP_NET_UNREACH:
    case ICMP_NET_UNKNOWN:
    case ICMP_NET_ANO:
    case ICMP_NET_UNR_TOS:
      return NetUnreachable;
    case ICMP_PROT_UNREACH:
      return ProtocolUnreachable;
    case ICMP_PORT_UNREACH:
      return PortUnreachable;
    case ICMP_FRAG_NEEDED:
      return PacketTooBig;
    default:  // host unreachable, unknown, prohibited, filtered …
      return HostUnreachable;
  }
}

int32_t SendErrnoStatus(int Errno) {
  using namespace IcmpStatus;
  switch (Errno) {
    case ENOBUFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return NoResources;
    case EMSGSIZE:
      return PacketTooBig;
    case ETIMEDOUT:
      return TimedOut;
    default:  // ENETUNREACH, EHOSTUNREACH (no route), EPERM (a firewall), …
      return GeneralFailure;
  }
}

namespace {

using SteadyClock = std::chrono::steady_clock;

class TFd {
 public:
  explicit TFd(int Fd) : F(Fd) {}
  ~TFd() {
    if (F >= 0) close(F);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  operator int() const { return F; }

 private:
  int F;
};

sockaddr_in MakeAddress(uint32_t IP) {
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(IP);
  return A;
}

timespec RealtimeNow() {
  timespec T{};
  clock_gettime(CLOCK_REALTIME, &T);
  return T;
}

double MsBetween(const timespec& From, const timespec& To) {
  return double(To.tv_sec - From.tv_sec) * 1e3 +
         double(To.tv_nsec - From.tv_nsec) / 1e6;
}

double MsSince(SteadyClock::time_point From) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - From)
      .count();
}

// The kernel stamps a reply when it arrives (SO_TIMESTAMPNS), which keeps the
// scheduling of the waiting thread out of the round-trip time. The stamp is a
// wall-clock time, so the steady clock bounds it: a step of the system time
// must not give a negative or inflated value.
double RoundTripMs(const timespec& SentAt, SteadyClock::time_point SentSteady,
                   const timespec* Stamp) {
  const double Steady = MsSince(SentSteady);
  if (!Stamp) return Steady;
  const double Kernel = MsBetween(SentAt, *Stamp);
  return Kernel < 0 || Kernel > Steady ? Steady : Kernel;
}

int RemainingMs(SteadyClock::time_point Deadline) {
  const auto Left = std::chrono::ceil<std::chrono::milliseconds>(
      Deadline - SteadyClock::now());
  return Left.count() > 0 ? int(Left.count()) : 0;
}

const timespec* FindStamp(msghdr& Msg) {
  for (cmsghdr* C = CMSG_FIRSTHDR(&Msg); C; C = CMSG_NXTHDR(&Msg, C))
    if (C->cmsg_level == SOL_SOCKET && C->cmsg_type == SCM_TIMESTAMPNS)
      return reinterpret_cast<const timespec*>(CMSG_DATA(C));
  return nullptr;
}

std::atomic<uint16_t> PingSocketSequence{0};

// --- Ping socket --------------------------------------------------------

// A receive header for one data buffer, its control buffer and, unless null,
// the sender's address.
msghdr MessageHeader(sockaddr_in* From, iovec& Io, void* Control,
                     size_t ControlSize) {
  msghdr Msg{};
  if (From) {
    Msg.msg_name = From;
    Msg.msg_namelen = sizeof *From;
  }
  Msg.msg_iov = &Io;
  Msg.msg_iovlen = 1;
  Msg.msg_control = Control;
  Msg.msg_controllen = ControlSize;
  return Msg;
}

// Takes one entry of the socket's error queue: an ICMP error about our
// request, or a local failure such as an unanswered neighbour look-up.
bool ReadErrorQueue(int Sock, TEchoOutcome& Out) {
  unsigned char Data[256];
  alignas(cmsghdr) unsigned char Control[512];
  sockaddr_in From{};
  iovec Io{Data, sizeof Data};
  msghdr Msg = MessageHeader(&From, Io, Control, sizeof Control);
  if (recvmsg(Sock, &Msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return false;
  for (cmsghdr* C = CMSG_FIRSTHDR(&Msg); C; C = CMSG_NXTHDR(&Msg, C)) {
    if (C->cmsg_level != SOL_IP || C->cmsg_type != IP_RECVERR) continue;
    sock_extended_err Err;
    std::memcpy(&Err, CMSG_DATA(C), sizeof Err);
    if (Err.ee_origin == SO_EE_ORIGIN_ICMP) {
      Out.Status = IcmpErrorStatus(Err.ee_type, Err.ee_code);
      const auto* Offender = reinterpret_cast<const sockaddr_in*>(
          SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(C))));
      Out.From = ntohl(Offender->sin_addr.s_addr);
    } else {
      Out.Status = SendErrnoStatus(int(Err.ee_errno));
    }
    return true;
  }
  return false;
}

bool ReadPingReply(int Sock, uint16_t Sequence, const timespec& SentAt,
                   SteadyClock::time_point SentSteady, TEchoOutcome& Out) {
  unsigned char Data[sizeof(icmphdr) + 512];
  alignas(cmsghdr) unsigned char Control[256];
  sockaddr_in From{};
  iovec Io{Data, sizeof Data};
  msghdr Msg = MessageHeader(&From, Io, Control, sizeof Control);
  const ssize_t N = recvmsg(Sock, &Msg, MSG_DONTWAIT);
  if (N < ssize_t(sizeof(icmphdr))) return false;
  icmphdr Header;
  std::memcpy(&Header, Data, sizeof Header);
  // The kernel matched the identifier; an older sequence is not ours.
  if (Header.type != ICMP_ECHOREPLY ||
      ntohs(Header.un.echo.sequence) != Sequence)
    return false;
  Out.Status = IcmpStatus::Success;
  Out.From = ntohl(From.sin_addr.s_addr);
  Out.RttMs = RoundTripMs(SentAt, SentSteady, FindStamp(Msg));
  return true;
}

bool IsRefusal(int Errno) {
  return Errno == EACCES || Errno == EPERM || Errno == EPROTONOSUPPORT ||
         Errno == EAFNOSUPPORT || Errno == ESOCKTNOSUPPORT;
}

// --- Shared raw socket --------------------------------------------------

uint16_t Checksum(const unsigned char* Data, size_t Length) {
  uint32_t Sum = 0;
  for (size_t I = 0; I + 1 < Length; I += 2)
    Sum += uint32_t(Data[I]) << 8 | Data[I + 1];
  if (Length & 1) Sum += uint32_t(Data[Length - 1]) << 8;
  while (Sum >> 16) Sum = (Sum & 0xFFFF) + (Sum >> 16);
  return htons(uint16_t(~Sum));
}

class TRawIcmpHub {
 public:
  // The process's hub, created on first use; nullptr (and Errno) when the
  // system refuses raw sockets. A child made by fork gets a hub of its own:
  // it has no receiving thread of its parent.
  static TRawIcmpHub* Get(int& Errno);
  TEchoOutcome Echo(uint32_t IP, int32_t TimeoutMs);

 private:
  struct TWaiter {
    std::condition_variable Cv;
    bool Done = false;
    bool Sent = false;  // a reply before the request went out is not ours
    timespec SentAt{};
    SteadyClock::time_point SentSteady;
    TEchoOutcome Outcome;
  };

  explicit TRawIcmpHub(int Fd)
      : FFd(Fd), FPid(getpid()), FIdent(uint16_t(FPid)) {}
  void ReceiveLoop();
  bool ReceiveOne(int Flags);
  void HandlePacket(const unsigned char* Data, size_t Length,
                    const timespec* Stamp);
  void Deliver(uint16_t Sequence, int32_t Status, uint32_t From,
               const timespec* Stamp);

  static std::atomic<TRawIcmpHub*> FCurrent;
  static std::mutex FCreateLock;

  const int FFd;
  const pid_t FPid;
  const uint16_t FIdent;  // echo identifier of this process
  // The waiting probes by sequence number, split so that 64 probes and the
  // receiver rarely need the same lock.
  struct TShard {
    std::mutex Lock;  // guards Waiters and every waiter in it
    std::unordered_map<uint16_t, TWaiter*> Waiters;
  };
  static constexpr size_t ShardCount = 16;
  TShard& ShardOf(uint16_t Sequence) { return FShards[Sequence % ShardCount]; }
  std::array<TShard, ShardCount> FShards;
  std::atomic<uint16_t> FNextSequence{0};
};

std::atomic<TRawIcmpHub*> TRawIcmpHub::FCurrent{nullptr};
std::mutex TRawIcmpHub::FCreateLock;

int OpenRawIcmpSocket() {
  const int Fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (Fd < 0) return -1;
  // Wake the receiver only for what a probe waits for; on loopback it would
  // otherwise also see every echo request.
  constexpr int IcmpFilterOption = 1;  // ICMP_FILTER of <linux/icmp.h>
  const uint32_t Blocked =
      ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) |
        (1u << ICMP_TIME_EXCEEDED));
  setsockopt(Fd, SOL_RAW, IcmpFilterOption, &Blocked, sizeof Blocked);
  const int On = 1;
  setsockopt(Fd, SOL_SOCKET, SO_TIMESTAMPNS, &On, sizeof On);
  // With our own IP header the kernel sends without taking the socket's
  // lock, which 64 probes sending at once would otherwise fight over (on
  // loopback the lock is held while the reply is processed, too).
  if (setsockopt(Fd, IPPROTO_IP, IP_HDRINCL, &On, sizeof On) != 0) {
    close(Fd);
    return -1;
  }
  // 2000 replies a second must not overflow the queue while the receiver
  // is descheduled.
  const int Buffer = 4 << 20;
  if (setsockopt(Fd, SOL_SOCKET, SO_RCVBUFFORCE, &Buffer, sizeof Buffer) < 0)
    setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &Buffer, sizeof Buffer);
  return Fd;
}

TRawIcmpHub* TRawIcmpHub::Get(int& Errno) {
  TRawIcmpHub* Hub = FCurrent.load(std::memory_order_acquire);
  if (Hub && Hub->FPid == getpid()) return Hub;
  std::lock_guard Guard(FCreateLock);
  Hub = FCurrent.load(std::memory_order_acquire);
  if (Hub && Hub->FPid == getpid()) return Hub;
  const int Fd = OpenRawIcmpSocket();
  if (Fd < 0) {
    Errno = errno;
    return nullptr;
  }
  // Lives as long as the process: the receiver never stops, and a probe may
  // still be waiting on it while the program ends.
  Hub = new TRawIcmpHub(Fd);
  std::thread(&TRawIcmpHub::ReceiveLoop, Hub).detach();
  FCurrent.store(Hub, std::memory_order_release);
  return Hub;
}

// The system's default time to live, as a socket without IP_HDRINCL gets.
uint8_t DefaultTtl() {
  static const uint8_t Ttl = [] {
    int Value = 64;
    if (FILE* F = std::fopen("/proc/sys/net/ipv4/ip_default_ttl", "r")) {
      if (std::fscanf(F, "%d", &Value) != 1 || Value < 1 || Value > 255)
        Value = 64;
      std::fclose(F);
    }
    return uint8_t(Value);
  }();
  return Ttl;
}

// IP header for IP_HDRINCL: the kernel fills in the source address, the
// packet id, the total length and the header checksum.
iphdr RequestIpHeader(uint32_t IP) {
  iphdr H{};
  H.version = 4;
  H.ihl = sizeof(iphdr) / 4;
  H.ttl = DefaultTtl();
  H.protocol = IPPROTO_ICMP;
  H.daddr = htonl(IP);
  return H;
}

TEchoOutcome TRawIcmpHub::Echo(uint32_t IP, int32_t TimeoutMs) {
  TWaiter Waiter;
  const iphdr IpHeader = RequestIpHeader(IP);
  unsigned char Packet[sizeof IpHeader + sizeof(icmphdr) + sizeof IcmpPayload];
  unsigned char* const Icmp = Packet + sizeof IpHeader;
  constexpr size_t IcmpLength = sizeof(icmphdr) + sizeof IcmpPayload;
  std::memcpy(Packet, &IpHeader, sizeof IpHeader);
  const sockaddr_in To = MakeAddress(IP);
  const auto Deadline =
      SteadyClock::now() + std::chrono::milliseconds(TimeoutMs);
  uint16_t Sequence;
  for (;;) {  // a sequence number no probe in flight uses
    Sequence = FNextSequence.fetch_add(1);
    std::lock_guard Guard(ShardOf(Sequence).Lock);
    if (ShardOf(Sequence).Waiters.emplace(Sequence, &Waiter).second) break;
  }
  TShard& Shard = ShardOf(Sequence);
  icmphdr Header{};
  Header.type = ICMP_ECHO;
  Header.un.echo.id = htons(FIdent);
  Header.un.echo.sequence = htons(Sequence);
  std::memcpy(Icmp, &Header, sizeof Header);
  std::memcpy(Icmp + sizeof Header, IcmpPayload, sizeof IcmpPayload);
  Header.checksum = Checksum(Icmp, IcmpLength);
  std::memcpy(Icmp, &Header, sizeof Header);
  {
    // Under the lock, so that the receiver reads the times after they were
    // written.
    std::lock_guard Guard(Shard.Lock);
    Waiter.SentAt = RealtimeNow();
    Waiter.SentSteady = SteadyClock::now();
    Waiter.Sent = true;
  }
  const ssize_t Sent =
      sendto(FFd, Packet, sizeof Packet, 0,
             reinterpret_cast<const sockaddr*>(&To), sizeof To);
  if (Sent < 0) {
    const int SendErrno = errno;
    std::lock_guard Guard(Shard.Lock);
    Shard.Waiters.erase(Sequence);
    TEchoOutcome Failed;
    Failed.Status = SendErrnoStatus(SendErrno);
    return Failed;
  }
  // A near target (loopback above all) has answered before sendto
  // returned: take what is queued right here instead of sleeping until the
  // receiving thread hands it over.
  for (int Packets = 0; Packets < 64 && ReceiveOne(MSG_DONTWAIT); ++Packets) {
  }
  std::unique_lock Lock(Shard.Lock);
  Waiter.Cv.wait_until(Lock, Deadline, [&] { return Waiter.Done; });
  Shard.Waiters.erase(Sequence);
  if (!Waiter.Done) {
    TEchoOutcome Late;
    Late.Status = IcmpStatus::TimedOut;
    return Late;
  }
  return Waiter.Outcome;
}

// Reads one packet and hands it on; false when none could be read.
bool TRawIcmpHub::ReceiveOne(int Flags) {
  unsigned char Data[4096];
  alignas(cmsghdr) unsigned char Control[256];
  iovec Io{Data, sizeof Data};
  msghdr Msg = MessageHeader(nullptr, Io, Control, sizeof Control);
  const ssize_t N = recvmsg(FFd, &Msg, Flags);
  if (N < 0) return false;
  HandlePacket(Data, size_t(N), FindStamp(Msg));
  return true;
}

void TRawIcmpHub::ReceiveLoop() {
  for (;;) {
    if (ReceiveOne(0)) continue;
    if (errno == EINTR || errno == EAGAIN || errno == ENOBUFS) continue;
    // Should never happen; do not spin if the socket broke.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A raw socket receives the whole IP packet: echo replies carry our
// identifier directly, ICMP errors quote the IP header and the first eight
// bytes of the request they are about.
void TRawIcmpHub::HandlePacket(const unsigned char* Data, size_t Length,
                               const timespec* Stamp) {
  if (Length < sizeof(iphdr)) return;
  iphdr Ip;
  std::memcpy(&Ip, Data, sizeof Ip);
  const size_t IpLength = size_t(Ip.ihl) * 4;
  if (IpLength < sizeof(iphdr) || Length < IpLength + sizeof(icmphdr)) return;
  icmphdr Icmp;
  std::memcpy(&Icmp, Data + IpLength, sizeof Icmp);
  const uint32_t From = ntohl(Ip.saddr);
  const unsigned char* Body = Data + IpLength + sizeof(icmphdr);
  const size_t BodyLength = Length - IpLength - sizeof(icmphdr);

  if (Icmp.type == ICMP_ECHOREPLY) {
    if (ntohs(Icmp.un.echo.id) != FIdent || BodyLength != sizeof IcmpPayload ||
        std::memcmp(Body, IcmpPayload, sizeof IcmpPayload) != 0)
      return;
    Deliver(ntohs(Icmp.un.echo.sequence), IcmpStatus::Success, From, Stamp);
    return;
  }
  if (Icmp.type != ICMP_DEST_UNREACH && Icmp.type != ICMP_TIME_EXCEEDED) return;
  if (BodyLength < sizeof(iphdr)) return;
  iphdr Quoted;
  std::memcpy(&Quoted, Body, sizeof Quoted);
  const size_t QuotedLength = size_t(Quoted.ihl) * 4;
  if (Quoted.protocol != IPPROTO_ICMP || QuotedLength < sizeof(iphdr) ||
      BodyLength < QuotedLength + sizeof(icmphdr))
    return;
  icmphdr Request;
  std::memcpy(&Request, Body + QuotedLength, sizeof Request);
  if (Request.type != ICMP_ECHO || ntohs(Request.un.echo.id) != FIdent) return;
  Deliver(ntohs(Request.un.echo.sequence),
          IcmpErrorStatus(Icmp.type, Icmp.code), From, Stamp);
}

void TRawIcmpHub::Deliver(uint16_t Sequence, int32_t Status, uint32_t From,
                          const timespec* Stamp) {
  TShard& Shard = ShardOf(Sequence);
  std::lock_guard Guard(Shard.Lock);
  const auto It = Shard.Waiters.find(Sequence);
  if (It == Shard.Waiters.end() || !It->second->Sent || It->second->Done)
    return;
  TWaiter& Waiter = *It->second;
  Waiter.Outcome.Status = Status;
  Waiter.Outcome.From = From;
  if (Status == IcmpStatus::Success)
    Waiter.Outcome.RttMs = RoundTripMs(Waiter.SentAt, Waiter.SentSteady, Stamp);
  Waiter.Done = true;
  Waiter.Cv.notify_one();
}

}  // namespace

TEchoOutcome EchoViaPingSocket(uint32_t IP, int32_t TimeoutMs) {
  TEchoOutcome Out;
  TFd Sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (Sock < 0) {
    if (IsRefusal(errno))
      Out.Refused = true;
    else
      Out.Status = SendErrnoStatus(errno);
    return Out;
  }
  const int On = 1;
  setsockopt(Sock, SOL_IP, IP_RECVERR, &On, sizeof On);
  setsockopt(Sock, SOL_SOCKET, SO_TIMESTAMPNS, &On, sizeof On);

  // The kernel puts in the identifier of this socket and the checksum.
  const uint16_t Sequence = PingSocketSequence.fetch_add(1);
  unsigned char Packet[sizeof(icmphdr) + sizeof IcmpPayload];
  icmphdr Header{};
  Header.type = ICMP_ECHO;
  Header.un.echo.sequence = htons(Sequence);
  std::memcpy(Packet, &Header, sizeof Header);
  std::memcpy(Packet + sizeof Header, IcmpPayload, sizeof IcmpPayload);
  const sockaddr_in To = MakeAddress(IP);

  const auto Deadline =
      SteadyClock::now() + std::chrono::milliseconds(TimeoutMs);
  const timespec SentAt = RealtimeNow();
  const auto SentSteady = SteadyClock::now();
  if (sendto(Sock, Packet, sizeof Packet, 0,
             reinterpret_cast<const sockaddr*>(&To), sizeof To) < 0) {
    Out.Status = SendErrnoStatus(errno);
    return Out;
  }
  for (;;) {
    pollfd P{Sock, POLLIN, 0};
    const int Ready = poll(&P, 1, RemainingMs(Deadline));
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready <= 0) {
      Out.Status = IcmpStatus::TimedOut;
      return Out;
    }
    if (P.revents & POLLERR) {
      if (ReadErrorQueue(Sock, Out)) return Out;
      // An error without its queue entry: take it, or poll would report it
      // again at once until the time-out.
      int Pending = 0;
      socklen_t Length = sizeof Pending;
      getsockopt(Sock, SOL_SOCKET, SO_ERROR, &Pending, &Length);
      if (Pending != 0) {
        Out.Status = SendErrnoStatus(Pending);
        return Out;
      }
    }
    if ((P.revents & POLLIN) &&
        ReadPingReply(Sock, Sequence, SentAt, SentSteady, Out))
      return Out;
  }
}

TEchoOutcome EchoViaSharedRawSocket(uint32_t IP, int32_t TimeoutMs) {
  int Errno = 0;
  TRawIcmpHub* Hub = TRawIcmpHub::Get(Errno);
  if (!Hub) {
    TEchoOutcome Out;
    if (IsRefusal(Errno))
      Out.Refused = true;
    else
      Out.Status = SendErrnoStatus(Errno);
    return Out;
  }
  return Hub->Echo(IP, TimeoutMs);
}
