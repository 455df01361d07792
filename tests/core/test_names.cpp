// Host names as a concern of their own, against a real name server
// (dnsmasq) in a namespace of the test: address changes, every record of a
// name, a failing name server, a name that never resolved, a hung one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "DnsServer.h"
#include "MonitorSession.h"
#include "NetNs.h"
#include "QtPrinters.h"
#include "TargetCells.h"
#include "TestSession.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

QString U(const char* Text) { return QString::fromUtf8(Text); }

// Re-resolves every 400 ms (200 ms after a failure) instead of 60 s / 10 s.
TNameOptions FastNames() {
  TNameOptions O;
  O.ResolvedFreshMs = 400;
  O.FailedFreshMs = 200;
  return O;
}

// The namespace: resolv.conf naming the test's name server, and a link with
// addresses of the test's own (10.77.0.9 is on its subnet but silent).
NetNs::TOptions NameSpace(const QTemporaryDir& Dir, int LookUpSeconds = 1) {
  NetNs::TOptions O;
  O.FileDir = Dir.path();
  O.Hosts = "127.0.0.1 localhost\n";
  O.ResolvConf = TDnsServer::ResolverConf(LookUpSeconds);
  return O;
}

// A session that probes for real (engine) with fast look-ups.
class TNameRun {
 public:
  explicit TNameRun(const QString& Ini = {}) {
    if (!Ini.isEmpty()) FFiles.WriteIni(Ini);
    TMonitorSession::TSetup Setup = FFiles.Setup();
    Setup.Clock = nullptr;  // the engine's times are the system's
    Setup.StartProbing = StartEngine;
    Setup.NameTiming = FastNames();
    Session = std::make_unique<TMonitorSession>(Setup);
    QObject::connect(
        Session.get(), &TMonitorSession::NameResolutionDisturbed,
        [this](const QString& Reason) { Disturbances.append(Reason); });
    Session->Load();
    TMonSettings S = Session->Settings();
    S.FailCount = 2;
    S.RecoverCount = 1;
    S.TimeoutMs = 300;
    Session->ApplySettings(S);
  }
  ~TNameRun() {
    Session->StopMonitoring(QStringLiteral("Test beendet"));
    Session->Finish();
  }
  const TTarget& Add(const QString& Address) {
    Session->AddTargets({Address}, QString(), ckIcmp, 0, QString());
    return *Session->Targets().Find(Address, ckIcmp, 0);
  }
  const TTarget& Named(const QString& Address) const {
    return *Session->Targets().Find(Address, ckIcmp, 0);
  }
  // Ticks every 50 ms until Done holds or Ms went by; Done's last value.
  bool RunUntil(int Ms, const std::function<bool()>& Done) {
    const auto End = Clock::now() + milliseconds(Ms);
    while (Clock::now() < End) {
      std::this_thread::sleep_for(milliseconds(50));
      Session->Tick();
      if (Done()) return true;
    }
    return false;
  }
  void RunFor(int Ms) {
    RunUntil(Ms, [] { return false; });
  }
  QList<TMonEvent> EventsOf(TEventKind Kind) const {
    QList<TMonEvent> Found;
    for (const TMonEvent& E : Session->Events())
      if (E.Kind == Kind) Found.append(E);
    return Found;
  }
  int CountOf(TEventKind Kind, const QString& Target = {}) const {
    int N = 0;
    for (const TMonEvent& E : EventsOf(Kind))
      if (Target.isEmpty() || E.Target == Target) ++N;
    return N;
  }

  std::unique_ptr<TMonitorSession> Session;
  QStringList Disturbances;

 private:
  TTestSession FFiles;
};

#define SKIP_UNLESS_DNSMASQ()                                        \
  do {                                                               \
    SKIP_UNLESS_ROOT();                                              \
    if (!TDnsServer::Installed())                                    \
      GTEST_SKIP() << "needs dnsmasq (Debian package dnsmasq-base)"; \
  } while (0)

// Inside the namespace: the test's link, then the name server.
#define START_DNS(Server, Hosts, ProbeName)                                \
  do {                                                                     \
    const std::string Link_ =                                              \
        NetNs::AddLocalLink("zdns0", {"10.77.0.1/24", "fd77::1/64"});      \
    ASSERT_TRUE(Link_.empty()) << Link_;                                   \
    ASSERT_TRUE((Server).Start((Hosts), (ProbeName))) << "dnsmasq silent"; \
  } while (0)

}  // namespace

