// The own connection on the real kernel: the session with the engine and
// the netlink route probe in a network namespace of the test's own, its
// targets on the far side of a veth pair in a second one. Taking the link
// down or silencing the far side must give one event and one alert, and
// bringing it back the return event. Needs root.
#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <functional>

#include "MonitorSession.h"
#include "NetNsPeer.h"
#include "QtPrinters.h"
#include "RouteProbe.h"
#include "TestSession.h"

namespace {

using namespace std::chrono_literals;

const QString Note = QString::fromUtf8(OwnConnectionNote);

// The kernel reports a new carrier with a delay of up to a second.
bool WaitForCarrier() {
  for (int I = 0; I < 50; ++I) {
    if (Shell("ip link show zal0 | grep -q LOWER_UP")) return true;
    QThread::msleep(100);
  }
  return false;
}

// The far side answers on three addresses of a documentation range, which
// exists only inside the two namespaces.
bool ConnectPeer(TNetNsPeer& Peer) {
  return Peer.Failure().empty() &&
         Shell("ip link add zal0 type veth peer name zal1 netns " +
               Peer.Pid()) &&
         Peer.Run(
             "ip link set lo up && ip addr add 192.0.2.2/24 dev zal1 && "
             "ip addr add 192.0.2.3/24 dev zal1 && "
             "ip addr add 192.0.2.4/24 dev zal1 && ip link set zal1 up") &&
         Shell("ip addr add 192.0.2.1/24 dev zal0 && ip link set zal0 up") &&
         WaitForCarrier();
}

// The session as the program runs it, on a temporary INI folder: the
// engine probes, the kernel's routes decide, the system clock dates.
class TLiveSession {
 public:
  TLiveSession(const QString& TargetsIni, TRouteProbe& Routes) {
    Files.WriteIni(
        QStringLiteral("[Ueberwachung]\r\nIntervallSek=1\r\nTimeoutMs=400\r\n"
                       "AusfallNach=2\r\nErreichbarNach=1\r\nAutostart=0\r\n") +
        TargetsIni);
    TMonitorSession::TSetup Setup = Files.Setup();
    Setup.Clock = nullptr;
    Setup.StartProbing = StartEngine;
    Setup.Routes = &Routes;
    Session = std::make_unique<TMonitorSession>(Setup);
    QObject::connect(Session.get(), &TMonitorSession::OutageAlert,
                     [this](const QList<int32_t>& Ids) { Alerts.append(Ids); });
    QObject::connect(Session.get(), &TMonitorSession::OwnConnectionLost,
                     [this](const QString& Reason) { Lost.append(Reason); });
    QObject::connect(Session.get(), &TMonitorSession::OwnConnectionRestored,
                     [this](double) { ++Restored; });
    Session->Load();
  }
  ~TLiveSession() {
    Session->StopMonitoring(QStringLiteral("Programm beendet"));
    Session->Finish();
  }

  // Ticks as the window's timer does until Done holds or Seconds pass.
  bool TickUntil(const std::function<bool()>& Done, double Seconds) {
    const auto Until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(qint64(Seconds * 1000));
    while (std::chrono::steady_clock::now() < Until) {
      Session->Tick();
      if (Done()) return true;
      QThread::msleep(100);
    }
    return false;
  }
  void TickFor(double Seconds) {
    TickUntil([] { return false; }, Seconds);
  }

  TTarget& Named(const QString& Name) const {
    for (TTarget* T : Session->StartingTargets().Items())
      if (T->Name == Name) return *T;
    return Session->StartingTargets().At(0);
  }
  bool AllIn(TTargetState State, const QStringList& Names) const {
    for (const QString& Name : Names)
      if (Named(Name).State != State) return false;
    return true;
  }
  QList<TMonEvent> EventsOf(TEventKind Kind) const {
    QList<TMonEvent> Found;
    for (const TMonEvent& E : Session->Events())
      if (E.Kind == Kind) Found.append(E);
    return Found;
  }
  QString DownDetails(const QString& Name) const {
    for (const TMonEvent& E : EventsOf(ekDown))
      if (E.Target == Name) return E.Details;
    return QStringLiteral("(kein Ausfall)");
  }

