// How the window follows the monitoring run: the start button, the 250 ms
// timer that drives the session's update cycle and redraws, the alert on a
// new outage, and a real run against loopback targets through the timer.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "OutageLog.h"
#include "QtPrinters.h"
#include "TargetsModel.h"
#include "TestWindow.h"

namespace {

class Monitoring : public ::testing::Test {
 protected:
  void SetUp() override {
    Session().AddTargets({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, {}, ckIcmp, 0,
                         QStringLiteral("Test"));
  }

  void ChangeSettings(const std::function<void(TMonSettings&)>& Change) {
    TMonSettings Settings = Session().Settings();
    Change(Settings);
    Session().SetSettings(Settings);
  }
  // Queues the results for the session's next update cycle.
  void Queue(const QList<TProbeResult>& Results) { W.S.Queue(Results); }
  TProbeResult Failed(int I) const {
    return W.S.Result(Session().Targets().At(I), false);
  }
  QString Cell(int Row, TTargetColumn Column) const {
    const auto& Model = W->TargetsPanel().Model();
    return Model.data(Model.index(Row, Column), Qt::DisplayRole).toString();
  }

  TMonitorSession& Session() const { return W.Session(); }

  TSessionWindow W;
};

TEST_F(Monitoring, StartButtonRunsTheSessionAndFollowsItsState) {
  W.Ui().btnStart->click();
  ASSERT_TRUE(Session().Running());
  EXPECT_EQ(W.S.Sources.Started, 1);
  EXPECT_EQ(W.Ui().btnStart->text(), QStringLiteral("Überwachung stoppen"));
  EXPECT_EQ(StartAction(*W)->text(), QStringLiteral("Überwachung stoppen"));
  EXPECT_EQ(W.Ui().lblStatus->text(),
            QStringLiteral("Überwachung gestartet: 3 Ziele."));
  W.Ui().btnStart->click();
  EXPECT_FALSE(Session().Running());
  EXPECT_EQ(W.Ui().btnStart->text(), QStringLiteral("Überwachung starten"));
  EXPECT_EQ(StartAction(*W)->text(), QStringLiteral("Überwachung starten"));
  EXPECT_EQ(W.Ui().lblStatus->text(), QStringLiteral("Überwachung gestoppt."));

  // The session's refusal reaches the user as a message.
  Session().RemoveAllTargets();
  W.Ui().btnStart->click();
  EXPECT_EQ(W.Prompts->Messages,
            QStringList{"Bitte zuerst mindestens ein Ziel hinzufügen."});
}

TEST_F(Monitoring, ANewOutageBeepsOncePerBatchWhenSet) {
  ChangeSettings([](TMonSettings& S) {
    S.FailCount = 1;
    S.Beep = true;
  });
  W.Ui().btnStart->click();
  Queue({Failed(0), Failed(1)});
  Session().Tick();
  EXPECT_EQ(W.Prompts->Beeps, 1);
  Queue({Failed(0), Failed(1)});  // still down
  Session().Tick();
  EXPECT_EQ(W.Prompts->Beeps, 1);
  ChangeSettings([](TMonSettings& S) { S.Beep = false; });
  Queue({Failed(2)});
  Session().Tick();
  EXPECT_EQ(W.Prompts->Beeps, 1);
  const auto Downs =
      std::count_if(Session().Events().begin(), Session().Events().end(),
                    [](const TMonEvent& E) { return E.Kind == ekDown; });
  EXPECT_EQ(Downs, 3);
}

TEST_F(Monitoring, AlertRestoresAMinimizedWindowWhenSet) {
  ChangeSettings([](TMonSettings& S) {
    S.Beep = false;
    S.BringToFront = false;
  });
  W->show();
  W->showMinimized();
  QCoreApplication::processEvents();
  Q_EMIT W.Session().OutageAlert({});
  EXPECT_TRUE(W->isMinimized());
  ChangeSettings([](TMonSettings& S) { S.BringToFront = true; });
  Q_EMIT W.Session().OutageAlert({});
  QCoreApplication::processEvents();
  EXPECT_FALSE(W->isMinimized());
  EXPECT_EQ(W.Prompts->Beeps, 0);
}

// Each kind of alert the session raises beeps, once.
TEST_F(Monitoring, EveryAlertOfTheSessionBeepsWhenSet) {
  ChangeSettings([](TMonSettings& S) {
    S.Beep = true;
    S.BringToFront = false;
  });
  Q_EMIT W.Session().OutageAlert({1});
  EXPECT_EQ(W.Prompts->Beeps, 1);
  Q_EMIT W.Session().UnstableAlert({1});
  EXPECT_EQ(W.Prompts->Beeps, 2);
  Q_EMIT W.Session().NameResolutionDisturbed(
      QStringLiteral("Zeitüberschreitung"));
  EXPECT_EQ(W.Prompts->Beeps, 3);
}

// A result travels from the probe source through the session's cycle to
// the table; the window's own timer only repaints and takes nothing.
TEST_F(Monitoring, TheSessionsCycleTakesTheResultsIntoTheTable) {
  W.Ui().btnStart->click();
  ASSERT_EQ(Cell(1, tcSent), QStringLiteral("0"));
  Queue({W.S.Result(Session().Targets().At(1), true, 2.5)});
  QTest::qWait(300);  // the window's repaint timer runs
  EXPECT_EQ(Session().Targets().At(1).Sent, 0);
  Session().Tick();
  EXPECT_EQ(Session().Targets().At(1).Sent, 1);
  EXPECT_EQ(Cell(1, tcSent), QStringLiteral("1"));
}

// --- A real run against loopback targets, on the session's own cycle ------

// Runs the event loop (and so the 250 ms timer) until Done or the time is up.
template <typename TDone>
bool RunUntil(TDone Done, int TimeoutMs) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < TimeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Done();
}

// A TCP socket listening on a free loopback port; connects to it succeed
// (the kernel completes them) until it is closed, then they are refused.
class TLoopbackListener {
 public:
  TLoopbackListener() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof(Addr);
    if (FSocket < 0 ||
        bind(FSocket, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0 ||
        listen(FSocket, 64) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0)
      return;
    Port = ntohs(Addr.sin_port);
  }
  ~TLoopbackListener() { Close(); }
  void Close() {
    if (FSocket >= 0) close(FSocket);
    FSocket = -1;
  }
  uint16_t Port = 0;

