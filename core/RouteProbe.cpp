// Links and routes of the kernel over rtnetlink: two dumps (links, then
// routes of both address families) on a socket of their own, and a second
// socket subscribed to the change groups that says when to dump again.
#include "RouteProbe.h"

#include <QHash>
#include <QList>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// A dump never keeps the user-interface thread longer than this.
constexpr int DumpTimeoutMs = 1000;
constexpr size_t ReceiveBufferSize = 64 * 1024;

struct TLink {
  bool Usable = false;  // up, carrier present, not loopback
  bool Loopback = false;
};

class TNetlinkSocket {
 public:
  explicit TNetlinkSocket(uint32_t Groups, bool NonBlocking) {
    FFd = socket(AF_NETLINK,
                 SOCK_RAW | SOCK_CLOEXEC | (NonBlocking ? SOCK_NONBLOCK : 0),
                 NETLINK_ROUTE);
    if (FFd < 0) return;
    sockaddr_nl Local{};
    Local.nl_family = AF_NETLINK;
    Local.nl_groups = Groups;
    if (bind(FFd, reinterpret_cast<sockaddr*>(&Local), sizeof Local) != 0) {
      close(FFd);
      FFd = -1;
      return;
    }
    if (!NonBlocking) {
      timeval Wait{DumpTimeoutMs / 1000, (DumpTimeoutMs % 1000) * 1000};
      setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
    }
  }
  ~TNetlinkSocket() {
    if (FFd >= 0) close(FFd);
  }
  TNetlinkSocket(const TNetlinkSocket&) = delete;
  TNetlinkSocket& operator=(const TNetlinkSocket&) = delete;

  int Fd() const { return FFd; }
  int Release() {
    const int Fd = FFd;
    FFd = -1;
    return Fd;
  }

 private:
  int FFd = -1;
};

// Sends a dump request of Type and hands every answer message to Visit;
// false when the dump failed or did not end in time.
bool Dump(int Fd, uint16_t Type, unsigned char Family, size_t BodySize,
          const std::function<void(const nlmsghdr&)>& Visit) {
  static uint32_t Sequence = 0;
  struct {
    nlmsghdr Header;
    char Body[sizeof(ifinfomsg) > sizeof(rtmsg) ? sizeof(ifinfomsg)
                                                : sizeof(rtmsg)];
  } Request{};
  Request.Header.nlmsg_len = uint32_t(NLMSG_LENGTH(BodySize));
  Request.Header.nlmsg_type = Type;
  Request.Header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  Request.Header.nlmsg_seq = ++Sequence;
  // ifi_family and rtm_family are both the first byte of their body.
  Request.Body[0] = char(Family);
  sockaddr_nl Kernel{};
  Kernel.nl_family = AF_NETLINK;
  if (sendto(Fd, &Request, Request.Header.nlmsg_len, 0,
             reinterpret_cast<sockaddr*>(&Kernel), sizeof Kernel) < 0)
    return false;

  QByteArray Buffer(qsizetype(ReceiveBufferSize), Qt::Uninitialized);
  for (;;) {
    const ssize_t Got = recv(Fd, Buffer.data(), size_t(Buffer.size()), 0);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) return false;  // time-out or error
    ssize_t Left =
        Got;  // signed and wider than the 32-bit lengths it is compared with
    for (auto* H = reinterpret_cast<const nlmsghdr*>(Buffer.constData());
         NLMSG_OK(H, Left); H = NLMSG_NEXT(H, Left)) {
      if (H->nlmsg_seq != Request.Header.nlmsg_seq) continue;
      if (H->nlmsg_type == NLMSG_DONE) return true;
      if (H->nlmsg_type == NLMSG_ERROR) return false;
      Visit(*H);
    }
  }
}

QHash<int, TLink> ReadLinks(int Fd, bool& Ok) {
  QHash<int, TLink> Links;
  Ok = Dump(Fd, RTM_GETLINK, AF_UNSPEC, sizeof(ifinfomsg),
            [&Links](const nlmsghdr& H) {
              if (H.nlmsg_type != RTM_NEWLINK) return;
              const auto* Info = static_cast<const ifinfomsg*>(NLMSG_DATA(&H));
              TLink Link;
              Link.Loopback = (Info->ifi_flags & IFF_LOOPBACK) != 0;
              // IFF_RUNNING is the carrier: an unplugged cable or a peer
              // that went down leaves the interface up but useless.
              Link.Usable = !Link.Loopback && (Info->ifi_flags & IFF_UP) &&
                            (Info->ifi_flags & IFF_RUNNING);
              Links.insert(Info->ifi_index, Link);
            });
  return Links;
}

// IPv6 link-local and multicast destinations: every interface that is up
// has them, and they lead nowhere beyond the cable.
bool IsLinkScopeIpv6(const unsigned char* Address) {
  return Address[0] == 0xFF ||
         (Address[0] == 0xFE && (Address[1] & 0xC0) == 0x80);
}

