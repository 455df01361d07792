// IPv6 probes against real sockets, in network namespaces of the test's own:
// ::1, addresses on a link of the namespace, nftables drops and rejects, a
// second namespace as the router that sends the ICMPv6 errors of a network;
// both ICMP routes; TCP; names from the namespace's own /etc/hosts and
// /etc/gai.conf; the engine with targets of both families.
#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "IcmpEcho.h"
#include "IcmpRoutes.h"
#include "NameResolver.h"
#include "NetNsPeer.h"
#include "ProbeLoop.h"
#include "QtPrinters.h"
#include "TargetList.h"
#include "uMonitor.h"
#include "uPingTools.h"

namespace {

using Clock = std::chrono::steady_clock;

TIpAddress Ip(const char* Text) {
  TIpAddress A;
  EXPECT_TRUE(TryParseIpLiteral(QString::fromLatin1(Text), A)) << Text;
  return A;
}

double MsSince(Clock::time_point T) {
  return std::chrono::duration<double, std::milli>(Clock::now() - T).count();
}

// The namespace's own link z6l0 with 2001:db8:5::1 … ::13 and fe80::5.
std::string AddTestLink() {
  std::vector<std::string> Addresses{"fe80::5/64"};
  for (int I = 1; I <= 13; ++I)
    Addresses.push_back("2001:db8:5::" + std::to_string(I) + "/64");
  return NetNs::AddLocalLink("z6l0", Addresses);
}

// Drops and rejects by destination. A local destination is also the
// source of its answers, so the rejects name the requests they refuse.
const QByteArray FilterRules = R"(
table ip6 probes6 {
  chain input {
    type filter hook input priority 0;
    ip6 daddr 2001:db8:5::2 drop
    icmpv6 type echo-request ip6 daddr 2001:db8:5::3 reject with icmpv6 type admin-prohibited
    icmpv6 type echo-request ip6 daddr 2001:db8:5::4 reject with icmpv6 type no-route
    icmpv6 type echo-request ip6 daddr 2001:db8:5::5 reject with icmpv6 type addr-unreachable
    icmpv6 type echo-request ip6 daddr 2001:db8:5::6 reject with icmpv6 type port-unreachable
    icmpv6 type echo-request ip6 daddr 2001:db8:5::12 reject with icmpv6 type policy-fail
    icmpv6 type echo-request ip6 daddr 2001:db8:5::13 reject with icmpv6 type reject-route
    tcp dport 7 ip6 daddr 2001:db8:5::7 reject with tcp reset
  }
  chain output {
    type filter hook output priority 0;
    icmpv6 type echo-request ip6 daddr 2001:db8:5::11 drop
  }
  chain pre {
    type filter hook prerouting priority -300;
    icmpv6 type echo-reply ip6 saddr 2001:db8:5::9 ip6 saddr set 2001:db8:5::8
  }
}
)";

// The far side of a veth pair as a router: 2001:db8:7::/48 is routed to it.
// It forwards 2001:db8:7:1::1 with the hop limit set to 1 (time exceeded),
// refuses to forward to 2001:db8:7:3::1 (administratively prohibited), and
// has no route for 2001:db8:7:2::/64 (no route to destination). The routes
// it has lead to a link of its own (z6r2), so that it sends no redirects.
const char* const RouterRules = R"(
table ip6 router {
  chain pre {
    type filter hook prerouting priority -300;
    ip6 daddr 2001:db8:7:1::1 ip6 hoplimit set 1
  }
  chain forward {
    type filter hook forward priority 0;
    ip6 daddr 2001:db8:7:3::1 reject with icmpv6 type admin-prohibited
  }
}
)";

