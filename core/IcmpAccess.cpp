#include "IcmpAccess.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "IcmpEcho.h"

TIcmpAccess IcmpAccess(TIpFamily Family) {
  const bool V6 = Family == TIpFamily::V6;
  const int Protocol = V6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP);
  int Errno = 0;
  for (const int Type : {SOCK_DGRAM, SOCK_RAW}) {
    const int Fd =
        socket(V6 ? AF_INET6 : AF_INET, Type | SOCK_CLOEXEC, Protocol);
    if (Fd >= 0) {
      close(Fd);
      return TIcmpAccess::Permitted;
    }
    Errno = errno;
    // No descriptor or memory left is a shortage of the moment, not a
    // refusal: the probes say that themselves.
    if (!IsSocketRefusal(Errno)) return TIcmpAccess::Permitted;
  }
  return V6 && Errno == EAFNOSUPPORT ? TIcmpAccess::NoFamily
                                     : TIcmpAccess::Refused;
}
