#pragma once
// The two ways to ICMP in a namespace of the test's own: ping sockets
// allowed, or refused, which leaves root the raw socket. A test runs its body
// once per route (NetNs::RunEach(BothRoutes(), …)) and names the route it is
// in with SCOPED_TRACE(Routes[R].Name).

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "NetNs.h"
#include "ProbeLoop.h"

// nftables rules of a namespace with loopback targets: silent drops for
// time-outs and rejects for the unreachable answers, by destination address.
inline const QByteArray LoopbackFilterRules = R"(
table ip probes {
  chain input {
    type filter hook input priority 0;
    ip daddr 127.0.0.2 drop
    ip daddr 127.0.0.3 reject with icmp type host-unreachable
    ip daddr 127.0.0.4 reject with icmp type net-unreachable
    ip daddr 127.0.0.5 reject with icmp type prot-unreachable
    ip daddr 127.0.0.6 reject with icmp type port-unreachable
    ip daddr 127.0.0.7 tcp dport 7 reject with tcp reset
  }
  chain output {
    type filter hook output priority 0;
    ip daddr 127.0.0.11 icmp type echo-request drop
  }
  chain pre {
    type filter hook prerouting priority -300;
    icmp type echo-reply ip saddr 127.0.0.9 ip saddr set 127.0.0.8
  }
}
)";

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

// Every probe tagged 0 … Count - 1 has one outcome: an answer within its
// 2 s time-out.
inline void ExpectEachAnsweredOnce(const std::vector<TProbeOutcome>& Done,
                                   int Count) {
  std::vector<int> Seen(static_cast<size_t>(Count));
  for (const TProbeOutcome& O : Done) {
    ASSERT_GE(O.Tag, 0);
    ASSERT_LT(O.Tag, Count);
    ++Seen[size_t(O.Tag)];
    EXPECT_TRUE(O.Ok) << O.Tag << " " << O.Info.toStdString();
    EXPECT_GE(O.RttMs, 0);
    EXPECT_LT(O.RttMs, 2000);
  }
  for (int I = 0; I < Count; ++I) EXPECT_EQ(Seen[size_t(I)], 1) << I;
}

// Kernel time stamps give round-trip times with fractions of a millisecond.
inline bool HasFractionalRtt(const TProbeOutcome& O) {
  return O.RttMs != double(int64_t(O.RttMs));
}
