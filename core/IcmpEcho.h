#pragma once
// ICMP echo on Linux: the request, the two kinds of socket that carry it and
// what comes back. A probing loop keeps one socket open per address family
// (ICMP for IPv4, ICMPv6 for IPv6) and sends all its echo requests of that
// family through it.
//
// Two routes, tried in this order, the same for both families:
// 1. A ping socket (SOCK_DGRAM, IPPROTO_ICMP or IPPROTO_ICMPV6). The kernel
//    gives the socket an echo identifier of its own, fills in the checksum
//    and hands the socket only its own replies and, with IP_RECVERR or
//    IPV6_RECVERR, the ICMP errors about its requests. Allowed only for
//    groups in net.ipv4.ping_group_range (which governs the IPv6 ping
//    sockets too), by default excluding everybody, root included.
// 2. A raw socket (root or CAP_NET_RAW). It receives every ICMP packet of
//    its family in the network namespace, so a loop keeps exactly one per
//    family and tells its own replies by an identifier it picks itself. ICMP
//    errors arrive as packets that quote the request they are about; the
//    socket does not use the error queue. A raw IPv4 socket reads the whole
//    IP packet, a raw ICMPv6 socket the ICMPv6 message alone (the kernel
//    also computes its checksum).
//
// Requests go out in batches (sendmmsg); replies and errors are read in
// batches (recvmmsg). Each event names the sequence number of its request, so
// the loop matches it to the probe; the sockets keep no state about probes.

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "IpAddress.h"

// Status codes of the ICMP status table.
namespace IcmpStatus {
constexpr int32_t Success = 0;
constexpr int32_t NetUnreachable = 11002;
constexpr int32_t HostUnreachable = 11003;
constexpr int32_t ProtocolUnreachable = 11004;
constexpr int32_t PortUnreachable = 11005;
constexpr int32_t NoResources = 11006;
constexpr int32_t PacketTooBig = 11009;
constexpr int32_t TimedOut = 11010;
constexpr int32_t TtlExpiredTransit = 11013;
constexpr int32_t TtlExpiredReassembly = 11014;
constexpr int32_t GeneralFailure = 11050;
}  // namespace IcmpStatus

// The 32 bytes every echo request carries.
extern const char IcmpPayload[32];

// Status for an ICMP error message (destination unreachable, time exceeded).
int32_t IcmpErrorStatus(int Type, int Code);
// The same for an ICMPv6 error message: no route and reject route as a
// network, prohibited, beyond scope, address unreachable and failed policy as
// a host that cannot be reached; port unreachable, packet too big, hop limit
// and reassembly time exceeded as their IPv4 twins; an unknown next header as
// the protocol that cannot be reached.
int32_t Icmp6ErrorStatus(int Type, int Code);
// Status for an errno of a failed send or a local error of the error queue.
int32_t SendErrnoStatus(int Errno);
// True for the errors with which the system refuses a kind of socket to this
// process (as opposed to a shortage or a fault).
bool IsSocketRefusal(int Errno);

enum class TIcmpRoute : uint8_t { PingSocket, RawSocket };

struct TEchoRequest {
  TIpAddress To;  // of the socket's family
  uint16_t Sequence = 0;
  uint8_t HopLimit = 0;  // TTL / hop limit of this request; 0 = the system's
};

// One thing the socket read.
struct TIcmpEvent {
  // 0 for an echo reply, otherwise the status of an ICMP or local error.
  int32_t Status = IcmpStatus::Success;
  // The request's sequence number; false for a local error that names only
  // the request's destination.
  bool HasSequence = true;
  uint16_t Sequence = 0;
  TIpAddress From;         // who sent the reply or the error
  TIpAddress Destination;  // the request's destination, for errors; or none
  timespec Stamp{};        // kernel receive time, CLOCK_REALTIME; 0 = none
};

class TIcmpSocket {
 public:
  static constexpr int BatchSize = 64;

  // Opens a non-blocking socket of Route for IPv4 or IPv6; nullptr and Errno
  // when the system refuses it or has no descriptor left.
  static std::unique_ptr<TIcmpSocket> Open(TIcmpRoute Route, int& Errno,
                                           TIpFamily Family = TIpFamily::V4);
  ~TIcmpSocket();
  TIcmpSocket(const TIcmpSocket&) = delete;
  TIcmpSocket& operator=(const TIcmpSocket&) = delete;

  int Fd() const { return FFd; }
  TIcmpRoute Route() const { return FRoute; }
  TIpFamily Family() const { return FV6 ? TIpFamily::V6 : TIpFamily::V4; }

  // Sends up to BatchSize requests; returns how many went out, from the
  // first. When that is fewer than Count, Errno is the reason for the next
  // one (EAGAIN: the send buffer is full; wait until the socket is writable).
  int Send(const TEchoRequest* Requests, int Count, int& Errno);

  // Reads one batch of what is queued (replies and, on the raw route, ICMP
  // errors) and appends the events that are about this socket's requests.
  // Returns whether more may be queued: false once a read found the queue
  // empty or did not fill the batch.
  bool Receive(std::vector<TIcmpEvent>& Events);
  // The same for the error queue of a ping socket; false at once on the raw
  // route.
  bool ReceiveErrors(std::vector<TIcmpEvent>& Events);

 private:
  TIcmpSocket(int Fd, TIcmpRoute Route, bool V6, uint16_t Ident);
  void SetHopLimit(struct msghdr& M, unsigned char* Control,
                   uint8_t HopLimit) const;
  void ParsePingReply(const unsigned char* Data, size_t Length,
                      const TIpAddress& From, const timespec& Stamp,
                      std::vector<TIcmpEvent>& Events) const;
  void ParseRawPacket(const unsigned char* Data, size_t Length,
                      const timespec& Stamp,
                      std::vector<TIcmpEvent>& Events) const;
  void ParseRaw6Packet(const unsigned char* Data, size_t Length,
                       const TIpAddress& From, const timespec& Stamp,
                       std::vector<TIcmpEvent>& Events) const;

  const int FFd;
  const TIcmpRoute FRoute;
  const bool FV6;
  const uint16_t FIdent;  // raw route: the identifier of our requests
  struct TBuffers;
  std::unique_ptr<TBuffers> FBuf;  // send and receive batches, kept
};
