// ICMP that the system does not permit is a fault of the setup, not an
// outage of every ICMP target: no outage events, no alert, the reason in
// the targets' last message, and once per run one event and one message
// that say how to allow it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NetNs.h"
#include "ProbeSource.h"
#include "QtPrinters.h"
#include "TestSession.h"

namespace {

// The fixture tests feed made-up results into a monitoring session and read the events, alerts and
// messages that TTestSession collected. Each Cycle moves the test clock on and applies one batch
// in which two ICMP targets are refused and a TCP target answers. The last test replaces the
// made-up results with the real engine, run in a child process that has given up root, and returns
// its counts as one line of text.
const QString Unavailable = QStringLiteral("ICMP nicht verfügbar");
const QString PingGroup =
    QStringLiteral("sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"");

// The command names the running executable, which here is the test program itself, so the expected
// text is built at run time.
QString Setcap() {
  return "sudo setcap cap_net_raw+ep " +
         QCoreApplication::applicationFilePath();
}

// AusfallNach=1 makes a single failed check an outage. A refusal wrongly counted as a failure
// would therefore show up in the very first cycle.
class IcmpRefused : public testing::Test {
 protected:
  void SetUp() override {
    S.WriteIni(
        "[Ueberwachung]\r\nAusfallNach=1\r\n[Ziele]\r\nAnzahl=3\r\n"
        "[Ziel.1]\r\nAdresse=10.0.0.1\r\n[Ziel.2]\r\nAdresse=10.0.0.2\r\n"
        "[Ziel.3]\r\nAdresse=127.0.0.1\r\nTcpPort=22\r\n");
    S.Open();
    S->StartMonitoring();
  }
  // One check of each target: ICMP refused by the system, TCP answers.
  void Cycle() {
    S.Clock.AdvanceSeconds(1);
    const TTargetList& L = S->Targets();
    S->ApplyResults({S.Result(L.At(0), ocIcmpUnavailable),
                     S.Result(L.At(1), ocIcmpUnavailable),
                     S.Result(L.At(2), true, 1)});
  }
  // Gives the events of all runs since the session was opened, not just those of the current one.
  QList<TMonEvent> SetupEvents() const {
    QList<TMonEvent> Found;
    return S.EventsOf(ekIcmpUnavailable);
  }
  TTestSession S;
};

TEST_F(IcmpRefused, NoOutageNoAlertAndTheReasonAsLastMessage) {
  for (int I = 0; I < 5; ++I) Cycle();
  EXPECT_TRUE(S.EventsOf(ekDown).isEmpty());
  EXPECT_TRUE(S.Alerts.isEmpty());
  for (int Index : {0, 1}) {
    const TTarget& T = S->Targets().At(Index);
    EXPECT_EQ(T.LastInfo, Unavailable);
    EXPECT_FALSE(T.Down);
    EXPECT_EQ(T.State, tsUnknown);
    // A refused check is not even counted as sent, so it cannot distort the loss figures.
    EXPECT_EQ(T.Sent, 0) << "no check took place";
    EXPECT_EQ(T.Lost, 0);
  }
  EXPECT_EQ(S->Targets().At(2).State, tsUp);
  // One answer in each of the five cycles: refusals in the same batch do not hold up the other
  // target.
  EXPECT_EQ(S->Targets().At(2).Sent, 5);
}

TEST_F(IcmpRefused, OneEventAndOneMessagePerRunWithTheCommands) {
  for (int I = 0; I < 5; ++I) Cycle();
  // Five cycles with two refused targets make ten refusals, yet one event. The size is asserted
  // because the next line takes the first element.
  ASSERT_EQ(SetupEvents().size(), 1);
  const TMonEvent E = SetupEvents()[0];
  EXPECT_EQ(E.Target, "ICMP-Ziele");
  EXPECT_TRUE(E.Details.contains(PingGroup)) << E.Details.toStdString();
  EXPECT_TRUE(E.Details.contains(Setcap())) << E.Details.toStdString();
  ASSERT_EQ(S.Messages.size(), 1);
  EXPECT_TRUE(S.Messages[0].startsWith("ICMP nicht verfügbar: "));
  // The line breaks on both sides prove that the command stands alone on its line, without text
  // around it.
  EXPECT_TRUE(S.Messages[0].contains("\n" + PingGroup + "\n"));
  EXPECT_TRUE(S.Messages[0].contains("\n" + Setcap() + "\n"));

  // Stopping and starting begins a new run, which may report once more. Two further cycles raise
  // the totals from 1 to 2, not to 3.
  S->StopMonitoring("vom Anwender gestoppt");
  S->StartMonitoring();
  Cycle();
  Cycle();
  EXPECT_EQ(SetupEvents().size(), 2);
  EXPECT_EQ(S.Messages.size(), 2);
}

TEST_F(IcmpRefused, OtherFailuresStillCountAsOutages) {
  S.Clock.AdvanceSeconds(1);
  // An ordinary timeout on the same kind of target must still raise the outage and the alert, and
  // no message about the setup.
  S->ApplyResults(
      {S.Result(S->Targets().At(0), false, 0, "Zeitüberschreitung")});
  EXPECT_EQ(S.EventsOf(ekDown).size(), 1);
  EXPECT_EQ(S.Alerts.size(), 1);
  EXPECT_TRUE(S.Messages.isEmpty());
}

// The real engine as an ordinary user: no CAP_NET_RAW, and outside the
// ping-socket group range of a namespace of the test's own.
TEST(IcmpRefusedForAUser, TheRunningSessionReportsASetupFault) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  const QByteArray Out = NetNs::RunInChild([&]() -> QByteArray {
    NetNs::TOptions Closed;
    Closed.OpenPingSockets = false;
    // Has to happen while the process is still root, since creating and setting up the namespace
    // needs its privileges.
    const std::string Failure = NetNs::Enter(Closed);
    if (!Failure.empty()) return QByteArray("!") + Failure.c_str();
    // QTemporaryDir opens its folder to the owner alone. Without this the process could not write
    // its INI file and logs after the change of user.
    chmod(QFile::encodeName(Dir.path()).constData(), 0777);
    const gid_t Nobody = 65534;
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. Setting the real, effective and saved ids together leaves no way back to root and
    // also clears the capabilities, CAP_NET_RAW among them.
    if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0 ||
        setresuid(Nobody, Nobody, Nobody) != 0)
      return "!could not become nobody";

    TMonitorSession::TSetup Setup;
    Setup.IniPath = Dir.path() + "/Zentrovia.ini";
    Setup.DefaultLogDir = Dir.path() + "/Protokoll";
    Setup.StartProbing = StartEngine;
    TMonitorSession Session(Setup);
    int Alerts = 0;
    QStringList Messages;
    QObject::connect(&Session, &TMonitorSession::OutageAlert,
                     [&] { ++Alerts; });
    QObject::connect(&Session, &TMonitorSession::UserMessage,
                     [&](const QString& T) { Messages.append(T); });
    Session.Load();
    TMonSettings S = Session.Settings();
    // With a threshold of 1, one refusal taken for a failure would already give down=1 in the
    // result.
    S.FailCount = 1;
    S.TimeoutMs = 200;
    Session.SetSettings(S);
    Session.AddTargets({"127.0.0.1"}, {}, ckIcmp, 0, "127.0.0.1");
    Session.StartMonitoring();
    // Three cycles of one second at most.
    QElapsedTimer Clock;
    Clock.start();
    // No event loop runs here, so the session is driven by calling Tick by hand. With at least 50
    // ms a round, that is at most 3200 / 50 = 64 calls.
    while (Clock.elapsed() < 3200) {
      QThread::msleep(50);
      Session.Tick();
    }
    Session.StopMonitoring("vom Anwender gestoppt");
    int Downs = 0, SetupEvents = 0;
    for (const TMonEvent& E : Session.Events()) {
      if (E.Kind == ekDown) ++Downs;
      if (E.Kind == ekIcmpUnavailable) ++SetupEvents;
    }
    const TTarget& T = Session.Targets().At(0);
    // The counters live in the child, so they travel back as text. LastInfo is filled in last,
    // because a percent sign with a digit in it would be taken for a placeholder by a later arg
    // call.
    return QStringLiteral("down=%1 alerts=%2 setup=%3 messages=%4 info=%5")
        .arg(Downs)
        .arg(Alerts)
        .arg(SetupEvents)
        .arg(Messages.size())
        .arg(T.LastInfo)
        .toUtf8();
  });
  // Comparing the whole line also covers a failed setup: its "!" text does not match and appears
  // in the test output.
  EXPECT_EQ(QString::fromUtf8(Out),
            "down=0 alerts=0 setup=1 messages=1 info=ICMP nicht verfügbar");
}

}  // namespace
