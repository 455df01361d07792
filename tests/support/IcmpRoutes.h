#pragma once
// The two ways to ICMP in a namespace of the test's own: ping sockets
// allowed, or refused, which leaves root the raw socket. A test runs its body
// once per route (NetNs::RunEach(BothRoutes(), …)) and names the route it is
// in with SCOPED_TRACE(Routes[R].Name).

#include <QByteArray>

#include <vector>

#include "NetNs.h"
#include "ProbeLoop.h"

struct TRoute {
  const char* Name;
  bool PingSockets;
  TIcmpRoute Expected;  // the route the probe loop takes there
};
inline constexpr TRoute Routes[] = {
    {"ping socket", true, TIcmpRoute::PingSocket},
    {"raw socket", false, TIcmpRoute::RawSocket},
};

inline NetNs::TOptions RouteOptions(const TRoute& R,
                                    const QByteArray& Rules = {}) {
  NetNs::TOptions O;
  O.OpenPingSockets = R.PingSockets;
  O.NftRules = Rules;
  return O;
}

inline std::vector<NetNs::TOptions> BothRoutes(const QByteArray& Rules = {}) {
  return {RouteOptions(Routes[0], Rules), RouteOptions(Routes[1], Rules)};
}

// Runs the loop until every started probe has its outcome, for 10 s at the
// most.
inline std::vector<TProbeOutcome> RunLoop(TProbeLoop& Loop, size_t Count) {
  std::vector<TProbeOutcome> Done;
  const TSteadyNs Limit = SteadyNowNs() + TSteadyNs(10000) * 1000000;
  while (Done.size() < Count && SteadyNowNs() < Limit) Loop.Poll(Limit, Done);
  return Done;
}