TEST(Names, ChangedAddressIsOneEventAndAReorderedAnswerNone) {
  SKIP_UNLESS_DNSMASQ();
  QTemporaryDir Dir;
  IN_NETNS(NameSpace(Dir), [&] {
    TDnsServer Dns(Dir.path());
    START_DNS(Dns,
              "127.0.0.2 wechsel.test\n127.0.0.4 paar.test\n"
              "127.0.0.5 paar.test\n",
              "wechsel.test");
    TNameRun Run;
    const TTarget& Moving = Run.Add("wechsel.test");
    const TTarget& Pair = Run.Add("paar.test");
    Run.Session->StartMonitoring();
    ASSERT_TRUE(Run.RunUntil(
        3000, [&] { return Moving.State == tsUp && Pair.State == tsUp; }));
    EXPECT_EQ(Moving.IpAddress.Text(), QString("127.0.0.2"));
    const int64_t SentBefore = Moving.Sent;

    ASSERT_TRUE(
        Dns.Serve("127.0.0.3 wechsel.test\n127.0.0.5 paar.test\n"
                  "127.0.0.4 paar.test\n"));
    ASSERT_TRUE(
        Run.RunUntil(3000, [&] { return Run.CountOf(ekAddressChanged) > 0; }));
    Run.RunFor(1500);  // several look-ups more, each with the same answer

    const QList<TMonEvent> Changes = Run.EventsOf(ekAddressChanged);
    ASSERT_EQ(Changes.size(), 1) << "the reordered answer is no change";
    EXPECT_EQ(Changes[0].Target, QString("wechsel.test"));
    EXPECT_EQ(Changes[0].Details, U("127.0.0.2 → 127.0.0.3"));
    EXPECT_EQ(Moving.IpAddress.Text(), QString("127.0.0.3"));
    EXPECT_EQ(Moving.State, tsUp);
    EXPECT_GT(Moving.Sent, SentBefore) << "statistics went on";
    const TNameStatus* S = Run.Session->Names().Status(Moving.Id);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->Changes, 1u);
    EXPECT_EQ(Run.Session->Names().Status(Pair.Id)->Changes, 0u);
    // The look-up time, as the column "DNS-Zeit" shows it.
    EXPECT_GT(Moving.LookUpMs, 0);
    EXPECT_TRUE(TargetCellText(tcDnsTime, Moving, 0).endsWith(" ms"));
    EXPECT_EQ(Run.CountOf(ekDown), 0);
  });
}

// Three A records and one AAAA, one of them silent: checked at each; the
// worst decides (the outage names the silent address), or with the setting
// the best.
TEST(Names, EveryRecordIsCheckedAndTheWorstOrTheBestDecides) {
  SKIP_UNLESS_DNSMASQ();
  QTemporaryDir Dir;
  IN_NETNS(NameSpace(Dir), [&] {
    TDnsServer Dns(Dir.path());
    const QByteArray Records =
        "127.0.0.6 %1\n127.0.0.7 %1\n10.77.0.9 %1\nfd77::1 %1\n";
    START_DNS(Dns,
              QByteArray(Records).replace("%1", "viele.test") +
                  QByteArray(Records).replace("%1", "einer.test"),
              "viele.test");
    TNameRun Run(
        U("[Ziele]\r\nAnzahl=2\r\n"
          "[Ziel.1]\r\nAdresse=viele.test\r\nAlleAdressen=1\r\n"
          "[Ziel.2]\r\nAdresse=einer.test\r\n"));
    const TTarget& Worst = Run.Named("viele.test");
    const TTarget& Best = Run.Named("einer.test");
    EXPECT_TRUE(Worst.EveryAddress);
    EXPECT_FALSE(Best.EveryAddress);
    Run.Session->SetEveryAddress(Best.Id, true, true);
    Run.Session->StartMonitoring();
    ASSERT_TRUE(Run.RunUntil(4000, [&] { return Worst.Down; }));
    Run.RunFor(600);

    const TNameStatus* S = Run.Session->Names().Status(Worst.Id);
    ASSERT_NE(S, nullptr);
    ASSERT_EQ(S->Rows.size(), 4);
    for (const TAddressRow& Row : S->Rows) {
      SCOPED_TRACE(Row.Address.Text().toStdString());
      const bool Silent = Row.Address.Text() == QString("10.77.0.9");
      EXPECT_EQ(Row.State, Silent ? tsDown : tsUp);
      EXPECT_EQ(Row.LastRtt >= 0, !Silent);
      EXPECT_GT(Row.Sent, 0);
    }
    const QList<TMonEvent> Downs = Run.EventsOf(ekDown);
    ASSERT_EQ(Downs.size(), 1);
    EXPECT_EQ(Downs[0].Target, QString("viele.test"));
    EXPECT_TRUE(Downs[0].Details.startsWith("10.77.0.9: "))
        << Downs[0].Details.toStdString();
    EXPECT_EQ(Best.State, tsUp);
    EXPECT_EQ(Run.Session->Names().Status(Best.Id)->Rows.size(), 4);

    // Both settings are kept per target.
    Run.Session->Save();
    TMemIniFile Ini(Run.Session->IniPathText());
    EXPECT_TRUE(Ini.ReadBool("Ziel.1", "AlleAdressen", false));
    EXPECT_FALSE(Ini.ReadBool("Ziel.1", "EineAdresseGenuegt", false));
    EXPECT_TRUE(Ini.ReadBool("Ziel.2", "AlleAdressen", false));
    EXPECT_TRUE(Ini.ReadBool("Ziel.2", "EineAdresseGenuegt", false));
  });
}

