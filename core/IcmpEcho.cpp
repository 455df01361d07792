// ICMP echo requests over one kept-open ping socket or raw socket, sent and
// read in batches.
#include "IcmpEcho.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip6.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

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

int32_t Icmp6ErrorStatus(int Type, int Code) {
  using namespace IcmpStatus;
  switch (Type) {
    case ICMP6_DST_UNREACH:
      switch (Code) {
        case ICMP6_DST_UNREACH_NOROUTE:
        case 6:  // reject route to destination
          return NetUnreachable;
        case ICMP6_DST_UNREACH_NOPORT:
          return PortUnreachable;
        default:  // prohibited, beyond scope, address, failed policy …
          return HostUnreachable;
      }
    case ICMP6_PACKET_TOO_BIG:
      return PacketTooBig;
    case ICMP6_TIME_EXCEEDED:
      return Code == ICMP6_TIME_EXCEED_REASSEMBLY ? TtlExpiredReassembly
                                                  : TtlExpiredTransit;
    case ICMP6_PARAM_PROB:
      return Code == ICMP6_PARAMPROB_NEXTHEADER ? ProtocolUnreachable
                                                : GeneralFailure;
    default:
      return GeneralFailure;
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

bool IsSocketRefusal(int Errno) {
  return Errno == EACCES || Errno == EPERM || Errno == EPROTONOSUPPORT ||
         Errno == EAFNOSUPPORT || Errno == ESOCKTNOSUPPORT;
}

namespace {

constexpr size_t EchoLength = sizeof(icmphdr) + sizeof IcmpPayload;
// Enough for an IP header with options, the ICMP error header and the quoted
// request's IP header and first eight bytes, which is all we read.
constexpr size_t ReceiveLength = 256;
// A time stamp, and for the error queue the extended error with its
// offender's address.
constexpr size_t ControlLength = 128;
// Replies of a whole cycle may arrive while the loop is still sending.
constexpr int SocketBufferBytes = 4 << 20;

// The one's-complement sum of the payload, folded later with the header.
uint32_t PayloadSum() {
  uint32_t Sum = 0;
  for (size_t I = 0; I + 1 < sizeof IcmpPayload; I += 2)
    Sum += uint32_t(uint8_t(IcmpPayload[I])) << 8 | uint8_t(IcmpPayload[I + 1]);
  return Sum;
}

// Checksum of an echo request whose identifier and sequence are in host
// order; the payload's part is the same for every request.
uint16_t EchoChecksum(uint16_t Ident, uint16_t Sequence) {
  static const uint32_t Payload = PayloadSum();
  uint32_t Sum = Payload + (uint32_t(ICMP_ECHO) << 8) + Ident + Sequence;
  while (Sum >> 16) Sum = (Sum & 0xFFFF) + (Sum >> 16);
  return htons(uint16_t(~Sum));
}

// Our requests are far below any path's MTU; with "don't fragment" set the
// kernel gives them the IP identifier 0 instead of running its shared
// identifier generator for every one.
void SetDontFragment(int Fd) {
  const int Discover = IP_PMTUDISC_PROBE;
  setsockopt(Fd, IPPROTO_IP, IP_MTU_DISCOVER, &Discover, sizeof Discover);
}

void RaiseBuffers(int Fd) {
  // Forcing needs CAP_NET_ADMIN; without it the system's maximum applies.
  if (setsockopt(Fd, SOL_SOCKET, SO_RCVBUFFORCE, &SocketBufferBytes,
                 sizeof SocketBufferBytes) != 0)
    setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &SocketBufferBytes,
               sizeof SocketBufferBytes);
  if (setsockopt(Fd, SOL_SOCKET, SO_SNDBUFFORCE, &SocketBufferBytes,
                 sizeof SocketBufferBytes) != 0)
    setsockopt(Fd, SOL_SOCKET, SO_SNDBUF, &SocketBufferBytes,
               sizeof SocketBufferBytes);
}

// What every ICMP socket of the loop has: non-blocking, kernel receive time
// stamps for the round-trip times, and buffers for a whole cycle's echoes.
int OpenIcmpSocket(int Family, int Type, int Protocol) {
  const int Fd = socket(Family, Type | SOCK_NONBLOCK | SOCK_CLOEXEC, Protocol);
  if (Fd < 0) return -1;
  const int On = 1;
  setsockopt(Fd, SOL_SOCKET, SO_TIMESTAMPNS, &On, sizeof On);
  RaiseBuffers(Fd);
  return Fd;
}

int OpenPingSocket() {
  const int Fd = OpenIcmpSocket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
  if (Fd < 0) return -1;
  const int On = 1;
  setsockopt(Fd, SOL_IP, IP_RECVERR, &On, sizeof On);
  SetDontFragment(Fd);
  return Fd;
}

// IPv6 routers never fragment, so there is no "don't fragment" to set.
int OpenPing6Socket() {
  const int Fd = OpenIcmpSocket(AF_INET6, SOCK_DGRAM, IPPROTO_ICMPV6);
  if (Fd < 0) return -1;
  const int On = 1;
  setsockopt(Fd, SOL_IPV6, IPV6_RECVERR, &On, sizeof On);
  return Fd;
}

int OpenRawSocket() {
  const int Fd = OpenIcmpSocket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (Fd < 0) return -1;
  // Wake the loop only for what a probe waits for; on loopback it would
  // otherwise also see every echo request. No IP_RECVERR: the errors come as
  // packets, and with it every error would also be handed to the next send.
  constexpr int IcmpFilterOption = 1;  // ICMP_FILTER of <linux/icmp.h>
  const uint32_t Blocked =
      ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) |
        (1u << ICMP_TIME_EXCEEDED));
  setsockopt(Fd, SOL_RAW, IcmpFilterOption, &Blocked, sizeof Blocked);
  SetDontFragment(Fd);
  return Fd;
}

