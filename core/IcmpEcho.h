#pragma once
// The two ways this program sends an ICMP echo request on Linux, behind
// PingIcmp:
//
// 1. A ping socket (SOCK_DGRAM, IPPROTO_ICMP), one per probe. The kernel
//    gives each socket its own echo identifier and hands it only its own
//    replies and, with IP_RECVERR, the ICMP errors about its request. Allowed
//    only for groups in net.ipv4.ping_group_range, which by default excludes
//    everybody, root included.
// 2. When ping sockets are refused: one raw ICMP socket for the whole process
//    with one receiving thread that hands every reply and error to the probe
//    waiting for it, by identifier and sequence number (a probe first takes
//    what is already queued, so a near target costs no hand-over). The
//    socket builds its own IP header (IP_HDRINCL), so that sending does not
//    serialise the probes on the socket's lock. A raw socket sees
//    every ICMP packet of the machine, so one per probe would multiply the
//    work by the number of probes in flight and drop replies under load.
//
// Both report what the ICMP interface of the status table would: 0 for an
// echo reply (with its source address), or one of the codes 11002 … 11050.

#include <cstdint>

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

// The outcome of one echo request over one route.
struct TEchoOutcome {
  bool Refused = false;  // the route is not allowed here; nothing was sent
  int32_t Status = IcmpStatus::GeneralFailure;
  uint32_t From = 0;  // source of the echo reply (host order)
  double RttMs = -1;  // for Status 0: fractional milliseconds
};

// The 32 bytes every echo request carries.
extern const char IcmpPayload[32];

// Status for an ICMP error message (destination unreachable, time exceeded).
int32_t IcmpErrorStatus(int Type, int Code);
// Status for an errno of a failed send or a local error of the error queue.
int32_t SendErrnoStatus(int Errno);

// One echo request through a ping socket of its own.
TEchoOutcome EchoViaPingSocket(uint32_t IP, int32_t TimeoutMs);
// One echo request through the process's shared raw ICMP socket.
TEchoOutcome EchoViaSharedRawSocket(uint32_t IP, int32_t TimeoutMs);