  TTestSession Files;
  std::unique_ptr<TMonitorSession> Session;
  QList<QList<int32_t>> Alerts;
  QStringList Lost;
  int Restored = 0;
};

const QString GatewayAndServers = QStringLiteral(
    "[Ziele]\r\nAnzahl=4\r\n"
    "[Ziel.1]\r\nAdresse=192.0.2.2\r\nBezeichnung=Gateway\r\nReferenzziel=1\r\n"
    "[Ziel.2]\r\nAdresse=192.0.2.3\r\nBezeichnung=Server A\r\n"
    "[Ziel.3]\r\nAdresse=192.0.2.4\r\nBezeichnung=Server B\r\n"
    "[Ziel.4]\r\nAdresse=127.0.0.1\r\nBezeichnung=Selbst\r\n");

const QStringList FarSide{"Gateway", "Server A", "Server B"};
const QStringList Everyone{"Gateway", "Server A", "Server B", "Selbst"};

TEST(OwnConnectionNetns, LinkDownGivesOneEventOneAlertAndNotedOutages) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [] {
    TNetNsPeer Peer;
    ASSERT_TRUE(ConnectPeer(Peer)) << Peer.Failure();
    TNetlinkRouteProbe Routes;
    TLiveSession L(GatewayAndServers, Routes);
    L.Session->StartMonitoring();
    ASSERT_TRUE(L.TickUntil([&] { return L.AllIn(tsUp, Everyone); }, 10));
    ASSERT_TRUE(L.Lost.isEmpty());

    ASSERT_TRUE(Shell("ip link set zal0 down"));
    ASSERT_TRUE(L.TickUntil([&] { return L.AllIn(tsDown, FarSide); }, 15));
    L.TickFor(1.5);
    ASSERT_EQ(L.EventsOf(ekOwnLost).size(), 1);
    EXPECT_EQ(L.EventsOf(ekOwnLost)[0].Details,
              "keine Netzwerkschnittstelle aktiv (nur Loopback)");
    EXPECT_EQ(L.Lost.size(), 1);
    for (const QString& Name : FarSide)
      EXPECT_TRUE(L.DownDetails(Name).endsWith(Note)) << qPrintable(Name);
    EXPECT_TRUE(L.Alerts.isEmpty());
    EXPECT_EQ(L.Named("Selbst").State, tsUp);  // loopback is judged as always

    ASSERT_TRUE(Shell("ip link set zal0 up"));
    ASSERT_TRUE(L.TickUntil(
        [&] { return L.AllIn(tsUp, FarSide) && L.Restored > 0; }, 15));
    ASSERT_EQ(L.EventsOf(ekOwnBack).size(), 1);
    EXPECT_GT(L.EventsOf(ekOwnBack)[0].Duration, 0);
    // The noted outages returned with the connection: no late alert.
    L.TickFor(5);
    EXPECT_TRUE(L.Alerts.isEmpty());
    EXPECT_EQ(L.EventsOf(ekOwnLost).size(), 1);
    EXPECT_EQ(L.Restored, 1);
  });
}

TEST(OwnConnectionNetns, SilentFarSideDownsTheReferenceAndNotesTheOthers) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [] {
    TNetNsPeer Peer;
    ASSERT_TRUE(ConnectPeer(Peer)) << Peer.Failure();
    TNetlinkRouteProbe Routes;
    TLiveSession L(GatewayAndServers, Routes);
    L.Session->StartMonitoring();
    ASSERT_TRUE(L.TickUntil([&] { return L.AllIn(tsUp, Everyone); }, 10));

    // The link stays up and the route with it; only the answers stop.
    ASSERT_TRUE(
        Peer.Run("nft add table inet zal && nft add chain inet zal in "
                 "'{ type filter hook input priority 0; policy drop; }'"));
    ASSERT_TRUE(L.TickUntil([&] { return L.AllIn(tsDown, FarSide); }, 15));
    L.TickFor(1.5);
    ASSERT_TRUE(Routes.Check().Usable);
    ASSERT_EQ(L.EventsOf(ekOwnLost).size(), 1);
    EXPECT_EQ(L.EventsOf(ekOwnLost)[0].Details,
              "alle Referenzziele im Ausfall: Gateway (192.0.2.2)");
    EXPECT_EQ(L.Lost.size(), 1);
    EXPECT_FALSE(L.DownDetails("Gateway").endsWith(Note));
    EXPECT_TRUE(L.DownDetails("Server A").endsWith(Note));
    EXPECT_TRUE(L.DownDetails("Server B").endsWith(Note));
    EXPECT_TRUE(L.Alerts.isEmpty());

    ASSERT_TRUE(Peer.Run("nft delete table inet zal"));
    ASSERT_TRUE(L.TickUntil(
        [&] { return L.AllIn(tsUp, FarSide) && L.Restored > 0; }, 15));
    EXPECT_EQ(L.EventsOf(ekOwnBack).size(), 1);
    EXPECT_TRUE(L.Alerts.isEmpty());
  });
}