bool ConnectRouter(TNetNsPeer& Router) {
  if (!Router.Failure().empty() ||
      !Shell("ip link add z6r0 type veth peer name z6r1 netns " +
             Router.Pid()) ||
      !Router.Run("ip link set lo up && ip link set z6r1 up && "
                  "ip addr add 2001:db8:6::2/64 dev z6r1 nodad && "
                  "sysctl -qw net.ipv6.conf.all.forwarding=1 && "
                  "sysctl -qw net.ipv6.icmp.ratelimit=0 && "
                  "ip link add z6r2 type veth peer name z6r3 && "
                  "ip link set z6r2 up && ip link set z6r3 up && "
                  "ip -6 route add 2001:db8:7:1::/64 dev z6r2 && "
                  "ip -6 route add 2001:db8:7:3::/64 dev z6r2 && "
                  "nft -f - <<'EOF'\n" +
                  std::string(RouterRules) + "\nEOF\n") ||
      !Shell("ip link set z6r0 up && "
             "ip addr add 2001:db8:6::1/64 dev z6r0 nodad && "
             "ip -6 route add 2001:db8:7::/48 via 2001:db8:6::2"))
    return false;
  for (int I = 0; I < 50; ++I) {
    if (Shell("ip link show z6r0 | grep -q LOWER_UP")) return true;
    QThread::msleep(100);
  }
  return false;
}

// A port of [::1] on which nothing listens.
uint16_t ClosedPort() {
  const int Fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 A{};
  A.sin6_family = AF_INET6;
  A.sin6_addr = in6addr_loopback;
  bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A);
  socklen_t L = sizeof A;
  getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &L);
  close(Fd);
  return ntohs(A.sin6_port);
}

}  // namespace

// --- ICMPv6 ------------------------------------------------------------------

// Echoes of both families through one loop at once: each family has its
// socket and its sequence numbers, and every echo gets its own reply.
TEST(Icmp6, ManyEchoesOfBothFamiliesOnOneLoop) {
  SKIP_UNLESS_ROOT();
  constexpr int Count = 1500;
  const std::string Failure = NetNs::RunEach(BothRoutes(), [&](size_t R) {
    SCOPED_TRACE(Routes[R].Name);
    std::vector<std::string> Addresses;
    for (int I = 0; I < Count / 2; ++I)
      Addresses.push_back(
          "2001:db8:9::" + QString::number(I + 1, 16).toStdString() + "/64");
    ASSERT_EQ(NetNs::AddLocalLink("z6m0", Addresses), "");
    TProbeLoop Loop;
    for (int I = 0; I < Count; ++I) {
      if (I % 2)
        Loop.StartIcmp(I, 0x7F000100 + uint32_t(I), 2000);
      else
        Loop.StartIcmp(
            I,
            Ip(("2001:db8:9::" + QString::number(I / 2 + 1, 16).toStdString())
                   .c_str()),
            2000);
    }
    ASSERT_EQ(Loop.IcmpRoute(TIpFamily::V4), Routes[R].Expected);
    ASSERT_EQ(Loop.IcmpRoute(TIpFamily::V6), Routes[R].Expected);
    const std::vector<TProbeOutcome> Done = RunLoop(Loop, Count);
    ASSERT_EQ(Done.size(), size_t(Count));
    ExpectEachAnsweredOnce(Done, Count);
    EXPECT_TRUE(std::any_of(Done.begin(), Done.end(), [](const auto& O) {
      return O.Tag % 2 == 0 && HasFractionalRtt(O);
    })) << "IPv6 round-trip times are whole milliseconds";
    EXPECT_EQ(Loop.Unfinished(), 0u);
  });
  ASSERT_TRUE(Failure.empty()) << Failure;
}