int OpenRaw6Socket() {
  const int Fd = OpenIcmpSocket(AF_INET6, SOCK_RAW, IPPROTO_ICMPV6);
  if (Fd < 0) return -1;
  // As for IPv4, and also none of the neighbour discovery and multicast
  // listener messages every IPv6 link carries.
  icmp6_filter Filter;
  ICMP6_FILTER_SETBLOCKALL(&Filter);
  ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &Filter);
  ICMP6_FILTER_SETPASS(ICMP6_DST_UNREACH, &Filter);
  ICMP6_FILTER_SETPASS(ICMP6_PACKET_TOO_BIG, &Filter);
  ICMP6_FILTER_SETPASS(ICMP6_TIME_EXCEEDED, &Filter);
  ICMP6_FILTER_SETPASS(ICMP6_PARAM_PROB, &Filter);
  setsockopt(Fd, IPPROTO_ICMPV6, ICMP6_FILTER, &Filter, sizeof Filter);
  return Fd;
}

int OpenSocket(TIcmpRoute Route, bool V6) {
  if (Route == TIcmpRoute::PingSocket)
    return V6 ? OpenPing6Socket() : OpenPingSocket();
  return V6 ? OpenRaw6Socket() : OpenRawSocket();
}

// Distinct for every raw socket of this process, and unlike other
// processes' (ping tools use their process id).
uint16_t NextRawIdent() {
  static std::atomic<uint16_t> Counter{0};
  return uint16_t(getpid() + 7919u * Counter.fetch_add(1));
}

timespec FindStamp(const msghdr& Msg) {
  for (cmsghdr* C = CMSG_FIRSTHDR(&Msg); C;
       C = CMSG_NXTHDR(const_cast<msghdr*>(&Msg), C))
    if (C->cmsg_level == SOL_SOCKET && C->cmsg_type == SCM_TIMESTAMPNS) {
      timespec T;
      std::memcpy(&T, CMSG_DATA(C), sizeof T);
      return T;
    }
  return timespec{};
}

bool HasOurPayload(const unsigned char* Body, size_t Length) {
  return Length == sizeof IcmpPayload &&
         std::memcmp(Body, IcmpPayload, sizeof IcmpPayload) == 0;
}

TIpAddress AddressOf(const sockaddr_in6& Name) {
  return TIpAddress::FromSockAddr(reinterpret_cast<const sockaddr*>(&Name));
}

// The echo header of a request quoted by an error: type, identifier and
// sequence number (the same layout for ICMP and ICMPv6).
struct TQuotedEcho {
  uint8_t Type = 0;
  uint16_t Ident = 0;
  uint16_t Sequence = 0;
};

TQuotedEcho ReadEcho(const unsigned char* Data) {
  icmphdr Header;
  std::memcpy(&Header, Data, sizeof Header);
  return {Header.type, ntohs(Header.un.echo.id),
          ntohs(Header.un.echo.sequence)};
}

}  // namespace

struct TIcmpSocket::TBuffers {
  mmsghdr SendMsgs[BatchSize];
  iovec SendIo[BatchSize];
  sockaddr_in6 SendTo[BatchSize];  // also holds an IPv4 address
  unsigned char Packets[BatchSize][EchoLength];
  // A hop limit of its own for a request of a path trace.
  alignas(
      cmsghdr) unsigned char SendControl[BatchSize][CMSG_SPACE(sizeof(int))];

