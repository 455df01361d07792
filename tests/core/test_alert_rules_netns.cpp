// Dependencies on the real kernel: the session with the engine in a
// network namespace of the test's own, a router namespace in front of a
// branch namespace whose three hosts depend on the router. Taking the
// router's link down must give one alert, for the router, naming the
// targets behind it, and their outages logged with the note. Needs root.
#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <functional>

#include "MonitorSession.h"
#include "NetNsPeer.h"
#include "QtPrinters.h"
#include "TestSession.h"

namespace {

// host 198.51.100.1 — 198.51.100.2 router 203.0.113.1 — 203.0.113.10-12
bool BuildBranch(TNetNsPeer& Router, TNetNsPeer& Branch) {
  // The steps depend on each other and stop at the first that fails. Each veth pair is created
  // with its far end placed in the other namespace by process id, so both namespaces must exist
  // first. The router forwards between zar1 and zar2. The host needs a route to the branch and the
  // branch one back, or replies would find no way home. The host's route comes last because its
  // gateway is reachable only once zar0 has an address and is up.
  return Router.Failure().empty() && Branch.Failure().empty() &&
         Shell("ip link add zar0 type veth peer name zar1 netns " +
               Router.Pid()) &&
         Router.Run("ip link add zar2 type veth peer name zar3 netns " +
                    Branch.Pid()) &&
         Router.Run(
             "ip link set lo up && sysctl -qw net.ipv4.ip_forward=1 && "
             "ip addr add 198.51.100.2/24 dev zar1 && ip link set zar1 up && "
             "ip addr add 203.0.113.1/24 dev zar2 && ip link set zar2 up") &&
         Branch.Run(
             "ip link set lo up && ip addr add 203.0.113.10/24 dev zar3 && "
             "ip addr add 203.0.113.11/24 dev zar3 && "
             "ip addr add 203.0.113.12/24 dev zar3 && ip link set zar3 up && "
             "ip route add default via 203.0.113.1") &&
         Shell(
             "ip addr add 198.51.100.1/24 dev zar0 && ip link set zar0 up "
             "&& ip route add 203.0.113.0/24 via 198.51.100.2");
}

const QString BranchIni = QStringLiteral(
    "[Ueberwachung]\r\nIntervallSek=1\r\nTimeoutMs=400\r\n"
    "AusfallNach=2\r\nErreichbarNach=1\r\nAutostart=0\r\n"
    "[Ziele]\r\nAnzahl=4\r\n"
    "[Ziel.1]\r\nAdresse=198.51.100.2\r\nBezeichnung=Router Lindtal\r\n"
    "Gruppe=Filiale Lindtal\r\n"
    "[Ziel.2]\r\nAdresse=203.0.113.10\r\nBezeichnung=Kasse\r\n"
    "Gruppe=Filiale Lindtal\r\nAbhaengigVon=198.51.100.2\r\n"
    "[Ziel.3]\r\nAdresse=203.0.113.11\r\nBezeichnung=Drucker\r\n"
    "Gruppe=Filiale Lindtal\r\nAbhaengigVon=198.51.100.2\r\n"
    "[Ziel.4]\r\nAdresse=203.0.113.12\r\nBezeichnung=Kamera\r\n"
    "Gruppe=Filiale Lindtal\r\nAbhaengigVon=198.51.100.2\r\n");

// True for an empty list as well; the INI used here gives four targets.
bool AllIn(const TMonitorSession& S, TTargetState State) {
  for (const auto& T : S.Targets().Items())
    if (T->State != State) return false;
  return true;
}

// Ticks as the window's timer does until Done holds or Seconds pass.
bool TickUntil(TMonitorSession& S, const std::function<bool()>& Done,
               double Seconds) {
  // The steady clock keeps the limit independent of changes to the system time.
  const auto Until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(qint64(Seconds * 1000));
  while (std::chrono::steady_clock::now() < Until) {
    S.Tick();
    if (Done()) return true;
    QThread::msleep(100);
  }
  return false;
}

TEST(AlertRulesNetns, TheRoutersLinkDownGivesOneAlertNamingTheBranch) {
  SKIP_UNLESS_ROOT();
  // The body runs inside the test's own namespace, so the links and routes it makes do not touch
  // those of the machine.
  IN_NETNS(NetNs::TOptions{}, [] {
    TNetNsPeer Router;
    TNetNsPeer Branch;
    ASSERT_TRUE(BuildBranch(Router, Branch))
        << Router.Failure() << Branch.Failure();
    // This supplies the folder, the INI and the setup, but its own session is not opened; the
    // session under test is built below.
    TTestSession Files;
    Files.WriteIni(BranchIni);
    TMonitorSession::TSetup Setup = Files.Setup();
    // Without the scripted clock and with the real engine, the session runs on real time and sends
    // real probes.
    Setup.Clock = nullptr;
    Setup.StartProbing = StartEngine;
    TMonitorSession S(Setup);
    QList<QList<int32_t>> Alerts;
    QObject::connect(&S, &TMonitorSession::OutageAlert,
                     [&](const QList<int32_t>& Ids) { Alerts.append(Ids); });
    // Returns counts targets and not signals, as the four may come back in different batches.
    int Returns = 0;
    QObject::connect(
        &S, &TMonitorSession::ReturnAlert,
        [&](const QList<TOutageReturn>& R) { Returns += R.size(); });
    S.Load();
    S.StartMonitoring();
    ASSERT_TRUE(TickUntil(
        S, [&] { return AllIn(S, tsUp); }, 10));

    // zar1 carries both the router's checked address and the only way to the branch, so this one
    // step makes all four targets fail.
    ASSERT_TRUE(Router.Run("ip link set zar1 down"));
    ASSERT_TRUE(TickUntil(
        S, [&] { return AllIn(S, tsDown); }, 15));
    // A condition that never holds lets the session tick for the full time, so that a late or
    // second alert would still be caught.
    TickUntil(
        S, [] { return false; }, 1.5);
    const TTarget& Lindtal = S.Targets().At(0);
    // Exactly one batch with exactly one id; an alert for a branch host, in the same batch or
    // another, would fail here.
    ASSERT_EQ(Alerts, QList<QList<int32_t>>{{Lindtal.Id}});
    EXPECT_EQ(S.OutageAlertText(Lindtal.Id),
              QString::fromUtf8("Ausfall: Router Lindtal – 3 abhängige Ziele "
                                "nicht erreichbar"));
    int Noted = 0;
    for (const TMonEvent& E : S.Events())
      if (E.Kind == ekDown && E.Details.endsWith(QString::fromUtf8(
                                  " (hinter Router Lindtal nicht erreichbar)")))
        ++Noted;
    EXPECT_EQ(Noted, 3);

    // Back: every return is shown, and nothing is alerted late.
    ASSERT_TRUE(Router.Run("ip link set zar1 up"));
    ASSERT_TRUE(TickUntil(
        S, [&] { return AllIn(S, tsUp); }, 15));
    // Long enough for outages held back behind the router to be alerted, had they not been dropped
    // on their return.
    TickUntil(
        S, [] { return false; }, 4);
    EXPECT_EQ(Returns, 4);
    EXPECT_EQ(Alerts.size(), 1);
    // Alerts and Returns were declared after S and are destroyed before it, so the session is
    // stopped and finished while both still exist.
    S.StopMonitoring(QStringLiteral("Programm beendet"));
    S.Finish();
  });
}

}  // namespace