// What the rules and the router answer, through PingIcmp on both routes.
TEST(Icmp6, ErrorsDropsAndForeignRepliesOnBothRoutes) {
  SKIP_UNLESS_ROOT();
  const struct {
    const char* Target;
    const char* Info;
    const char* RawInfo = nullptr;  // where the raw socket differs
  } Cases[] = {
      {"2001:db8:5::1", ""},
      {"fe80::5%z6l0", ""},
      {"2001:db8:5::2", "Zeitüberschreitung"},
      {"2001:db8:5::3", "Zielhost nicht erreichbar"},
      {"2001:db8:5::4", "Zielnetz nicht erreichbar"},
      {"2001:db8:5::5", "Zielhost nicht erreichbar"},
      {"2001:db8:5::6", "Port nicht erreichbar"},
      {"2001:db8:5::12", "Zielhost nicht erreichbar"},
      {"2001:db8:5::13", "Zielnetz nicht erreichbar"},
      {"2001:db8:5::9", "Antwort von fremder Adresse 2001:db8:5::8"},
      // A firewall of this machine refuses the send. The kernel tells a raw
      // socket, but not an ICMPv6 ping socket: it says nothing and the
      // echo times out.
      {"2001:db8:5::11", "Zeitüberschreitung",
       "allgemeiner Fehler (keine Route?)"},
      {"2001:db8:7:1::1", "TTL abgelaufen (Routing-Schleife?)"},
      {"2001:db8:7:2::1", "Zielnetz nicht erreichbar"},
      {"2001:db8:7:3::1", "Zielhost nicht erreichbar"},
      {"2001:db8:5::10", ""},
  };
  QByteArray Expected[2];
  for (const auto& C : Cases)
    for (int R = 0; R < 2; ++R)
      Expected[R] += QByteArray(C.Target) + "|" +
                     (R == 1 && C.RawInfo ? C.RawInfo : C.Info) +
                     "|ok|bounded\n";
  QByteArray Report[2];
  const std::string Failure =
      NetNs::RunEach(BothRoutes(FilterRules), [&](size_t R) {
        TNetNsPeer Router;
        if (!AddTestLink().empty() || !ConnectRouter(Router)) {
          Report[R] = "no link or router";
          return;
        }
        for (const auto& C : Cases) {
          double Rtt = 0;
          QString Info;
          const auto Start = Clock::now();
          const bool Ok = PingIcmp(Ip(C.Target), 400, Rtt, Info);
          const double Took = MsSince(Start);
          Report[R] +=
              QByteArray(C.Target) + "|" + Info.toUtf8() + "|" +
              (Ok == Info.isEmpty() && (Rtt >= 0) == Ok ? "ok" : "bad") + "|" +
              (Took < 1400 ? "bounded" : "slow") + "\n";
          if (QByteArray(C.Target) == "2001:db8:5::2" && Took < 360)
            Report[R] += "time-out too early\n";
        }
      });
  ASSERT_TRUE(Failure.empty()) << Failure;
  EXPECT_EQ(Report[0].toStdString(), Expected[0].toStdString())
      << "ping sockets";
  EXPECT_EQ(Report[1].toStdString(), Expected[1].toStdString()) << "raw socket";
}

// --- TCP over IPv6 -----------------------------------------------------------

TEST(Tcp6, OpenClosedSilentAndRefusedPorts) {
  SKIP_UNLESS_ROOT();
  NetNs::TOptions O;
  O.NftRules = FilterRules;
  IN_NETNS(O, [] {
    ASSERT_EQ(AddTestLink(), "");
    TLoopbackListener Listener(AF_INET6);
    const uint16_t Closed = ClosedPort();
    const struct {
      const char* Target;
      uint16_t Port;
      const char* Info;
    } Cases[] = {
        {"::1", Listener.Port(), ""},
        {"2001:db8:5::1", Listener.Port(), ""},
        {"fe80::5%z6l0", Listener.Port(), ""},
        {"::1", Closed, "closed"},
        {"2001:db8:5::2", 80, "Zeitüberschreitung"},
        {"2001:db8:5::7", 7, "Port 7 geschlossen"},
    };
    for (const auto& C : Cases) {
      SCOPED_TRACE(C.Target);
      const QString Want = QByteArray(C.Info) == "closed"
                               ? QString("Port %1 geschlossen").arg(C.Port)
                               : QString::fromUtf8(C.Info);
      double Rtt = 0;
      QString Info;
      const auto Start = Clock::now();
      const bool Ok = TcpProbe(Ip(C.Target), C.Port, 500, Rtt, Info);
      const double Took = MsSince(Start);
      EXPECT_EQ(Info, Want);
      EXPECT_EQ(Ok, Want.isEmpty());
      EXPECT_EQ(Rtt >= 0, Ok);
      EXPECT_LT(Took, 1500);
      if (QByteArray(C.Target) == "2001:db8:5::2") {
        EXPECT_GE(Took, 450) << "time-out ended early";
      }
    }
  });
}

