// A real Prometheus scrapes the real agent, and promtool checks what the
// agent says and the example files shipped with it. Skipped with the
// reason when a tool is missing.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrl>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "AgentProcess.h"
#include "QtPrinters.h"

namespace {

// Searches the PATH; an empty result means the tool is not there, and the tests then skip.
QString Tool(const char* Name) {
  return QStandardPaths::findExecutable(QString::fromUtf8(Name));
}

// A loopback TCP port that accepts and closes every connection, on a
// thread of its own (the test has no event loop).
class TOpenPort {
 public:
  // The address is zeroed, so the port asked for is 0 and the system picks one; getsockname()
  // tells which. The socket listens before the constructor returns, so Port() can be used at once.
  // The thread starts last because it uses the socket.
  TOpenPort() {
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof A;
    bind(FSocket, reinterpret_cast<sockaddr*>(&A), sizeof A);
    listen(FSocket, 64);
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&A), &Length);
    FPort = ntohs(A.sin_port);
    FThread = std::thread([this] {
      while (!FStop) {
        pollfd P{FSocket, POLLIN, 0};
        // The timeout of 100 ms is what lets the loop look at FStop again; a blocking accept()
        // would keep the destructor waiting until somebody connects.
        if (poll(&P, 1, 100) > 0) {
          const int Client = accept(FSocket, nullptr, nullptr);
          if (Client >= 0) close(Client);
        }
      }
    });
  }
  // The order matters: the thread still polls the socket until it is joined, and a descriptor
  // closed earlier could be given out again for something else meanwhile.
  ~TOpenPort() {
    FStop = true;
    FThread.join();
    close(FSocket);
  }
  quint16 Port() const { return FPort; }

 private:
  int FSocket = -1;
  quint16 FPort = 0;
  // Written by the destructor and read by the thread, hence atomic.
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Whether this process may send ICMP echoes at all (raw socket as root, or
// a ping socket where net.ipv4.ping_group_range allows it).
bool IcmpPossible() {
  // One kind that can be opened is enough. The sockets are closed again at once; nothing is sent.
  for (const int Type : {SOCK_DGRAM, SOCK_RAW}) {
    const int S = socket(AF_INET, Type, IPPROTO_ICMP);
    if (S >= 0) {
      close(S);
      return true;
    }
  }
  return false;
}

// Serves for a target that must refuse connections as well as for the port Prometheus is told to
// listen on. The port is free again on return, as Probe closes with the function.
quint16 FreePort() {
  QTcpServer Probe;
  Probe.listen(QHostAddress::LocalHost, 0);
  return Probe.serverPort();
}

// Exit stays at -1 when the program could not be started and is -1 too after a crash, so a check
// for 0 fails in both cases.
struct TProcessResult {
  int Exit = -1;
  QString Output;
};

TProcessResult RunTool(const QString& Program, const QStringList& Args,
                       const QString& Folder = {},
                       const QByteArray& Input = {}) {
  QProcess P;
  P.setProcessChannelMode(QProcess::MergedChannels);
  if (!Folder.isEmpty()) P.setWorkingDirectory(Folder);
  P.start(Program, Args);
  if (!P.waitForStarted(10000)) return {};
  P.write(Input);
  // Tells the tool that its input is complete; promtool reads the metrics from stdin up to the end
  // and would otherwise wait.
  P.closeWriteChannel();
  P.waitForFinished(120000);
  return {P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1,
          QString::fromUtf8(P.readAll())};
}

// The samples of one query: label set (as "name|check") to value.
QMap<QString, double> Query(quint16 Port, const QString& Expression) {
  // A target with a TCP check on port 443 named Zu gets the key "Zu|tcp:443". Series that differ
  // only in other labels share a key, and the last one wins. An answer that is not the expected
  // JSON gives an empty map, so callers can simply poll until their key appears.
  QMap<QString, double> Values;
  const THttpReply R = HttpGet(
      Port, "/api/v1/query?query=" + QUrl::toPercentEncoding(Expression));
  const QJsonObject Root = QJsonDocument::fromJson(R.Body).object();
  for (const QJsonValue V : Root["data"].toObject()["result"].toArray()) {
    const QJsonObject Metric = V.toObject()["metric"].toObject();
    // Prometheus gives a sample as a pair of time and value, with the value as a string; hence
    // index 1 and the conversion from text.
    Values.insert(Metric["name"].toString() + '|' + Metric["check"].toString(),
                  V.toObject()["value"].toArray()[1].toString().toDouble());
  }
  return Values;
}

// The figures take the whole way: the agent probes three loopback targets, Prometheus scrapes the
// agent, and the test asks Prometheus through its HTTP API. The target without a TcpPort is
// checked by ICMP, so the test makes sense only where ICMP is permitted.
TEST(AgentPrometheus, ARealPrometheusSeesTheTargetsUpAndTheClosedPortDown) {
  const QString Prometheus = Tool("prometheus");
  if (Prometheus.isEmpty())
    GTEST_SKIP() << "prometheus is not installed (Debian package prometheus)";
  if (!IcmpPossible())
    GTEST_SKIP() << "ICMP not permitted here (neither raw nor ping sockets)";

  QTemporaryDir Dir;
  // Declared before the agent, so the port stays open for as long as the agent object exists.
  const TOpenPort Open;
  const quint16 Closed = FreePort();
  const QString Ini = Dir.filePath("agent/Zentrovia.ini");
  ASSERT_TRUE(WriteText(
      Ini, AgentIni(Dir.filePath("logs"),
                    {"Adresse=127.0.0.1\r\nBezeichnung=Schleife",
                     QStringLiteral("Adresse=127.0.0.1\r\nTcpPort=%1\r\n"
                                    "Bezeichnung=Offen")
                         .arg(Open.Port()),
                     QStringLiteral("Adresse=127.0.0.1\r\nTcpPort=%1\r\n"
                                    "Bezeichnung=Zu")
                         .arg(Closed)})));
  TAgentProcess Agent(Dir.path());
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini)))
      << Agent.Stderr().toStdString();

  const quint16 WebPort = FreePort();
  ASSERT_TRUE(WriteText(Dir.filePath("prometheus.yml"),
                        QStringLiteral("global:\n"
                                       "  scrape_interval: 1s\n"
                                       "  evaluation_interval: 1s\n"
                                       "scrape_configs:\n"
                                       "  - job_name: zentrovia\n"
                                       "    scrape_timeout: 1s\n"
                                       "    static_configs:\n"
                                       "      - targets: ['127.0.0.1:%1']\n")
                            .arg(Agent.Port())
                            .toUtf8()));
  QProcess Server;
  Server.setStandardOutputFile(Dir.filePath("prometheus.log"));
  Server.setStandardErrorFile(Dir.filePath("prometheus.log"));
  Server.start(
      Prometheus,
      {"--config.file=" + Dir.filePath("prometheus.yml"),
       "--storage.tsdb.path=" + Dir.filePath("tsdb"),
       QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(WebPort),
       "--log.level=warn"});
  ASSERT_TRUE(Server.waitForStarted(10000));
  // Read anew at each call, so a failure message shows the log as it is at that moment.
  const auto ServerLog = [&] {
    return ReadBytes(Dir.filePath("prometheus.log")).toStdString();
  };
  ASSERT_TRUE(WaitFor(
      [&] { return HttpGet(WebPort, "/-/ready").Status == 200; }, 30000))
      << ServerLog();

  const QString OpenCheck = QStringLiteral("tcp:%1").arg(Open.Port());
  const QString ClosedCheck = QStringLiteral("tcp:%1").arg(Closed);
  QMap<QString, double> Up;
  QMap<QString, double> Outages;
  const bool Seen = WaitFor(
      [&] {
        // The default of -1 keeps a series that is missing apart from one that is 0; without it
        // the closed port would count as down before Prometheus had scraped anything. All four
        // conditions must hold in the same round.
        Up = Query(WebPort, "zentrovia_target_up");
        Outages = Query(WebPort, "zentrovia_outages_total");
        return Up.value("Schleife|icmp", -1) == 1 &&
               Up.value("Offen|" + OpenCheck, -1) == 1 &&
               Up.value("Zu|" + ClosedCheck, -1) == 0 &&
               Outages.value("Zu|" + ClosedCheck, 0) >= 1;
      },
      45000);
  EXPECT_TRUE(Seen) << "up: " << QStringList(Up.keys()).join(' ').toStdString()
                    << "\n"
                    << ServerLog() << Agent.Stderr().toStdString();
  // Again -1 as default: a missing series must not pass as a target without outages.
  EXPECT_EQ(Outages.value("Schleife|icmp", -1), 0);
  EXPECT_EQ(Outages.value("Offen|" + OpenCheck, -1), 0);

  // Prometheus took the scrape whole, in the format it asked for.
  const QJsonObject Targets =
      QJsonDocument::fromJson(HttpGet(WebPort, "/api/v1/targets").Body)
          .object();
  // The configuration names a single target, so the first entry is the agent.
  const QJsonObject Active =
      Targets["data"].toObject()["activeTargets"].toArray().first().toObject();
  EXPECT_EQ(Active["health"].toString(), "up");
  EXPECT_EQ(Active["lastError"].toString(), "");
  // Percentiles come from the histogram (a rate needs two scrapes of it).
  QMap<QString, double> Quantile;
  EXPECT_TRUE(WaitFor(
      [&] {
        Quantile = Query(WebPort,
                         "histogram_quantile(0.9, rate("
                         "zentrovia_response_duration_seconds_bucket[10s]))");
        // Until the window holds two scrapes the query yields nothing, and without new
        // observations it yields NaN. Neither is greater than 0, so the wait goes on.
        return Quantile.value("Schleife|icmp", 0) > 0;
      },
      20000))
      << QStringList(Quantile.keys()).join(' ').toStdString();
  EXPECT_LT(Quantile.value("Schleife|icmp"), 0.5) << "loopback answers fast";

  Server.terminate();
  Server.waitForFinished(10000);
  Agent.Signal(SIGTERM);
  EXPECT_EQ(Agent.Finish(), 0);
}

