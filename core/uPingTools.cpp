// Name look-ups, the blocking ICMP and TCP probes (each a probe loop of its
// own with one probe) and the bounded parallel loop.
#include "uPingTools.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "IcmpEcho.h"
#include "ProbeLoop.h"

namespace {

// Serialises the look-ups of ResolveAddress.
std::mutex& ResolverLock() {
  static std::mutex Lock;
  return Lock;
}

// Runs one probe on a loop of its own until it has its outcome.
TProbeOutcome RunSingleProbe(TProbeLoop& Loop) {
  std::vector<TProbeOutcome> Done;
  while (Done.empty()) Loop.Poll(SteadyNever, Done);
  return Done.front();
}

}  // namespace

// --- Name look-ups --------------------------------------------------------

namespace {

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

// --- ICMP -------------------------------------------------------------------

QString IcmpStatusText(int32_t Status) {
  return OutcomeText(IcmpStatusOutcome(Status), Status);
}

bool PingIcmp(uint32_t IP, int32_t TimeoutMs, double& RttMs, QString& Info) {
  return PingIcmp(TIpAddress::FromV4(IP), TimeoutMs, RttMs, Info);
}

bool PingIcmp(const TIpAddress& Address, int32_t TimeoutMs, double& RttMs,
              QString& Info) {
  RttMs = -1;
  Info.clear();
  TProbeLoop Loop;
  Loop.StartIcmp(0, Address, TimeoutMs);
  const TProbeOutcome O = RunSingleProbe(Loop);
  if (O.Ok) RttMs = O.RttMs;
  Info = O.Info;
  return O.Ok;
}

bool TcpProbe(uint32_t IP, uint16_t Port, int32_t TimeoutMs, double& RttMs,
              QString& Info) {
  return TcpProbe(TIpAddress::FromV4(IP), Port, TimeoutMs, RttMs, Info);
}

bool TcpProbe(const TIpAddress& Address, uint16_t Port, int32_t TimeoutMs,
              double& RttMs, QString& Info) {
  RttMs = -1;
  Info.clear();
  TProbeLoop Loop;
  Loop.StartTcp(0, Address, Port, TimeoutMs);
  const TProbeOutcome O = RunSingleProbe(Loop);
  if (O.Ok) RttMs = O.RttMs;
  Info = O.Info;
  return O.Ok;
}

// --- Parallel loop ------------------------------------------------------

void RunParallel(int32_t Count, int32_t MaxThreads,
                 std::function<bool()> Cancelled,
                 std::function<void(int32_t)> Proc) {
  if (Count <= 0) return;
  const int32_t Wanted = std::max<int32_t>(1, std::min(MaxThreads, Count));
  std::atomic<int32_t> Next{-1};
  const auto Worker = [&] {
    while (!(Cancelled && Cancelled())) {
      const int32_t I = Next.fetch_add(1) + 1;
      if (I >= Count) return;
      try {
        Proc(I);
      } catch (...) {
        // One failed item must not cost the others their turn.
      }
    }
  };
  // The calling thread is one of the workers. Should the system refuse
  // further threads, the work goes on with those there are.
  std::vector<std::thread> Helpers;
  Helpers.reserve(size_t(Wanted - 1));
  for (int32_t T = 1; T < Wanted; ++T) {
    try {
      Helpers.emplace_back(Worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  Worker();
  for (std::thread& T : Helpers) T.join();
}
