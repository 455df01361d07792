// The probes against real sockets: loopback addresses and namespaces of the
// test's own, never any other host.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "IcmpEcho.h"
#include "IcmpRoutes.h"
#include "NetNs.h"
#include "ProbeLoop.h"
#include "QtPrinters.h"
#include "uPingTools.h"

namespace {

constexpr uint32_t Loopback = 0x7F000001;  // 127.0.0.1

// A text that does not parse is recorded as a test failure, but the function goes on and returns
// V, so the caller's test continues with that value.
uint32_t Ip(const char* Text) {
  uint32_t V = 0;
  EXPECT_TRUE(TryParseIPv4(QString::fromLatin1(Text), V)) << Text;
  return V;
}

// The steady clock keeps the result independent of changes to the wall clock; the double keeps
// fractions of a millisecond.
double MsSince(std::chrono::steady_clock::time_point T) {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now() - T)
      .count();
}

}  // namespace

// The last three rows are codes without a text of their own: they fall back to the bare number,
// and that holds for 0 and negative codes too.
TEST(IcmpStatusText, MapsTheStatusTable) {
  const struct {
    int32_t Code;
    const char* Text;
  } Cases[] = {
      {11002, "Zielnetz nicht erreichbar"},
      {11003, "Zielhost nicht erreichbar"},
      {11004, "Protokoll nicht erreichbar"},
      {11005, "Port nicht erreichbar"},
      {11006, "keine Ressourcen"},
      {11009, "Paket zu groß"},
      {11010, "Zeitüberschreitung"},
      {11013, "TTL abgelaufen (Routing-Schleife?)"},
      {11014, "TTL beim Zusammensetzen abgelaufen"},
      {11050, "allgemeiner Fehler (keine Route?)"},
      {87, "ICMP-Fehler 87"},
      {-5, "ICMP-Fehler -5"},
      {0, "ICMP-Fehler 0"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(IcmpStatusText(C.Code), QString::fromUtf8(C.Text)) << C.Code;
}

// Several ICMP codes share one status: 3/6 gives the same as 3/0, and 3/13 the same as 3/1. A send
// that fails with EMSGSIZE ends at 11009, like the ICMP error 3/4.
TEST(IcmpStatusText, IcmpErrorsMapOntoTheTable) {
  const struct {
    int Type, Code;
    int32_t Status;
  } Cases[] = {
      {3, 0, 11002},  {3, 1, 11003},  {3, 2, 11004},  {3, 3, 11005},
      {3, 4, 11009},  {3, 6, 11002},  {3, 13, 11003}, {11, 0, 11013},
      {11, 1, 11014}, {12, 0, 11050},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(IcmpErrorStatus(C.Type, C.Code), C.Status)
        << C.Type << "/" << C.Code;
  EXPECT_EQ(SendErrnoStatus(ENOBUFS), 11006);
  EXPECT_EQ(SendErrnoStatus(ENETUNREACH), 11050);
  EXPECT_EQ(SendErrnoStatus(EHOSTUNREACH), 11050);
  EXPECT_EQ(SendErrnoStatus(EMSGSIZE), 11009);
}

TEST(IcmpEcho, PayloadIsTheProgramsText) {
  // The explicit length takes exactly 32 bytes, so the payload needs no terminating zero. The
  // literal is 13 + 13 + 6 = 32 characters long.
  EXPECT_EQ(QByteArray(IcmpPayload, 32), "KP-Zentrovia-KP-Zentrovia-KPzent");
}

// --- ICMP over the loop's one socket, both routes -------------------------

TEST(ProbeLoopIcmp, ManyEchoesOnOneSocketEachGetTheirOwnReply) {
  SKIP_UNLESS_ROOT();
  // Many batches: replies come in while the loop is still sending.
  constexpr int Count = 1500;
  const std::string Failure = NetNs::RunEach(BothRoutes(), [&](size_t R) {
    SCOPED_TRACE(Routes[R].Name);
    TProbeLoop Loop;
    for (int I = 0; I < Count; ++I)
      Loop.StartIcmp(I, 0x7F000100 + uint32_t(I), 2000);
    ASSERT_EQ(Loop.IcmpRoute(), Routes[R].Expected);
    const std::vector<TProbeOutcome> Done = RunLoop(Loop, Count);
    ASSERT_EQ(Done.size(), size_t(Count));
    ExpectEachAnsweredOnce(Done, Count);
    // One fractional value is enough: a single round trip may happen to last a whole number of
    // milliseconds, but not all 1500 of them.
    EXPECT_TRUE(std::any_of(Done.begin(), Done.end(), HasFractionalRtt))
        << "round-trip times are whole milliseconds";
    EXPECT_EQ(Loop.Unfinished(), 0u);
  });
  ASSERT_TRUE(Failure.empty()) << Failure;
}

// Two loops in one namespace: on the raw route each socket sees the other's
// replies too and must leave them alone.
TEST(ProbeLoopIcmp, TwoLoopsAtOnceDoNotTakeEachOthersReplies) {
  SKIP_UNLESS_ROOT();
  const std::string Failure = NetNs::RunEach(BothRoutes(), [&](size_t R) {
    SCOPED_TRACE(Routes[R].Name);
    TProbeLoop A, B;
    for (int I = 0; I < 200; ++I) {
      A.StartIcmp(I, 0x7F000001 + uint32_t(I), 2000);
      B.StartIcmp(1000 + I, 0x7F000001 + uint32_t(I), 2000);
    }
    std::vector<TProbeOutcome> FromA, FromB;
    // Five seconds in nanoseconds. The cast comes before the multiplication because 5,000,000,000
    // does not fit a 32-bit int.
    const TSteadyNs Limit = SteadyNowNs() + TSteadyNs(5000) * 1000000;
    while ((FromA.size() < 200 || FromB.size() < 200) &&
           SteadyNowNs() < Limit) {
      // The loops take turns with a limit of 1 ms each, so that neither keeps the other's replies
      // waiting for long. Outcomes add up in the vectors from round to round.
      A.Poll(SteadyNowNs() + 1000000, FromA);
      B.Poll(SteadyNowNs() + 1000000, FromB);
    }
    ASSERT_EQ(FromA.size(), 200u);
    ASSERT_EQ(FromB.size(), 200u);
    for (const TProbeOutcome& O : FromA) {
      EXPECT_LT(O.Tag, 1000);
      EXPECT_TRUE(O.Ok) << O.Info.toStdString();
    }
    for (const TProbeOutcome& O : FromB) {
      EXPECT_GE(O.Tag, 1000);
      EXPECT_TRUE(O.Ok) << O.Info.toStdString();
    }
  });
  ASSERT_TRUE(Failure.empty()) << Failure;
}

// A refused ping socket is remembered (the echoes take the raw socket) and
// asked for again once the retry time is over.
TEST(ProbeLoopIcmp, RefusedPingSocketIsTriedAgainAfterTheRetryTime) {
  SKIP_UNLESS_ROOT();
  // Routes[1] is the raw route: its namespace starts with ping sockets refused to this process.
  IN_NETNS(RouteOptions(Routes[1]), [] {
    // A retry time of 300 ms, short enough for the test to wait it out.
    TProbeLoop Loop(300);
    Loop.StartIcmp(1, Loopback, 1000);
    EXPECT_EQ(Loop.IcmpRoute(), TIcmpRoute::RawSocket);
    ASSERT_TRUE(RunLoop(Loop, 1).at(0).Ok);

    // From here on a ping socket would be granted. The second echo still goes out on the raw
    // socket, which shows that the loop goes by the remembered refusal.
    ASSERT_TRUE(NetNs::AllowPingSockets(true));
    Loop.StartIcmp(2, Loopback, 1000);
    EXPECT_EQ(Loop.IcmpRoute(), TIcmpRoute::RawSocket) << "asked again at once";
    ASSERT_TRUE(RunLoop(Loop, 1).at(0).Ok);

    // 50 ms more than the retry time, so the third start comes after its end however quickly the
    // first two echoes were answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    Loop.StartIcmp(3, Loopback, 1000);
    EXPECT_EQ(Loop.IcmpRoute(), TIcmpRoute::PingSocket);
    const std::vector<TProbeOutcome> Done = RunLoop(Loop, 1);
    ASSERT_EQ(Done.size(), 1u);
    EXPECT_TRUE(Done[0].Ok) << Done[0].Info.toStdString();
  });
}

// The loopback of either family.
TEST(IcmpEcho, PingIcmpAnswersForLoopbackOnBothRoutes) {
  SKIP_UNLESS_ROOT();
  const std::string Failure = NetNs::RunEach(BothRoutes(), [&](size_t R) {
    SCOPED_TRACE(Routes[R].Name);
    for (const char* Loopback : {"127.0.0.1", "::1"}) {
      SCOPED_TRACE(Loopback);
      TIpAddress Address;
      ASSERT_TRUE(TryParseIpLiteral(QString::fromLatin1(Loopback), Address));
      double Rtt = 5;
      // Info starts non-empty, so the check for an empty text proves that PingIcmp clears it on
      // success.
      QString Info = "x";
      EXPECT_TRUE(PingIcmp(Address, 1000, Rtt, Info));
      EXPECT_TRUE(Info.isEmpty()) << Info.toStdString();
      EXPECT_GE(Rtt, 0);
      EXPECT_LT(Rtt, 1000);
    }
  });
  ASSERT_TRUE(Failure.empty()) << Failure;
}

TEST(IcmpPingSocket, RefusedWhenTheGroupRangeExcludesUs) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(RouteOptions(Routes[1]), [] {
    int Errno = 0;
    EXPECT_EQ(TIcmpSocket::Open(TIcmpRoute::PingSocket, Errno), nullptr);
    EXPECT_TRUE(IsSocketRefusal(Errno)) << Errno;
  });
}

// The answers of the filter rules, through PingIcmp on both routes; in the
// engine's tests the same answers among many echoes in flight.
TEST(IcmpErrors, TimeOutUnreachableAndForeignReplyOnBothRoutes) {
  SKIP_UNLESS_ROOT();
  const struct {
    const char* Target;
    const char* Info;
  } Cases[] = {
      {"127.0.0.3", "Zielhost nicht erreichbar"},
      {"127.0.0.4", "Zielnetz nicht erreichbar"},
      {"127.0.0.5", "Protokoll nicht erreichbar"},
      {"127.0.0.6", "Port nicht erreichbar"},
      {"127.0.0.9", "Antwort von fremder Adresse 127.0.0.8"},
      {"127.0.0.2", "Zeitüberschreitung"},
      {"127.0.0.11", "allgemeiner Fehler (keine Route?)"},  // send refused
      {"127.0.0.10", ""},
  };
  QByteArray Expected;
  for (const auto& C : Cases)
    Expected += QByteArray(C.Target) + "|" + C.Info + "|ok|bounded\n";
  // One report for each route; the body for route R writes to its own element, and both are read
  // after RunEach has returned.
  QByteArray Report[2];
  const std::string Failure =
      NetNs::RunEach(BothRoutes(LoopbackFilterRules), [&](size_t R) {
        for (const auto& C : Cases) {
          double Rtt = 0;
          QString Info;
          const auto Start = std::chrono::steady_clock::now();
          const bool Ok = PingIcmp(Ip(C.Target), 400, Rtt, Info);
          const double Took = MsSince(Start);
          // "ok" means that the three results agree: success has an empty Info and an Rtt of at
          // least 0, failure has a text and a negative Rtt. "bounded" allows the 400 ms time-out
          // one more second.
          Report[R] +=
              QByteArray(C.Target) + "|" + Info.toUtf8() + "|" +
              (Ok == Info.isEmpty() && (Rtt >= 0) == Ok ? "ok" : "bad") + "|" +
              (Took < 1400 ? "bounded" : "slow") + "\n";
          // The dropped echo must use up at least 90 % of its 400 ms. The extra line has no
          // counterpart in Expected, so it makes the comparison fail.
          if (QByteArray(C.Target) == "127.0.0.2" && Took < 360)
            Report[R] += "time-out too early\n";
        }
      });
  ASSERT_TRUE(Failure.empty()) << Failure;
  EXPECT_EQ(Report[0], Expected) << "ping sockets";
  EXPECT_EQ(Report[1], Expected) << "raw socket";
}

// For either family.
TEST(IcmpUnavailable, NeitherPingNorRawSocketAllowed) {
  SKIP_UNLESS_ROOT();
  // The change of user applies to the whole process and cannot be taken back, so it happens in a
  // child that returns its findings as text. A leading "!" marks a failed set-up and can never
  // equal the expected text.
  const QByteArray Out = NetNs::RunInChild([]() -> QByteArray {
    NetNs::TOptions Closed;
    Closed.OpenPingSockets = false;
    const std::string Failure = NetNs::Enter(Closed);
    if (!Failure.empty()) return QByteArray("!") + Failure.c_str();
    // An ordinary user: no CAP_NET_RAW, and outside ping_group_range.
    const gid_t Nobody = 65534;
    // The order matters: the namespace is entered and the groups are changed while the process is
    // still root, because after setresuid it lacks the privilege for either. The supplementary
    // groups go too, since ping_group_range is also matched against them.
    if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0 ||
        setresuid(Nobody, Nobody, Nobody) != 0)
      return "!could not become nobody";
    QByteArray Report;
    for (const char* Text : {"127.0.0.1", "::1"}) {
      TIpAddress Address;
      TryParseIpLiteral(QString::fromLatin1(Text), Address);
      double Rtt = 0;
      QString Info;
      const bool Ok = PingIcmp(Address, 500, Rtt, Info);
      Report += QByteArray(Text) + (Ok ? " true|" : " false|") + Info.toUtf8() +
                "|" + QByteArray::number(Rtt) + "\n";
    }
    return Report;
  });
  EXPECT_EQ(Out,
            "127.0.0.1 false|ICMP nicht verfügbar|-1\n"
            "::1 false|ICMP nicht verfügbar|-1\n");
}

// --- TCP ------------------------------------------------------------------

TEST(TcpProbe, ListeningPortConnectsAndClosedPortIsRefused) {
  TLoopbackListener Listener;
  // Start values that a successful probe cannot leave behind, so the checks below show that
  // TcpProbe sets both.
  double Rtt = -5;
  QString Info = "x";
  EXPECT_TRUE(TcpProbe(Loopback, Listener.Port(), 1000, Rtt, Info));
  EXPECT_TRUE(Info.isEmpty()) << Info.toStdString();
  EXPECT_GE(Rtt, 0);
  EXPECT_LT(Rtt, 1000);

  const uint16_t Closed = ClosedLoopbackPort();
  // Rtt and Info still hold the results of the successful probe, so the text and the -1 must come
  // from this call.
  EXPECT_FALSE(TcpProbe(Loopback, Closed, 1000, Rtt, Info));
  EXPECT_EQ(Info, QString("Port %1 geschlossen").arg(Closed));
  EXPECT_EQ(Rtt, -1);
}

// Counts sockets in TIME_WAIT (state 06) to or from Port in the calling
// thread's namespace.
int TimeWaitCount(uint16_t Port) {
  // A network namespace belongs to a thread; /proc/self would show the one of the process's main
  // thread.
  std::ifstream In("/proc/thread-self/net/tcp");
  std::string Line;
  // Skips the line with the column headings.
  std::getline(In, Line);
  int Count = 0;
  char Want[8];
  // The table gives addresses as hexadecimal address:port with four upper-case digits for the
  // port: 8080 is looked for as ":1F90". The colon ties the match to the whole port number.
  std::snprintf(Want, sizeof Want, ":%04X", Port);
  while (std::getline(In, Line)) {
    std::istringstream S(Line);
    std::string Slot, Local, Remote, State;
    S >> Slot >> Local >> Remote >> State;
    if (State == "06" && (Local.ends_with(Want) || Remote.ends_with(Want)))
      ++Count;
  }
  return Count;
}

TEST(TcpProbe, LeavesNoTimeWaitSocketsBehind) {
  TLoopbackListener Listener;
  for (int I = 0; I < 200; ++I) {
    double Rtt;
    QString Info;
    ASSERT_TRUE(TcpProbe(0x7F000001 + uint32_t(I % 50), Listener.Port(), 1000,
                         Rtt, Info))
        << Info.toStdString();
  }
  EXPECT_EQ(TimeWaitCount(Listener.Port()), 0);
}

TEST(TcpProbe, TimeOutAndUnreachableFromFirewallRules) {
  SKIP_UNLESS_ROOT();
  NetNs::TOptions O;
  O.NftRules = LoopbackFilterRules;
  IN_NETNS(O, [] {
    // Targets .3 and .4 have different texts for ICMP, host and net, but share one for TCP.
    const struct {
      const char* Target;
      uint16_t Port;
      const char* Info;
    } Cases[] = {
        {"127.0.0.2", 80, "Zeitüberschreitung"},
        {"127.0.0.3", 80, "Ziel nicht erreichbar"},
        {"127.0.0.4", 80, "Ziel nicht erreichbar"},
        {"127.0.0.7", 7, "Port 7 geschlossen"},
    };
    for (const auto& C : Cases) {
      double Rtt = 0;
      QString Info;
      const auto Start = std::chrono::steady_clock::now();
      EXPECT_FALSE(TcpProbe(Ip(C.Target), C.Port, 500, Rtt, Info));
      const double Took = MsSince(Start);
      EXPECT_EQ(Info, QString::fromUtf8(C.Info)) << C.Target;
      EXPECT_EQ(Rtt, -1);
      EXPECT_LT(Took, 1500) << C.Target;
      // Without a lower limit, an attempt given up early would pass as a time-out; 450 ms is 90 %
      // of the 500 allowed.
      if (QByteArray(C.Target) == "127.0.0.2") {
        EXPECT_GE(Took, 450) << "time-out ended early";
      }
    }
  });
}

// A silent port takes the whole time-out, whatever the kernel's SYN retries
// would allow; all four run at once.
TEST(TcpProbe, SilentPortTakesTheWholeTimeOut) {
  SKIP_UNLESS_ROOT();
  NetNs::TOptions O;
  O.NftRules = LoopbackFilterRules;
  IN_NETNS(O, [] {
    const int32_t TimeoutsMs[] = {500, 2500, 5000, 10000};
    double Took[4] = {};
    QString Info[4];
    std::vector<std::thread> Threads;
    for (int I = 0; I < 4; ++I)
      Threads.emplace_back([&, I] {
        double Rtt = 0;
        const auto Start = std::chrono::steady_clock::now();
        EXPECT_FALSE(
            TcpProbe(Ip("127.0.0.2"), 80, TimeoutsMs[I], Rtt, Info[I]));
        Took[I] = MsSince(Start);
        EXPECT_EQ(Rtt, -1);
      });
    // Each thread writes to its own elements of Took and Info; they are read after the joins, so
    // no lock is needed.
    for (std::thread& T : Threads) T.join();
    for (int I = 0; I < 4; ++I) {
      SCOPED_TRACE(TimeoutsMs[I]);
      EXPECT_EQ(Info[I], QString("Zeitüberschreitung"));
      // The window grows with the time-out: 475 to 550 ms for 500, 9500 to 11000 ms for 10000.
      EXPECT_GE(Took[I], TimeoutsMs[I] * 0.95);
      EXPECT_LE(Took[I], TimeoutsMs[I] * 1.1);
    }
  });
}

// --- Name look-ups -----------------------------------------------------------

TEST(ResolveAddress, DottedTextAndBlanksNeedNoLookUp) {
  // A start value other than 0, so that the result is known to be written. Blanks around an
  // address are ignored, while text of blanks alone fails and sets IP to 0.
  uint32_t IP = 1;
  EXPECT_TRUE(ResolveAddress(" 10.0.0.1 ", IP));
  EXPECT_EQ(IP, 0x0A000001u);
  EXPECT_FALSE(ResolveAddress(" \t ", IP));
  EXPECT_EQ(IP, 0u);
  EXPECT_FALSE(ResolveAddress("", IP));
}

TEST(ResolveAddress, NamesFromTheHostsFileAndUnresolvableNames) {
  SKIP_UNLESS_ROOT();
  // Declared outside the body so that the directory with the namespace's files exists for as long
  // as the body runs.
  QTemporaryDir Dir;
  NetNs::TOptions O;
  O.FileDir = Dir.path();
  O.Hosts = "127.0.0.7 zielrechner.test\n2001:db8::5 nurseks.test\n";
  // Nothing listens there: every DNS query is refused at once.
  O.ResolvConf = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  IN_NETNS(O, [] {
    uint32_t IP = 0;
    EXPECT_TRUE(ResolveAddress("  zielrechner.test\t", IP));
    EXPECT_EQ(IP, 0x7F000007u);
    EXPECT_TRUE(ResolveName("zielrechner.test", IP));
    EXPECT_EQ(IP, 0x7F000007u);

    const auto Start = std::chrono::steady_clock::now();
    // Set to a value other than 0 again, to show that a failed look-up clears the address and does
    // not leave the old one in place.
    IP = 5;
    EXPECT_FALSE(ResolveAddress("nurseks.test", IP)) << "IPv6 only";
    EXPECT_EQ(IP, 0u);
    EXPECT_FALSE(ResolveAddress("gibt-es-nicht.test", IP));
    EXPECT_EQ(IP, 0u);
    // One limit for both failing look-ups together.
    EXPECT_LT(MsSince(Start), 5000);
  });
}