// The names hold characters that mean something in the INI file or in the metrics format: quotes,
// backslashes, equals signs, braces, a leading hash. Two targets also share name, address and
// check, which would give the same series twice if the agent did not tell them apart.
TEST(AgentPrometheus, PromtoolAcceptsAScrapeWithAwkwardNames) {
  const QString Promtool = Tool("promtool");
  if (Promtool.isEmpty())
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
  QTemporaryDir Dir;
  const QString Ini = Dir.filePath("agent/Zentrovia.ini");
  ASSERT_TRUE(WriteText(
      Ini, AgentIni(Dir.filePath("logs"),
                    {"Adresse=127.0.0.1\r\nBezeichnung=Halle \"2\" \\ Süd",
                     "Adresse=127.0.0.1\r\nTcpPort=1\r\nBezeichnung=a=b;c,{d}",
                     "Adresse=127.0.0.1\r\nBezeichnung=Zwilling",
                     "Adresse=127.0.0.1\r\nBezeichnung=Zwilling",
                     "Adresse=127.0.0.1\r\nBezeichnung=\\\\server\\share\\",
                     "Adresse=127.0.0.1\r\nBezeichnung=Ünïcødé ✓ 监控",
                     "Adresse=127.0.0.1\r\nBezeichnung=# HELP x",
                     "Adresse=127.0.0.1\r\nAktiv=0\r\nBezeichnung=Pause"})));
  TAgentProcess Agent(Dir.path());
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini)));
  // After a few results, so that every family has samples.
  ASSERT_TRUE(WaitFor(
      [&] {
        // Shows too that only the first equals sign separates key and value in the INI file: the
        // name arrives as a=b;c,{d}.
        return Agent.Metrics().Body.contains(
            "zentrovia_outages_total{name=\"a=b;c,{d}\",address=\"127.0.0.1\","
            "check=\"tcp:1\"} 1");
      },
      15000));
  const THttpReply Scrape = Agent.Metrics();
  // The page goes to promtool through stdin, byte for byte as the agent sent it.
  const TProcessResult Check =
      RunTool(Promtool, {"check", "metrics"}, {}, Scrape.Body);
  EXPECT_EQ(Check.Exit, 0) << Check.Output.toStdString();
  EXPECT_TRUE(Check.Output.trimmed().isEmpty())
      << "no lint remarks: " << Check.Output.toStdString();
  // Quote and backslash must each arrive with a backslash before them; the literal here doubles
  // that once more for C++.
  EXPECT_TRUE(Scrape.Body.contains("name=\"Halle \\\"2\\\" \\\\ Süd\""));
  EXPECT_TRUE(Scrape.Body.contains("name=\"Zwilling (2)\""));
  Agent.Signal(SIGTERM);
  EXPECT_EQ(Agent.Finish(), 0);
}

TEST(AgentPrometheus, TheExampleConfigAndAlertRulesPassPromtool) {
  const QString Promtool = Tool("promtool");
  if (Promtool.isEmpty())
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
  // The cases name the files without a path, so promtool has to run in this folder. It is fixed
  // when the test is built.
  const QString Folder = QStringLiteral(ZENTROVIA_AGENT_EXAMPLES);
  const struct {
    QStringList Args;
  } Cases[] = {
      {{"check", "config", "prometheus.yml"}},
      {{"check", "rules", "zentrovia-alerts.yml"}},
      {{"check", "rules", "zentrovia-shards.yml"}},
      {{"test", "rules", "zentrovia-alerts.test.yml"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.join(' ').toStdString());
    const TProcessResult R = RunTool(Promtool, C.Args, Folder);
    EXPECT_EQ(R.Exit, 0) << R.Output.toStdString();
    // Checked besides the exit code, so that a run which ends with 0 without reporting a result
    // does not pass.
    EXPECT_TRUE(R.Output.contains("SUCCESS")) << R.Output.toStdString();
  }
}

}  // namespace
