#pragma once
// Real routers between the test and a target: the calling thread's
// namespace (the host, from NetNs::Run) and five namespaces of their own,
// host → r1 → r2 → r3 → target, joined by veth pairs, forwarding on in the
// routers, IPv4 and IPv6, routes both ways. A second router r2b joins r1 and
// r3 beside r2; UseSecondRoute sends the traffic to the target through it.
// Nothing has a name outside the process. Needs root.
//
//   host 198.18.0.1 | 2001:db8:0::1
//   r1   198.18.0.2   198.18.1.1   198.18.4.1      (to r2, to r2b)
//   r2   198.18.1.2   198.18.2.1
//   r2b  198.18.4.2   198.18.5.1
//   r3   198.18.2.2   198.18.3.1   198.18.5.2      (from r2, from r2b)
//   target 198.18.3.2
// 198.18.6.0/23 (LostNet, 510 addresses) is routed through r1, r2 and r3,
// which drops it silently: many targets that fail at once.
// IPv6 the same with 2001:db8:N::M for 198.18.N.M.
#include <QThread>

#include <memory>
#include <string>

#include "IpAddress.h"
#include "NetNsPeer.h"
#include "uPingTools.h"

class TRouterChain {
 public:
  static constexpr const char* LostNet = "198.18.6.0/23";

  TRouterChain() { FOk = Build(); }
  bool Ok() const { return FOk; }
  const std::string& Failure() const { return FFailure; }

  TNetNsPeer R1, R2, R2b, R3, Target;

  // r1 routes the target's network through r2b instead of r2 (or back).
  bool UseSecondRoute(bool Second) {
    const std::string Via4 = Second ? "198.18.4.2" : "198.18.1.2";
    const std::string Via6 = Second ? "2001:db8:4::2" : "2001:db8:1::2";
    return R1.Run("ip route replace 198.18.3.0/24 via " + Via4 +
                  " && ip -6 route replace 2001:db8:3::/64 via " + Via6);
  }
  // nftables rules for one namespace, "nft -f -" style text.
  static bool Nft(TNetNsPeer& Peer, const std::string& Rules) {
    return Peer.Run("printf '%s' '" + Rules + "' | nft -f -");
  }
  static bool Flush(TNetNsPeer& Peer) { return Peer.Run("nft flush ruleset"); }

 private:
  bool Step(bool Ok, const char* What) {
    if (!Ok && FFailure.empty()) FFailure = What;
    return Ok;
  }

  // A veth pair with one end in each namespace ("" = the calling one).
  static std::string Pair(const std::string& A, const std::string& PidA,
                          const std::string& B, const std::string& PidB) {
    std::string Cmd = "ip link add name " + A;
    if (!PidA.empty()) Cmd += " netns " + PidA;
    Cmd += " type veth peer name " + B;
    if (!PidB.empty()) Cmd += " netns " + PidB;
    return Cmd;
  }

  static std::string Addr(const std::string& Dev, int Net, int Host) {
    const std::string N = std::to_string(Net), H = std::to_string(Host);
    return "ip addr add 198.18." + N + "." + H + "/24 dev " + Dev +
           " && ip -6 addr add 2001:db8:" + N + "::" + H + "/64 dev " + Dev +
           " nodad && ip link set " + Dev + " up";
  }
  static std::string Route(int Net, int ViaNet, int ViaHost) {
    const std::string N = std::to_string(Net), V = std::to_string(ViaNet),
                      H = std::to_string(ViaHost);
    return "ip route add 198.18." + N + ".0/24 via 198.18." + V + "." + H +
           " && ip -6 route add 2001:db8:" + N + "::/64 via 2001:db8:" + V +
           "::" + H;
  }
  // The lost network: routed up to r3, which drops it without a word.
  static std::string Lost(int ViaNet, int ViaHost) {
    return "ip route add " + std::string(LostNet) + " via 198.18." +
           std::to_string(ViaNet) + "." + std::to_string(ViaHost);
  }
  static std::string Router() {
    return "ip link set lo up && sysctl -qw net.ipv4.ip_forward=1 && "
           "sysctl -qw net.ipv6.conf.all.forwarding=1";
  }

  bool Build() {
    for (TNetNsPeer* P : {&R1, &R2, &R2b, &R3, &Target})
      if (!Step(P->Failure().empty(), "peer namespace")) return false;
    const std::string P1 = R1.Pid(), P2 = R2.Pid(), P2b = R2b.Pid(),
                      P3 = R3.Pid(), PT = Target.Pid();
    if (!Step(Shell(Pair("h0", "", "ia", P1)) &&
                  Shell(Pair("ib", P1, "ia", P2)) &&
                  Shell(Pair("ic", P1, "ia", P2b)) &&
                  Shell(Pair("ib", P2, "ia", P3)) &&
                  Shell(Pair("ib", P2b, "ic", P3)) &&
                  Shell(Pair("ib", P3, "t0", PT)),
              "veth pairs"))
      return false;
    return Step(Shell(Addr("h0", 0, 1)) &&
                    Shell("ip route add 198.18.0.0/15 via 198.18.0.2 && ip -6 "
                          "route add 2001:db8::/32 via 2001:db8:0::2"),
                "host") &&
           Step(R1.Run(Router() + " && " + Addr("ia", 0, 2) + " && " +
                       Addr("ib", 1, 1) + " && " + Addr("ic", 4, 1) + " && " +
                       Route(2, 1, 2) + " && " + Route(3, 1, 2) + " && " +
                       Route(5, 4, 2) + " && " + Lost(1, 2)),
                "r1") &&
           Step(R2.Run(Router() + " && " + Addr("ia", 1, 2) + " && " +
                       Addr("ib", 2, 1) + " && " + Route(0, 1, 1) + " && " +
                       Route(3, 2, 2) + " && " + Route(4, 1, 1) + " && " +
                       Route(5, 2, 2) + " && " + Lost(2, 2)),
                "r2") &&
           Step(R2b.Run(Router() + " && " + Addr("ia", 4, 2) + " && " +
                        Addr("ib", 5, 1) + " && " + Route(0, 4, 1) + " && " +
                        Route(1, 4, 1) + " && " + Route(3, 5, 2) + " && " +
                        Route(2, 5, 2)),
                "r2b") &&
           Step(
               R3.Run(Router() + " && " + Addr("ia", 2, 2) + " && " +
                      Addr("ib", 3, 1) + " && " + Addr("ic", 5, 2) + " && " +
                      Route(0, 2, 1) + " && " + Route(1, 2, 1) + " && " +
                      Route(4, 5, 1) + " && ip route add blackhole " + LostNet),
               "r3") &&
           Step(Target.Run("ip link set lo up && " + Addr("t0", 3, 2) +
                           " && ip route add default via 198.18.3.1 && "
                           "ip -6 route add default via 2001:db8:3::1"),
                "target") &&
           Step(WaitForPath(), "path never answered");
  }

  // New links report their carrier with a delay: until the target answers.
  bool WaitForPath() {
    TIpAddress V4, V6;
    TryParseIpLiteral(QStringLiteral("198.18.3.2"), V4);
    TryParseIpLiteral(QStringLiteral("2001:db8:3::2"), V6);
    for (int I = 0; I < 30; ++I) {
      double Rtt = -1;
      QString Info;
      if (PingIcmp(V4, 200, Rtt, Info) && PingIcmp(V6, 200, Rtt, Info))
        return true;
      QThread::msleep(100);
    }
    return false;
  }

  bool FOk = false;
  std::string FFailure;
};