  mmsghdr RecvMsgs[BatchSize];
  iovec RecvIo[BatchSize];
  sockaddr_in6 RecvFrom[BatchSize];
  unsigned char Data[BatchSize][ReceiveLength];
  alignas(cmsghdr) unsigned char Control[BatchSize][ControlLength];

  // The kernel shortens the name and control lengths it fills in, so they
  // are set again before every read.
  void PrepareReceive(bool WithNames) {
    for (int I = 0; I < BatchSize; ++I) {
      RecvIo[I] = {Data[I], ReceiveLength};
      msghdr& M = RecvMsgs[I].msg_hdr;
      M = msghdr{};
      if (WithNames) {
        M.msg_name = &RecvFrom[I];
        M.msg_namelen = sizeof RecvFrom[I];
      }
      M.msg_iov = &RecvIo[I];
      M.msg_iovlen = 1;
      M.msg_control = Control[I];
      M.msg_controllen = ControlLength;
      RecvMsgs[I].msg_len = 0;
    }
  }
};

std::unique_ptr<TIcmpSocket> TIcmpSocket::Open(TIcmpRoute Route, int& Errno,
                                               TIpFamily Family) {
  const bool V6 = Family == TIpFamily::V6;
  const int Fd = OpenSocket(Route, V6);
  if (Fd < 0) {
    Errno = errno;
    return nullptr;
  }
  const uint16_t Ident = Route == TIcmpRoute::RawSocket ? NextRawIdent() : 0;
  return std::unique_ptr<TIcmpSocket>(new TIcmpSocket(Fd, Route, V6, Ident));
}

TIcmpSocket::TIcmpSocket(int Fd, TIcmpRoute Route, bool V6, uint16_t Ident)
    : FFd(Fd), FRoute(Route), FV6(V6), FIdent(Ident), FBuf(new TBuffers) {
  for (int I = 0; I < BatchSize; ++I) {
    std::memcpy(FBuf->Packets[I] + sizeof(icmphdr), IcmpPayload,
                sizeof IcmpPayload);
    FBuf->SendIo[I] = {FBuf->Packets[I], EchoLength};
    msghdr& M = FBuf->SendMsgs[I].msg_hdr;
    M = msghdr{};
    M.msg_name = &FBuf->SendTo[I];
    M.msg_namelen = V6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    M.msg_iov = &FBuf->SendIo[I];
    M.msg_iovlen = 1;
  }
}

TIcmpSocket::~TIcmpSocket() { close(FFd); }

// Both kinds of socket take a TTL (IP_TTL) or hop limit (IPV6_HOPLIMIT) per
// message, so that a path trace shares the socket of the checks.
void TIcmpSocket::SetHopLimit(msghdr& M, unsigned char* Control,
                              uint8_t HopLimit) const {
  if (HopLimit == 0) {
    M.msg_control = nullptr;
    M.msg_controllen = 0;
    return;
  }
  M.msg_control = Control;
  M.msg_controllen = CMSG_SPACE(sizeof(int));
  cmsghdr* C = CMSG_FIRSTHDR(&M);
  C->cmsg_level = FV6 ? IPPROTO_IPV6 : IPPROTO_IP;
  C->cmsg_type = FV6 ? IPV6_HOPLIMIT : IP_TTL;
  C->cmsg_len = CMSG_LEN(sizeof(int));
  const int Hops = HopLimit;
  std::memcpy(CMSG_DATA(C), &Hops, sizeof Hops);
}

int TIcmpSocket::Send(const TEchoRequest* Requests, int Count, int& Errno) {
  Errno = 0;
  if (Count > BatchSize) Count = BatchSize;
  if (Count <= 0) return 0;
  for (int I = 0; I < Count; ++I) {
    icmphdr Header{};
    Header.type = FV6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
    Header.un.echo.sequence = htons(Requests[I].Sequence);
    // A ping socket puts in its own identifier and the checksum; the kernel
    // computes an ICMPv6 checksum on the raw route too (it covers the
    // addresses).
    if (FRoute == TIcmpRoute::RawSocket) {
      Header.un.echo.id = htons(FIdent);
      if (!FV6) Header.checksum = EchoChecksum(FIdent, Requests[I].Sequence);
    }
    std::memcpy(FBuf->Packets[I], &Header, sizeof Header);
    sockaddr_storage To;
    Requests[I].To.ToSockAddr(0, To);
    std::memcpy(&FBuf->SendTo[I], &To, sizeof FBuf->SendTo[I]);
    SetHopLimit(FBuf->SendMsgs[I].msg_hdr, FBuf->SendControl[I],
                Requests[I].HopLimit);
  }
  const int Sent = sendmmsg(FFd, FBuf->SendMsgs, unsigned(Count), MSG_DONTWAIT);
  if (Sent < 0) {
    Errno = errno;
    return 0;
  }
  // A short count without an error: the next call reports the reason.
  return Sent;
}

