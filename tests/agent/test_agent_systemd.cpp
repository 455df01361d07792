// What the agent tells systemd: read on a notification socket of the
// test's own, as the service manager would.
#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "AgentProcess.h"
#include "QtPrinters.h"

namespace {

// Owns the descriptor for its lifetime. The socket is bound in the constructor, so it must be
// created before the agent starts, or the first message would find nobody.
class TNotifySocket {
 public:
  explicit TNotifySocket(const QString& Path) : FPath(Path) {
    // Datagrams keep each notification whole, so one recv is one message. SOCK_CLOEXEC keeps the
    // descriptor out of the agent that the test starts.
    FFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    const QByteArray P = Path.toLocal8Bit();
    std::memcpy(A.sun_path, P.constData(), size_t(P.size()));
    FBound = bind(FFd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
  }
  ~TNotifySocket() { close(FFd); }
  bool Bound() const { return FBound; }

  // The next message, empty when none came within TimeoutMs.
  QByteArray Next(int TimeoutMs) {
    pollfd P{FFd, POLLIN, 0};
    // A timeout (0) and an error (-1) both end as an empty message.
    if (poll(&P, 1, TimeoutMs) <= 0) return {};
    char Buf[4096];
    const ssize_t N = recv(FFd, Buf, sizeof Buf, 0);
    return N > 0 ? QByteArray(Buf, N) : QByteArray();
  }

 private:
  QString FPath;
  int FFd = -1;
  bool FBound = false;
};

QString SampleValue(const QByteArray& Scrape, const char* Series) {
  // The space after the name makes the match exact: a longer name with the same beginning, or one
  // with labels, does not fit.
  for (const QByteArray& Line : Scrape.split('\n'))
    if (Line.startsWith(QByteArray(Series) + ' '))
      return QString::fromUtf8(Line.mid(int(std::strlen(Series)) + 1));
  return {};
}

TEST(AgentSystemd, ReadyOnceItListensAndMonitorsThenTheWatchdogIsFed) {
  QTemporaryDir Dir;
  const QString Ini = Dir.path() + "/agent/Zentrovia.ini";
  ASSERT_TRUE(
      WriteText(Ini, AgentIni(Dir.path() + "/logs", {"Adresse=127.0.0.1"})));
  TNotifySocket Notify(Dir.path() + "/notify");
  ASSERT_TRUE(Notify.Bound());
  TAgentProcess Agent(Dir.path());
  Agent.SetEnv("NOTIFY_SOCKET", Dir.path() + "/notify");
  // In microseconds: 0.4 s, so a ping is due every 0.2 s.
  Agent.SetEnv("WATCHDOG_USEC", "400000");
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini), false));

  // Messages are read in the order they were sent, so this also proves that nothing precedes
  // READY=1.
  const QByteArray First = Notify.Next(15000);
  ASSERT_TRUE(First.startsWith("READY=1\n")) << First.toStdString();
  EXPECT_TRUE(First.contains("\nSTATUS=Messwerte unter http://127.0.0.1:"))
      << First.toStdString();
  // Ready means the port answers and the run has started.
  ASSERT_TRUE(
      WaitFor([&] { return Agent.Stderr().contains("Messwerte"); }, 5000));
  static const QRegularExpression Port(QStringLiteral(":(\\d+)/metrics"));
  const quint16 Listening =
      quint16(Port.match(Agent.Stderr()).captured(1).toUInt());
  const THttpReply Scrape = HttpGet(Listening, "/metrics");
  EXPECT_EQ(Scrape.Status, 200);
  EXPECT_EQ(SampleValue(Scrape.Body, "zentrovia_monitoring_running"), "1");

  // Half of WATCHDOG_USEC apart: several within a second.
  int Pings = 0;
  QElapsedTimer Clock;
  Clock.start();
  // At 0.2 s apart about five pings fall into 1.1 s. The bounds of 3 and 8 leave room for a slow
  // machine and for pings that queued up during the scrape.
  while (Clock.elapsed() < 1100)
    if (Notify.Next(300) == "WATCHDOG=1") ++Pings;
  EXPECT_GE(Pings, 3);
  EXPECT_LE(Pings, 8);

  Agent.Signal(SIGTERM);
  QByteArray Last;
  // Pings still in the queue come before the farewell, so they are read and dropped. The count
  // bounds the wait if STOPPING=1 never comes.
  for (int I = 0; I < 50 && Last != "STOPPING=1"; ++I) Last = Notify.Next(300);
  EXPECT_EQ(Last, "STOPPING=1");
  EXPECT_EQ(Agent.Finish(), 0);
}

}  // namespace
