#pragma once
// Whether the system lets this process send ICMP echoes now, by either route
// of IcmpEcho.h (a ping socket, or a raw socket). Asked anew at every call by
// opening and closing a socket, so that a permission given while the program
// runs (net.ipv4.ping_group_range) shows at once, as the probing loop takes
// it up by itself.

#include <cstdint>

#include "IpAddress.h"

enum class TIcmpAccess : uint8_t {
  Permitted,
  Refused,   // neither route: no ping-socket group, no CAP_NET_RAW
  NoFamily,  // the system has no IPv6 at all (not a refusal of ICMP)
};

TIcmpAccess IcmpAccess(TIpFamily Family);