// One name gone from the server: its own phase, told once, and its end.
// Then the server stopped: the look-ups of all names fail at once, one
// event and one alert, and no target goes down while its addresses answer.
TEST(Names, FailingNameServerIsNoOutage) {
  SKIP_UNLESS_DNSMASQ();
  QTemporaryDir Dir;
  IN_NETNS(NameSpace(Dir), [&] {
    TDnsServer Dns(Dir.path());
    const QByteArray Both = "127.0.0.8 eins.test\n127.0.0.9 zwei.test\n";
    START_DNS(Dns, Both, "eins.test");
    TNameRun Run;
    const TTarget& One = Run.Add("eins.test");
    const TTarget& Two = Run.Add("zwei.test");
    Run.Session->StartMonitoring();
    ASSERT_TRUE(Run.RunUntil(
        3000, [&] { return One.State == tsUp && Two.State == tsUp; }));

    ASSERT_TRUE(Dns.Serve("127.0.0.9 zwei.test\n"));
    ASSERT_TRUE(
        Run.RunUntil(3000, [&] { return Run.CountOf(ekResolveFailed) > 0; }));
    Run.RunFor(1200);  // several failed look-ups: still one event
    const QList<TMonEvent> Failed = Run.EventsOf(ekResolveFailed);
    ASSERT_EQ(Failed.size(), 1);
    EXPECT_EQ(Failed[0].Target, QString("eins.test"));
    EXPECT_TRUE(Failed[0].Details.startsWith(U("Name unbekannt")))
        << Failed[0].Details.toStdString();
    EXPECT_EQ(One.State, tsUp);
    EXPECT_TRUE(One.LastInfo.startsWith(U("Namensauflösung gescheitert")))
        << One.LastInfo.toStdString();
    ASSERT_TRUE(Dns.Serve(Both));
    ASSERT_TRUE(
        Run.RunUntil(3000, [&] { return Run.CountOf(ekResolveBack) > 0; }));
    EXPECT_EQ(Run.EventsOf(ekResolveBack)[0].Target, QString("eins.test"));

    Dns.Stop();
    ASSERT_TRUE(Run.RunUntil(
        3000, [&] { return Run.CountOf(ekResolveDisturbed) > 0; }));
    Run.RunFor(1500);
    EXPECT_EQ(Run.CountOf(ekResolveDisturbed), 1);
    EXPECT_EQ(Run.CountOf(ekResolveFailed), 1) << "none per target";
    EXPECT_EQ(Run.Disturbances.size(), 1);
    EXPECT_EQ(Run.CountOf(ekDown), 0);
    EXPECT_EQ(One.State, tsUp);
    EXPECT_EQ(Two.State, tsUp);
    EXPECT_TRUE(Run.Session->Names().Disturbed());
    EXPECT_TRUE(Two.LastInfo.startsWith(U("Namensauflösung gescheitert")));

    ASSERT_TRUE(Dns.Start(Both, "eins.test"));
    ASSERT_TRUE(
        Run.RunUntil(3000, [&] { return !Run.Session->Names().Disturbed(); }));
    EXPECT_EQ(Run.CountOf(ekResolveBack, U("Alle Ziele mit Namen")), 1);
  });
}

// Without a last address there is nothing to go on with: the name fails
// as it always did, and no event speaks of a name server.
TEST(Names, NameThatNeverResolvedFailsAsBefore) {
  SKIP_UNLESS_DNSMASQ();
  QTemporaryDir Dir;
  IN_NETNS(NameSpace(Dir), [&] {
    TDnsServer Dns(Dir.path());
    START_DNS(Dns, "127.0.0.2 da.test\n", "da.test");
    TNameRun Run;
    const TTarget& Missing = Run.Add("nie.test");
    Run.Session->StartMonitoring();
    ASSERT_TRUE(Run.RunUntil(3000, [&] { return Missing.Down; }));
    EXPECT_EQ(Missing.LastInfo, U("Name nicht auflösbar"));
    EXPECT_EQ(Run.CountOf(ekResolveFailed), 0);
    EXPECT_EQ(Run.CountOf(ekResolveDisturbed), 0);
    const TNameStatus* S = Run.Session->Names().Status(Missing.Id);
    ASSERT_NE(S, nullptr);
    EXPECT_GT(S->Failures, 0u);
    EXPECT_TRUE(S->Addresses.isEmpty());
  });
}