// ICMPv6 errors of a router about a connection attempt: the hop limit, no
// route, a prohibited destination. Between namespaces of one machine the
// error can come back before connect has returned; the kernel then counts
// it as a passing fault and ends the attempt with the error of its second
// SYN, a second later. So the time-out here is longer than that.
TEST(Tcp6, RouterErrorsEndTheAttemptAsUnreachable) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions(), [] {
    TNetNsPeer Router;
    ASSERT_TRUE(ConnectRouter(Router));
    const char* const Targets[] = {"2001:db8:7:1::1", "2001:db8:7:2::1",
                                   "2001:db8:7:3::1"};
    TProbeLoop Loop;
    for (int I = 0; I < 3; ++I) Loop.StartTcp(I, Ip(Targets[I]), 80, 2500);
    const auto Start = Clock::now();
    const std::vector<TProbeOutcome> Done = RunLoop(Loop, 3);
    EXPECT_LT(MsSince(Start), 2000);
    ASSERT_EQ(Done.size(), 3u);
    for (const TProbeOutcome& O : Done)
      EXPECT_EQ(O.Info, QString("Ziel nicht erreichbar")) << Targets[O.Tag];
  });
}

// --- Names -------------------------------------------------------------------

TEST(Names6, ANameWithOnlyAnIPv6AddressResolvesAndIsProbed) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  NetNs::TOptions O;
  O.FileDir = Dir.path();
  O.Hosts = "2001:db8:5::1 nurseks.test\n";
  O.ResolvConf = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  IN_NETNS(O, [] {
    ASSERT_EQ(AddTestLink(), "");
    TIpAddress A;
    EXPECT_TRUE(ResolveIpName("nurseks.test", A));
    EXPECT_EQ(A.Text(), "2001:db8:5::1");
    uint32_t IP = 5;
    EXPECT_FALSE(ResolveAddress("nurseks.test", IP)) << "the IPv4 routine";
    EXPECT_FALSE(ResolveIpName("gibt-es-nicht.test", A));
    EXPECT_TRUE(A.IsNone());
  });
}

// The system's order decides between the two families of a name: by
// default ::1 before 127.0.0.7, with a precedence for IPv4 in
// /etc/gai.conf the other way round. In child processes: the C library
// keeps the file it has read.
TEST(Names6, TheFirstAnswerFollowsGaiConf) {
  SKIP_UNLESS_ROOT();
  const auto FirstAnswer = [](const QByteArray& GaiConf) {
    return NetNs::RunInChild([&]() -> QByteArray {
      QTemporaryDir Dir;
      NetNs::TOptions O;
      O.FileDir = Dir.path();
      O.Hosts = "127.0.0.7 beides.test\n::1 beides.test\n";
      O.GaiConf = GaiConf;
      const std::string Failure = NetNs::Enter(O);
      if (!Failure.empty()) return QByteArray("!") + Failure.c_str();
      TIpAddress A;
      if (!ResolveIpName("beides.test", A)) return "unresolved";
      return A.Text().toUtf8();
    });
  };
  EXPECT_EQ(FirstAnswer("# the default order\n"), "::1");
  EXPECT_EQ(FirstAnswer("precedence ::ffff:0:0/96 100\n"), "127.0.0.7");
}

// A name whose first answer changes family: the next look-up gives the new
// one, and the target shows it.
TEST(Names6, TheNextLookUpFollowsAChangeOfFamily) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  NetNs::TOptions O;
  O.FileDir = Dir.path();
  O.Hosts = "127.0.0.7 wechsel.test\n";
  O.ResolvConf = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  IN_NETNS(O, [&] {
    std::atomic<int> Woken{0};
    TNameResolver Resolver([&] { ++Woken; });
    const auto LookUp = [&] {
      const int Before = Woken;
      Resolver.Request("wechsel.test");
      for (int I = 0; I < 300 && Woken == Before; ++I) QThread::msleep(10);
      const std::vector<TNameResolver::TAnswer> Answers =
          Resolver.TakeAnswers();
      return Answers.size() == 1 && Answers[0].Ok ? Answers[0].Address
                                                  : TIpAddress();
    };
    TTargetList List;
    TTarget& T = List.Create("wechsel.test", "", ckIcmp, 0, true, tsUnknown, 0);
    TMonSettings S;
    S.SetDefaults(Dir.path());
    QList<TMonEvent> Events;
    const auto ApplyProbe = [&](const TIpAddress& A) {
      TProbeResult R;
      R.Id = T.Id;
      R.Time = Now();
      R.Ok = true;
      R.RTT = 1;
      R.Address = A;
      R.IP = A.V4();
      T.Apply(R, S, Events);
    };

    const TIpAddress First = LookUp();
    EXPECT_EQ(First.Text(), "127.0.0.7");
    ApplyProbe(First);
    EXPECT_EQ(T.AddressInUse().Text(), "127.0.0.7");

    ASSERT_TRUE(NetNs::WriteFile(Dir.path() + "/hosts",
                                 "::1 wechsel.test\n127.0.0.7 wechsel.test\n"));
    const TIpAddress Second = LookUp();
    EXPECT_EQ(Second.Text(), "::1");
    ApplyProbe(Second);
    EXPECT_EQ(T.AddressInUse().Text(), "::1");
    EXPECT_EQ(T.IP, 0u);
  });
}