bool TIcmpSocket::Receive(std::vector<TIcmpEvent>& Events) {
  const bool Ping = FRoute == TIcmpRoute::PingSocket;
  // Only a raw IPv4 socket reads the sender from the packet itself.
  FBuf->PrepareReceive(Ping || FV6);
  const int N = recvmmsg(FFd, FBuf->RecvMsgs, BatchSize, MSG_DONTWAIT, nullptr);
  if (N < 0) {
    // Any other error is an ICMP error handed over in passing (the same
    // error waits in the error queue): the next read goes on.
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
  for (int I = 0; I < N; ++I) {
    const msghdr& M = FBuf->RecvMsgs[I].msg_hdr;
    const size_t Length =
        std::min<size_t>(FBuf->RecvMsgs[I].msg_len, ReceiveLength);
    const timespec Stamp = FindStamp(M);
    if (Ping)
      ParsePingReply(FBuf->Data[I], Length, AddressOf(FBuf->RecvFrom[I]), Stamp,
                     Events);
    else if (FV6)
      ParseRaw6Packet(FBuf->Data[I], Length, AddressOf(FBuf->RecvFrom[I]),
                      Stamp, Events);
    else
      ParseRawPacket(FBuf->Data[I], Length, Stamp, Events);
  }
  // A batch that was not full emptied the queue: asking again would only
  // return EAGAIN (a system call per batch sent). What comes after it wakes
  // epoll, which reports a socket with data queued at every wait.
  return N == BatchSize;
}

void TIcmpSocket::ParsePingReply(const unsigned char* Data, size_t Length,
                                 const TIpAddress& From, const timespec& Stamp,
                                 std::vector<TIcmpEvent>& Events) const {
  if (Length < sizeof(icmphdr)) return;
  icmphdr Header;
  std::memcpy(&Header, Data, sizeof Header);
  // The kernel matched the identifier.
  if (Header.type != (FV6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY) ||
      !HasOurPayload(Data + sizeof Header, Length - sizeof Header))
    return;
  TIcmpEvent E;
  E.Sequence = ntohs(Header.un.echo.sequence);
  E.From = From;
  E.Stamp = Stamp;
  Events.push_back(E);
}

// A raw socket receives the whole IP packet: echo replies carry our
// identifier directly, ICMP errors quote the IP header and the first eight
// bytes of the request they are about.
void TIcmpSocket::ParseRawPacket(const unsigned char* Data, size_t Length,
                                 const timespec& Stamp,
                                 std::vector<TIcmpEvent>& Events) const {
  if (Length < sizeof(iphdr)) return;
  iphdr Ip;
  std::memcpy(&Ip, Data, sizeof Ip);
  const size_t IpLength = size_t(Ip.ihl) * 4;
  if (IpLength < sizeof(iphdr) || Length < IpLength + sizeof(icmphdr)) return;
  icmphdr Icmp;
  std::memcpy(&Icmp, Data + IpLength, sizeof Icmp);
  const unsigned char* Body = Data + IpLength + sizeof(icmphdr);
  const size_t BodyLength = Length - IpLength - sizeof(icmphdr);
  TIcmpEvent E;
  E.From = TIpAddress::FromV4(ntohl(Ip.saddr));
  E.Stamp = Stamp;

  if (Icmp.type == ICMP_ECHOREPLY) {
    if (ntohs(Icmp.un.echo.id) != FIdent || !HasOurPayload(Body, BodyLength))
      return;
    E.Sequence = ntohs(Icmp.un.echo.sequence);
    Events.push_back(E);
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
  E.Status = IcmpErrorStatus(Icmp.type, Icmp.code);
  E.Sequence = ntohs(Request.un.echo.sequence);
  E.Destination = TIpAddress::FromV4(ntohl(Quoted.daddr));
  Events.push_back(E);
}

// A raw ICMPv6 socket receives the message without the IPv6 header: echo
// replies carry our identifier, errors quote the IPv6 header of the request
// and as much of it as fits, of which we read the echo header.
void TIcmpSocket::ParseRaw6Packet(const unsigned char* Data, size_t Length,
                                  const TIpAddress& From, const timespec& Stamp,
                                  std::vector<TIcmpEvent>& Events) const {
  if (Length < sizeof(icmp6_hdr)) return;
  icmp6_hdr Icmp;
  std::memcpy(&Icmp, Data, sizeof Icmp);
  const unsigned char* Body = Data + sizeof(icmp6_hdr);
  const size_t BodyLength = Length - sizeof(icmp6_hdr);
  TIcmpEvent E;
  E.From = From;
  E.Stamp = Stamp;

  if (Icmp.icmp6_type == ICMP6_ECHO_REPLY) {
    if (ntohs(Icmp.icmp6_id) != FIdent || !HasOurPayload(Body, BodyLength))
      return;
    E.Sequence = ntohs(Icmp.icmp6_seq);
    Events.push_back(E);
    return;
  }
  if (Icmp.icmp6_type != ICMP6_DST_UNREACH &&
      Icmp.icmp6_type != ICMP6_PACKET_TOO_BIG &&
      Icmp.icmp6_type != ICMP6_TIME_EXCEEDED &&
      Icmp.icmp6_type != ICMP6_PARAM_PROB)
    return;
  // Our requests carry no extension headers: the echo header follows.
  if (BodyLength < sizeof(ip6_hdr) + sizeof(icmp6_hdr)) return;
  ip6_hdr Quoted;
  std::memcpy(&Quoted, Body, sizeof Quoted);
  if (Quoted.ip6_nxt != IPPROTO_ICMPV6) return;
  const TQuotedEcho Request = ReadEcho(Body + sizeof(ip6_hdr));
  if (Request.Type != ICMP6_ECHO_REQUEST || Request.Ident != FIdent) return;
  E.Status = Icmp6ErrorStatus(Icmp.icmp6_type, Icmp.icmp6_code);
  E.Sequence = Request.Sequence;
  TIpAddress::TBytes Destination;
  std::memcpy(Destination.data(), &Quoted.ip6_dst, Destination.size());
  E.Destination = TIpAddress::FromV6(Destination);
  Events.push_back(E);
}

// The error queue of a ping socket: an ICMP error quotes our request (its
// echo header comes back as the data, its destination as the name); a local
// error, such as a packet too big for the route, may come without data.
bool TIcmpSocket::ReceiveErrors(std::vector<TIcmpEvent>& Events) {
  if (FRoute != TIcmpRoute::PingSocket) return false;
  FBuf->PrepareReceive(true);
  const int N = recvmmsg(FFd, FBuf->RecvMsgs, BatchSize,
                         MSG_ERRQUEUE | MSG_DONTWAIT, nullptr);
  if (N <= 0) return false;
  for (int I = 0; I < N; ++I) {
    msghdr& M = FBuf->RecvMsgs[I].msg_hdr;
    const size_t Length =
        std::min<size_t>(FBuf->RecvMsgs[I].msg_len, ReceiveLength);
    const int Level = FV6 ? SOL_IPV6 : SOL_IP;
    const int Type = FV6 ? IPV6_RECVERR : IP_RECVERR;
    for (cmsghdr* C = CMSG_FIRSTHDR(&M); C; C = CMSG_NXTHDR(&M, C)) {
      if (C->cmsg_level != Level || C->cmsg_type != Type) continue;
      auto* Err = reinterpret_cast<sock_extended_err*>(CMSG_DATA(C));
      TIcmpEvent E;
      E.Destination = AddressOf(FBuf->RecvFrom[I]);
      if (Err->ee_origin == SO_EE_ORIGIN_ICMP ||
          Err->ee_origin == SO_EE_ORIGIN_ICMP6) {
        E.Status = FV6 ? Icmp6ErrorStatus(Err->ee_type, Err->ee_code)
                       : IcmpErrorStatus(Err->ee_type, Err->ee_code);
        sockaddr_in6 Offender;
        std::memcpy(&Offender, SO_EE_OFFENDER(Err),
                    FV6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
        E.From = AddressOf(Offender);
      } else {
        E.Status = SendErrnoStatus(int(Err->ee_errno));
      }
      E.HasSequence = Length >= sizeof(icmphdr);
      if (E.HasSequence) {
        const TQuotedEcho Quoted = ReadEcho(FBuf->Data[I]);
        E.HasSequence = Quoted.Type == (FV6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO);
        E.Sequence = Quoted.Sequence;
      }
      Events.push_back(E);
      break;
    }
  }
  return true;
}