// A name server that swallows the queries (nftables drop): the target is
// still checked at its rate at its last address, and stopping does not
// wait for the hung look-up.
TEST(Names, HungNameServerSlowsNobody) {
  SKIP_UNLESS_DNSMASQ();
  QTemporaryDir Dir;
  IN_NETNS(NameSpace(Dir, 5), [&] {
    TDnsServer Dns(Dir.path());
    START_DNS(Dns, "127.0.0.2 haengt.test\n", "haengt.test");
    TNameRun Run;
    const TTarget& T = Run.Add("haengt.test");
    Run.Session->StartMonitoring();
    ASSERT_TRUE(Run.RunUntil(3000, [&] { return T.State == tsUp; }));
    const QByteArray Drop =
        "add table inet zdns\n"
        "add chain inet zdns out { type filter hook output priority 0; }\n"
        "add rule inet zdns out ip daddr 127.0.0.53 udp dport 53 drop\n"
        "add rule inet zdns out ip daddr 127.0.0.53 tcp dport 53 drop\n";
    ASSERT_TRUE(NetNs::WriteFile(Dir.path() + "/drop.nft", Drop));
    ASSERT_TRUE(NetNs::Spawn("nft", "-f",
                             (Dir.path() + "/drop.nft").toLocal8Bit().data()));
    const int64_t SentBefore = T.Sent;
    Run.RunFor(2500);  // a look-up hangs for 5 s meanwhile
    EXPECT_GE(T.Sent - SentBefore, 2) << "probes waited for the look-up";
    EXPECT_EQ(T.State, tsUp);
    const auto Start = Clock::now();
    Run.Session->StopMonitoring(QStringLiteral("Test"));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - Start).count(), 1.0);
  });
}

TEST(Names, SetsAndTextsOfAddresses) {
  const TIpAddress A = TIpAddress::FromV4(0x7F000002);
  const TIpAddress B = TIpAddress::FromV4(0x7F000003);
  EXPECT_TRUE(SameAddressSet({A, B}, {B, A}));
  EXPECT_TRUE(SameAddressSet({A, B, A}, {B, A}));
  EXPECT_FALSE(SameAddressSet({A}, {A, B}));
  EXPECT_EQ(AddressListText({A, B}), QString("127.0.0.2, 127.0.0.3"));
  EXPECT_EQ(AddressListText({}), U("–"));
  EXPECT_EQ(FormatLookUpTime(-1), U("–"));
  EXPECT_EQ(FormatLookUpTime(2.5), U("2,5 ms"));
  TEventKind Kind = ekStart;
  for (const TEventKind K :
       {ekAddressChanged, ekResolveFailed, ekResolveBack, ekResolveDisturbed}) {
    ASSERT_TRUE(EventKindFromText(QString::fromUtf8(EventKindTexts[K]), Kind));
    EXPECT_EQ(Kind, K);
  }
}

TEST(Names, ReloadTakesHowTheAddressesAreChecked) {
  TTestSession S;
  S.WriteIni(U("[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\nAdresse=eins.test\r\n"));
  S.Open();
  S.WriteIni(
      U("[Ziele]\r\nAnzahl=2\r\n"
        "[Ziel.1]\r\nAdresse=eins.test\r\nAlleAdressen=1\r\n"
        "EineAdresseGenuegt=1\r\n"
        "[Ziel.2]\r\nAdresse=zwei.test\r\nAlleAdressen=1\r\n"));
  const TMonitorSession::TReloadOutcome Outcome = S->Reload();
  ASSERT_TRUE(Outcome.Ok()) << Outcome.Text.toStdString();
  EXPECT_EQ(Outcome.Changed, 1);
  EXPECT_EQ(Outcome.Added, 1);
  const TTarget* One = S->Targets().Find("eins.test", ckIcmp, 0);
  const TTarget* Two = S->Targets().Find("zwei.test", ckIcmp, 0);
  ASSERT_TRUE(One && Two);
  EXPECT_TRUE(One->EveryAddress && One->OneAddressEnough);
  EXPECT_TRUE(Two->EveryAddress);
  EXPECT_FALSE(Two->OneAddressEnough);
  EXPECT_TRUE(One->Job().EveryAddress && One->Job().OneAddressEnough);
}