// --- The engine --------------------------------------------------------------

// Targets of both families side by side on both routes: literals (also
// with a zone), a name with only an IPv6 address, TCP, an IPv4-mapped
// literal, an interface that does not exist.
TEST(Engine6, TargetsOfBothFamiliesInOneRun) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  std::vector<NetNs::TOptions> Options = BothRoutes(FilterRules);
  for (NetNs::TOptions& O : Options) {
    O.FileDir = Dir.path();
    O.Hosts = "2001:db8:5::1 nurseks.test\n";
    O.ResolvConf = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  }
  const std::string Failure = NetNs::RunEach(Options, [&](size_t R) {
    SCOPED_TRACE(Routes[R].Name);
    ASSERT_EQ(AddTestLink(), "");
    TLoopbackListener Listener(AF_INET6);
    const struct {
      const char* Address;
      TCheckKind Kind;
      const char* Info;
      const char* InUse;  // the result's address
    } Cases[] = {
        {"::1", ckIcmp, "", "::1"},
        {"2001:db8:5::1", ckIcmp, "", "2001:db8:5::1"},
        {"fe80::5%z6l0", ckIcmp, "", "fe80::5%z6l0"},
        {"nurseks.test", ckIcmp, "", "2001:db8:5::1"},
        {"127.0.0.1", ckIcmp, "", "127.0.0.1"},
        {"::ffff:127.0.0.1", ckIcmp, "", "127.0.0.1"},
        {"2001:db8:5::3", ckIcmp, "Zielhost nicht erreichbar", "2001:db8:5::3"},
        {"2001:db8:5::2", ckIcmp, "Zeitüberschreitung", "2001:db8:5::2"},
        {"::1", ckTcp, "", "::1"},
        {"nurseks.test", ckTcp, "", "2001:db8:5::1"},
        {"2001:db8:5::7", ckTcp, "Port 7 geschlossen", "2001:db8:5::7"},
        {"fe80::5%z6keins0", ckIcmp, "Name nicht auflösbar", ""},
    };
    QList<TProbeJob> Jobs;
    for (int32_t I = 0; I < int32_t(std::size(Cases)); ++I) {
      TProbeJob J;
      J.Id = I;
      J.Address = QString::fromLatin1(Cases[I].Address);
      J.Kind = Cases[I].Kind;
      J.Port =
          QByteArray(Cases[I].Address) == "2001:db8:5::7" ? 7 : Listener.Port();
      Jobs.append(J);
    }
    TMonitorEngine E(Jobs, 60000, 400);
    std::map<int32_t, TProbeResult> Results;
    const auto End = Clock::now() + std::chrono::milliseconds(3000);
    while (Results.size() < std::size(Cases) && Clock::now() < End) {
      QThread::msleep(10);
      for (const TProbeResult& Res : E.TakeResults()) Results[Res.Id] = Res;
    }
    E.Shutdown();
    ASSERT_EQ(Results.size(), std::size(Cases));
    for (int32_t I = 0; I < int32_t(std::size(Cases)); ++I) {
      const auto& C = Cases[I];
      const TProbeResult& Res = Results[I];
      SCOPED_TRACE(std::string(C.Address) + (C.Kind == ckTcp ? " TCP" : ""));
      EXPECT_EQ(Res.Info, QString::fromUtf8(C.Info));
      EXPECT_EQ(Res.Ok, Res.Info.isEmpty());
      EXPECT_EQ(Res.ProbedAddress().Text(), QString::fromLatin1(C.InUse));
      EXPECT_EQ(Res.IP, Res.ProbedAddress().V4());
    }
  });
  ASSERT_TRUE(Failure.empty()) << Failure;
}
