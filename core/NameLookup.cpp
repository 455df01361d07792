// Host-name look-ups with getaddrinfo.
#include "NameLookup.h"

#include <mutex>

#include <netdb.h>
#include <sys/socket.h>

#include "IPv4Text.h"

namespace {

// Serialises the look-ups of ResolveAddress.
std::mutex& ResolverLock() {
  static std::mutex Lock;
  return Lock;
}

// The system's first answer for Name of Family (AF_INET or AF_UNSPEC); the
// rest of its answers are fall-backs this program does not use.
TIpAddress FirstAddress(const QString& Name, int Family) {
  addrinfo Hints{};
  Hints.ai_family = Family;
  Hints.ai_socktype = SOCK_STREAM;  // one entry per address, not per protocol
  addrinfo* List = nullptr;
  if (getaddrinfo(Name.toLocal8Bit().constData(), nullptr, &Hints, &List) != 0)
    return {};
  const TIpAddress Address =
      List ? TIpAddress::FromSockAddr(List->ai_addr) : TIpAddress();
  freeaddrinfo(List);
  return Address;
}

}  // namespace

bool ResolveName(const QString& Name, uint32_t& IP) {
  const TIpAddress Address = FirstAddress(Name, AF_INET);
  IP = Address.V4();
  return Address.IsV4();
}

bool ResolveIpName(const QString& Name, TIpAddress& Address) {
  Address = FirstAddress(Name, AF_UNSPEC);
  return !Address.IsNone();
}

bool ResolveAddress(const QString& Text, uint32_t& IP) {
  if (TryParseIPv4(Text, IP)) return true;
  IP = 0;
  const QString Name = TrimAddressText(Text);
  if (Name.isEmpty()) return false;
  std::lock_guard Guard(ResolverLock());
  return ResolveName(Name, IP);
}