TEST(OwnConnectionNetns, WithoutReferencesOnlyTheRouteDecides) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [] {
    TNetNsPeer Peer;
    ASSERT_TRUE(ConnectPeer(Peer)) << Peer.Failure();
    TNetlinkRouteProbe Routes;
    QString Ini = GatewayAndServers;
    Ini.replace(QStringLiteral("Referenzziel=1\r\n"), QString());
    TLiveSession L(Ini, Routes);
    L.Session->StartMonitoring();
    ASSERT_TRUE(L.TickUntil([&] { return L.AllIn(tsUp, Everyone); }, 10));

    // Far side silent, route intact: three outages of their own.
    ASSERT_TRUE(
        Peer.Run("nft add table inet zal && nft add chain inet zal in "
                 "'{ type filter hook input priority 0; policy drop; }'"));
    ASSERT_TRUE(L.TickUntil([&] { return L.AllIn(tsDown, FarSide); }, 15));
    EXPECT_TRUE(L.EventsOf(ekOwnLost).isEmpty());
    int Alerted = 0;
    for (const auto& Batch : L.Alerts) Alerted += Batch.size();
    EXPECT_EQ(Alerted, 3);
    ASSERT_TRUE(Peer.Run("nft delete table inet zal"));
    ASSERT_TRUE(L.TickUntil([&] { return L.AllIn(tsUp, FarSide); }, 15));
    L.Alerts.clear();

    // Only the route disappears: the connection is blamed.
    ASSERT_TRUE(Shell("ip route del 192.0.2.0/24 dev zal0"));
    ASSERT_TRUE(L.TickUntil([&] { return L.AllIn(tsDown, FarSide); }, 15));
    ASSERT_EQ(L.EventsOf(ekOwnLost).size(), 1);
    EXPECT_EQ(L.EventsOf(ekOwnLost)[0].Details,
              "keine Route ins Netz (nur Loopback)");
    for (const QString& Name : FarSide) {
      const QList<TMonEvent> Downs = L.EventsOf(ekDown);
      EXPECT_TRUE(std::any_of(Downs.begin(), Downs.end(),
                              [&](const TMonEvent& E) {
                                return E.Target == Name &&
                                       E.Details.endsWith(Note);
                              }))
          << qPrintable(Name);
    }
    EXPECT_TRUE(L.Alerts.isEmpty());

    ASSERT_TRUE(Shell("ip route add 192.0.2.0/24 dev zal0"));
    ASSERT_TRUE(L.TickUntil([&] { return L.Restored > 0; }, 5));
    EXPECT_EQ(L.EventsOf(ekOwnBack).size(), 1);
  });
}

// --- The route probe alone ---------------------------------------------------

TEST(RouteProbeNetns, FollowsLinksAndRoutes) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [] {
    TNetlinkRouteProbe Probe;
    const QString NoInterface =
        QStringLiteral("keine Netzwerkschnittstelle aktiv (nur Loopback)");
    const QString NoRoute =
        QStringLiteral("keine Route ins Netz (nur Loopback)");
    EXPECT_EQ(Probe.Check().Reason, NoInterface);  // loopback alone

    TNetNsPeer Peer;
    ASSERT_TRUE(ConnectPeer(Peer)) << Peer.Failure();
    struct TStep {
      const char* Command;  // in the test's namespace, or "peer: …"
      bool Usable;
      QString Reason;
    } Steps[] = {
        {"true", true, {}},
        {"ip route del 192.0.2.0/24 dev zal0", false, NoRoute},
        {"ip route add blackhole default", false, NoRoute},
        {"ip route add 192.0.2.0/24 dev zal0", true, {}},
        {"ip route replace default via 192.0.2.2", true, {}},
        // The peer goes away: the link stays up but loses its carrier.
        {"peer: ip link set zal1 down", false, NoInterface},
        {"peer: ip link set zal1 up", true, {}},
        {"ip link set zal0 down", false, NoInterface},
    };
    for (const TStep& Step : Steps) {
      const std::string Command = Step.Command;
      const bool InPeer = Command.rfind("peer: ", 0) == 0;
      ASSERT_TRUE(InPeer ? Peer.Run(Command.substr(6)) : Shell(Command))
          << Command;
      // The kernel may take a moment to report the carrier.
      TRouteState State;
      for (int I = 0; I < 100; ++I) {
        State = Probe.Check();
        if (State.Usable == Step.Usable) break;
        QThread::msleep(30);
      }
      EXPECT_EQ(State.Usable, Step.Usable) << Command;
      EXPECT_EQ(State.Reason, Step.Reason) << Command;
      const TRouteState Fresh = ReadRouteState();
      EXPECT_EQ(Fresh.Usable, State.Usable) << Command;
    }
  });
}

}  // namespace