 private:
  int FSocket = -1;
};

void AddThroughInput(TTestWindow& W, int Method, uint16_t Port) {
  W.Ui().edAddress->setText("127.0.0.1");
  W.Ui().cbMethod->setCurrentIndex(Method);
  W.Ui().edPort->setText(QString::number(Port));
  W.Ui().btnAdd->click();
}

// The window of a normal start: the session probes with the engine.
TEST(MonitoringRun, LoopbackTargetsThroughTheTimer) {
  TLoopbackListener Open, Closed;
  const uint16_t OpenPort = Open.Port, ClosedPort = Closed.Port;
  ASSERT_NE(OpenPort, 0);
  ASSERT_NE(ClosedPort, 0);
  Closed.Close();

  TTestWindow W;
  TMonitorSession& Session = W.Session();
  TMonSettings Settings = Session.Settings();
  ASSERT_TRUE(Settings.LogDir.startsWith(W.Config.Path()));
  Settings.IntervalSec = 1;
  Settings.TimeoutMs = 500;
  Settings.FailCount = 1;
  Settings.RecoverCount = 1;
  Settings.RawLog = true;
  Settings.Beep = true;
  Session.SetSettings(Settings);
  AddThroughInput(W, ckIcmp, 0);
  AddThroughInput(W, ckTcp, OpenPort);
  AddThroughInput(W, ckTcp, ClosedPort);
  ASSERT_EQ(Session.Targets().Count(), 3);
  const TTarget& Icmp = Session.Targets().At(0);
  const TTarget& Listening = Session.Targets().At(1);
  const TTarget& Refusing = Session.Targets().At(2);
  ASSERT_TRUE(RepaintTimer(*W)->isActive());

  W.Ui().btnStart->click();
  ASSERT_TRUE(Session.Running());
  const bool Settled = RunUntil(
      [&] {
        return Icmp.State == tsUp && Listening.State == tsUp && Refusing.Down &&
               Icmp.Sent >= 2 && Listening.Sent >= 2 && Refusing.Sent >= 2;
      },
      10000);
  EXPECT_TRUE(Settled) << "ICMP " << int(Icmp.State) << " "
                       << Icmp.LastInfo.toStdString() << ", TCP open "
                       << int(Listening.State) << " "
                       << Listening.LastInfo.toStdString() << ", TCP closed "
                       << int(Refusing.State);
  EXPECT_EQ(W.Prompts->Beeps, 1);
  W.Ui().btnStart->click();
  EXPECT_FALSE(Session.Running());

  // Events: the three additions, start, one outage, stop naming it.
  QList<TEventKind> Kinds;
  for (const TMonEvent& E : Session.Events())
    if (E.Kind != ekAdded) Kinds.append(E.Kind);
  EXPECT_EQ(Kinds, (QList<TEventKind>{ekStart, ekDown, ekStop}));
  const TMonEvent& Stop = Session.Events().last();
  EXPECT_TRUE(Stop.Details.endsWith(
      QStringLiteral(" – zu diesem Zeitpunkt im Ausfall: ") +
      Refusing.DisplayName()))
      << Stop.Details.toStdString();

  // The outage log holds exactly these events, byte for byte.
  QByteArray Expected(
      "\xEF\xBB\xBFZeit;Ziel;Adresse;Ereignis;Dauer;Dauer (s);"
      "Details\r\n");
  for (const TMonEvent& E : Session.Events())
    Expected += EventToCsv(E).toUtf8() + "\r\n";
  QFile Log(Session.OutageLogPath());
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  EXPECT_EQ(Log.readAll(), Expected);

  // Raw data: one line per applied result, in the format of the file.
  QFile Raw(Session.RawLogPath(Now()));
  ASSERT_TRUE(Raw.open(QIODevice::ReadOnly));
  const QByteArray RawBytes = Raw.readAll();
  ASSERT_TRUE(
      RawBytes.startsWith("\xEF\xBB\xBFZeit;Ziel;Adresse;IP-Adresse;"
                          "Ergebnis;Antwortzeit (ms);Details\r\n"));
  QStringList Lines = QString::fromUtf8(RawBytes).split("\r\n");
  Lines.removeFirst();
  EXPECT_EQ(Lines.takeLast(), "");
  EXPECT_EQ(Lines.size(), Icmp.Sent + Listening.Sent + Refusing.Sent);
  const QRegularExpression Rtt("^\\d+,\\d$");
  const QString RefusingAddress = Refusing.AddressText();
  for (const QString& Line : Lines) {
    const QStringList F = SplitCsvLine(Line, ';');
    ASSERT_EQ(F.size(), 7) << Line.toStdString();
    EXPECT_EQ(F[3], "127.0.0.1") << Line.toStdString();
    if (F[2] == RefusingAddress) {
      EXPECT_EQ(F[4], "keine Antwort");
      EXPECT_EQ(F[5], "");
      EXPECT_EQ(F[6], QStringLiteral("Port %1 geschlossen").arg(ClosedPort));
    } else {
      EXPECT_EQ(F[4], "OK") << Line.toStdString();
      EXPECT_TRUE(Rtt.match(F[5]).hasMatch()) << Line.toStdString();
      EXPECT_EQ(F[6], "");
    }
  }
}

}  // namespace