// The output interfaces of a route; empty when it names none (a route
// through a nexthop object). LinkScope: a destination that is no way out.
QList<int> RouteInterfaces(const nlmsghdr& H, uint32_t& Table,
                           bool& LinkScope) {
  QList<int> Interfaces;
  const auto* Route = static_cast<const rtmsg*>(NLMSG_DATA(&H));
  Table = Route->rtm_table;
  LinkScope = false;
  int Left = int(RTM_PAYLOAD(&H));
  for (const rtattr* A = RTM_RTA(Route); RTA_OK(A, Left);
       A = RTA_NEXT(A, Left)) {
    if (A->rta_type == RTA_TABLE && RTA_PAYLOAD(A) >= sizeof(uint32_t)) {
      std::memcpy(&Table, RTA_DATA(A), sizeof Table);
    } else if (A->rta_type == RTA_DST && Route->rtm_family == AF_INET6 &&
               RTA_PAYLOAD(A) >= 16 && Route->rtm_dst_len >= 8) {
      LinkScope =
          IsLinkScopeIpv6(static_cast<const unsigned char*>(RTA_DATA(A)));
    } else if (A->rta_type == RTA_OIF && RTA_PAYLOAD(A) >= sizeof(int)) {
      int Index = 0;
      std::memcpy(&Index, RTA_DATA(A), sizeof Index);
      Interfaces.append(Index);
    } else if (A->rta_type == RTA_MULTIPATH) {
      int HopsLeft = int(RTA_PAYLOAD(A));
      for (auto* Hop = static_cast<const rtnexthop*>(RTA_DATA(A));
           HopsLeft >= int(sizeof(rtnexthop)) &&
           Hop->rtnh_len >= sizeof(rtnexthop) && int(Hop->rtnh_len) <= HopsLeft;
           HopsLeft -= RTNH_ALIGN(Hop->rtnh_len), Hop = RTNH_NEXT(Hop))
        Interfaces.append(Hop->rtnh_ifindex);
    }
  }
  return Interfaces;
}

// A unicast route outside the local table over a usable interface, to
// somewhere beyond the link itself.
bool HasUsableRoute(int Fd, const QHash<int, TLink>& Links, bool AnyUsableLink,
                    bool& Ok) {
  bool Found = false;
  Ok = Dump(Fd, RTM_GETROUTE, AF_UNSPEC, sizeof(rtmsg), [&](const nlmsghdr& H) {
    if (Found || H.nlmsg_type != RTM_NEWROUTE) return;
    const auto* Route = static_cast<const rtmsg*>(NLMSG_DATA(&H));
    if (Route->rtm_type != RTN_UNICAST) return;
    uint32_t Table = 0;
    bool LinkScope = false;
    const QList<int> Interfaces = RouteInterfaces(H, Table, LinkScope);
    if (Table == RT_TABLE_LOCAL || LinkScope) return;
    if (Interfaces.isEmpty()) {
      Found = AnyUsableLink;
      return;
    }
    for (const int Index : Interfaces)
      if (Links.value(Index).Usable) Found = true;
  });
  return Found;
}

}  // namespace

TRouteState ReadRouteState() {
  TNetlinkSocket Socket(0, false);
  if (Socket.Fd() < 0) return {};
  bool Ok = false;
  const QHash<int, TLink> Links = ReadLinks(Socket.Fd(), Ok);
  if (!Ok) return {};
  bool AnyUsableLink = false;
  for (const TLink& Link : Links) AnyUsableLink |= Link.Usable;
  if (!AnyUsableLink)
    return {false,
            QStringLiteral("keine Netzwerkschnittstelle aktiv (nur Loopback)")};
  const bool Found = HasUsableRoute(Socket.Fd(), Links, AnyUsableLink, Ok);
  if (!Ok || Found) return {};
  return {false, QStringLiteral("keine Route ins Netz (nur Loopback)")};
}

TNetlinkRouteProbe::TNetlinkRouteProbe() {
  TNetlinkSocket Watch(RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE,
                       true);
  FWatch = Watch.Release();
}

TNetlinkRouteProbe::~TNetlinkRouteProbe() {
  if (FWatch >= 0) close(FWatch);
}

bool TNetlinkRouteProbe::DrainChanges() {
  // Without the subscription every call reads the tables.
  if (FWatch < 0) return true;
  bool Changed = false;
  char Buffer[8192];
  for (;;) {
    const ssize_t Got = recv(FWatch, Buffer, sizeof Buffer, 0);
    if (Got > 0) {
      Changed = true;
      continue;
    }
    if (Got < 0 && errno == EINTR) continue;
    // ENOBUFS: announcements were lost while nobody read; read the tables.
    if (Got < 0 && errno == ENOBUFS) {
      Changed = true;
      continue;
    }
    return Changed;
  }
}

TRouteState TNetlinkRouteProbe::Check() {
  // Drained first: a change after this point is in the dump below, and
  // announced again for the next call.
  const bool Changed = DrainChanges();
  if (Changed || !FKnown) {
    FState = ReadRouteState();
    FKnown = true;
  }
  return FState;
}

TRouteProbe& SystemRoutes() {
  static TNetlinkRouteProbe Probe;
  return Probe;
}
