// The agent at scale, with the real Prometheus: four shards of one list
// make one complete set, native histograms and gzip bodies are read,
// the compact set keeps its budget, 50 000 targets are loaded, probed and
// scraped, and a list beyond [Agent] HoechstZiele is refused. Each test in
// a network namespace of its own (root), where every 127.x address answers.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "AgentProcess.h"
#include "NetNs.h"
#include "PrometheusProcess.h"
#include "QtPrinters.h"

namespace {

// Goes into the INI text as its extra section. The tests that hold each target to 8 series all run
// with this setting.
const QByteArray Compact = "[Agent]\r\nReihen=kompakt\r\n";

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would end only the helper and the test would run on. The do/while makes it a single statement.
#define SKIP_UNLESS_PROMETHEUS()                                     \
  do {                                                               \
    SKIP_UNLESS_ROOT();                                              \
    if (TPrometheusProcess::Program().isEmpty())                     \
      GTEST_SKIP() << "prometheus is not installed (Debian package " \
                      "prometheus)";                                 \
  } while (0)

// Series per target in a text scrape: name label to the number of lines.
std::map<std::string, int> SeriesPerTarget(const std::string& Scrape) {
  // Takes the first name label on a line. Being static, the pattern is compiled once and not for
  // each scrape.
  static const QRegularExpression Name(QStringLiteral("name=\"([^\"]*)\""));
  std::map<std::string, int> Count;
  for (const QString& Line :
       QString::fromStdString(Scrape).split('\n', Qt::SkipEmptyParts)) {
    if (Line.startsWith('#')) continue;
    const auto M = Name.match(Line);
    // Lines without a name label, such as totals of the whole agent, are left out, so the size of
    // the map is the number of distinct target names in the scrape.
    if (M.hasMatch()) ++Count[M.captured(1).toStdString()];
  }
  return Count;
}

TEST(AgentScale, FourShardsOfOneListAreOneCompleteSetInPrometheus) {
  SKIP_UNLESS_PROMETHEUS();
  // The body is a lambda, so a failed ASSERT inside returns from the lambda and not from the test
  // body around it.
  IN_NETNS(NetNs::TOptions(), [&] {
    QTemporaryDir Dir;
    const QString Ini = Dir.filePath("agent/Zentrovia.ini");
    constexpr int Targets = 8000;
    ASSERT_TRUE(WriteText(Ini, AgentIni(Dir.filePath("logs"),
                                        LoopbackTargets(Targets), Compact)));
    // Held by pointer, so the vector can grow without moving a TAgentProcess whose process is
    // already running.
    std::vector<std::unique_ptr<TAgentProcess>> Agents;
    QList<quint16> Ports;
    for (int K = 1; K <= 4; ++K) {
      // The lock is per INI file: each shard gets a copy of the same list.
      const QString Copy =
          Dir.filePath(QStringLiteral("shard%1/Zentrovia.ini").arg(K));
      // Copied byte for byte: the shards only add up to one complete set if all four divide the
      // same 8000 targets.
      ASSERT_TRUE(WriteText(Copy, ReadBytes(Ini)));
      Agents.push_back(std::make_unique<TAgentProcess>(
          Dir.filePath(QStringLiteral("shard%1").arg(K))));
      ASSERT_TRUE(Agents.back()->Start(
          TAgentProcess::Args(Copy) +
          QStringList{"--shard", QStringLiteral("%1/4").arg(K)}))
          << Agents.back()->Stderr().toStdString();
      // Read only after Start has succeeded; the scrape configuration below needs the ports of all
      // four agents.
      Ports.append(Agents.back()->Port());
    }
    TPrometheusProcess Prometheus;
    // The rules are the example file itself and not a copy kept in the test, so a mistake in the
    // example shows up here. It must be written before Prometheus starts, as the configuration
    // names it.
    ASSERT_TRUE(WriteText(Dir.filePath("rules.yml"),
                          ReadBytes(QStringLiteral(ZENTROVIA_AGENT_EXAMPLES) +
                                    "/zentrovia-shards.yml")));
    ASSERT_TRUE(Prometheus.Start(
        Dir.path(),
        ScrapeConfig(
            Ports, 2,
            "rule_files: ['" + Dir.filePath("rules.yml").toUtf8() + "']\n")))
        << Prometheus.Log();

    const QString Sent = "zentrovia_probes_sent_total";
    // Each target has one series of this counter, so counting series counts targets. The four
    // parts must add up to exactly 8000, which cannot happen before Prometheus has scraped every
    // shard.
    EXPECT_TRUE(WaitFor(
        [&] { return Prometheus.Scalar("count(" + Sent + ")") == Targets; },
        60000))
        << Prometheus.Scalar("count(" + Sent + ")") << Prometheus.Log();
    // No target twice: as many distinct (address, check) as series.
    EXPECT_EQ(
        Prometheus.Scalar("count(count by (address, check) (" + Sent + "))"),
        Targets);
    // Every shard has its part, and each series names its shard.
    const QJsonArray Shards =
        Prometheus.Query("count by (shard) (" + Sent + ")");
    // Checked before the loop, which would pass without testing anything if the result were empty.
    ASSERT_EQ(Shards.size(), 4);
    for (const QJsonValue S : Shards) {
      // Prometheus returns a sample as a pair of time stamp and value, the value as a string;
      // hence index 1 and the detour through text.
      const double Part =
          S.toObject()["value"].toArray()[1].toString().toDouble();
      // An even share is 8000 / 4 = 2000 and the tolerance 8000 / 40 = 200, so a shard may hold
      // from 1800 to 2200 targets.
      EXPECT_NEAR(Part, Targets / 4, Targets / 40) << "roughly even";
    }
    // The recording rules add the shards up per site (the availability
    // once two scrapes give a rate; a scrape slowed by a loaded machine
    // may miss its timeout once).
    EXPECT_TRUE(WaitFor(
        [&] {
          // All four conditions must hold in the same round. They are asked in this order, and a
          // later query is sent only when the earlier ones already fit.
          return Prometheus.Scalar("site:zentrovia_shards_up:sum") == 4 &&
                 Prometheus.Scalar("site:zentrovia_targets:sum") == Targets &&
                 Prometheus.Scalar("site:zentrovia_target_up:ratio") == 1 &&
                 Prometheus.Scalar("site:zentrovia_availability:ratio1h") >=
                     0.99;
        },
        60000))
        << Prometheus.Scalar("site:zentrovia_shards_up:sum") << " "
        << Prometheus.Scalar("site:zentrovia_targets:sum") << " "
        << Prometheus.Scalar("site:zentrovia_target_up:ratio") << " "
        << Prometheus.Scalar("site:zentrovia_availability:ratio1h");
    for (const auto& A : Agents) {
      // The agents are stopped one after the other, and each must end with code 0 before the next
      // gets its signal.
      A->Signal(SIGTERM);
      EXPECT_EQ(A->Finish(), 0);
    }
  });
}

TEST(AgentScale, PrometheusReadsNativeHistogramsAndGzipBodies) {
  SKIP_UNLESS_PROMETHEUS();
  IN_NETNS(NetNs::TOptions(), [&] {
    QTemporaryDir Dir;
    const QString Ini = Dir.filePath("agent/Zentrovia.ini");
    // The 20 comes back below as the expected number of names in the scrape and of quantiles in
    // Prometheus; change them together.
    ASSERT_TRUE(WriteText(
        Ini, AgentIni(Dir.filePath("logs"), LoopbackTargets(20), Compact)));
    TAgentProcess Agent(Dir.path());
    ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini)))
        << Agent.Stderr().toStdString();

    // What Prometheus asks for, answered in kind.
    const THttpReply Packed = HttpGet(
        Agent.Port(), "/metrics", "GET",
        "Accept: application/vnd.google.protobuf;proto=io.prometheus.client."
        "MetricFamily;encoding=delimited;q=0.7,text/"
        "plain;version=0.0.4;q=0.3\r\n"
        "Accept-Encoding: gzip\r\n");
    // Protobuf is asked for with q=0.7 and text with q=0.3, so the agent has to choose protobuf,
    // and gzip is applied on top of that choice.
    ASSERT_EQ(Packed.Status, 200);
    EXPECT_TRUE(Packed.Head.contains("Content-Encoding: gzip"))
        << Packed.Head.toStdString();
    // The body depends on both request headers. Without Vary a cache in between could hand the
    // protobuf or packed form to a client that asked for neither.
    EXPECT_TRUE(Packed.Head.contains("Vary: Accept, Accept-Encoding"))
        << Packed.Head.toStdString();
    EXPECT_TRUE(Packed.Head.contains("application/vnd.google.protobuf"));
    EXPECT_NE(Gunzip(Packed.Body), "(kaputt)");
    // Sent without an Accept header, so the same metrics come back in the text format, which can
    // be searched line by line.
    const THttpReply Text =
        HttpGet(Agent.Port(), "/metrics", "GET", "Accept-Encoding: gzip\r\n");
    const std::string Unpacked = Gunzip(Text.Body);
    // In the text format the response time is a summary; the native histogram further down reaches
    // Prometheus through protobuf only.
    EXPECT_NE(
        Unpacked.find("# TYPE zentrovia_response_duration_seconds summary"),
        std::string::npos);
    // The compact budget: at most 8 series per target.
    const auto PerTarget = SeriesPerTarget(Unpacked);
    // Exactly 20 names: no target is missing, and the loop below cannot pass on an empty map.
    ASSERT_EQ(PerTarget.size(), 20u);
    for (const auto& [Name, Count] : PerTarget) EXPECT_LE(Count, 8) << Name;

    TPrometheusProcess Prometheus;
    // Prometheus 2 takes in native histograms only with this feature switched on, and it then asks
    // for the protobuf format by itself.
    ASSERT_TRUE(Prometheus.Start(Dir.path(), ScrapeConfig({Agent.Port()}),
                                 {"--enable-feature=native-histograms"}))
        << Prometheus.Log();
    // Declared outside the lambda so that the message after a timeout can show the last answer.
    QJsonArray Quantiles;
    EXPECT_TRUE(WaitFor(
        [&] {
          // A native histogram is passed to histogram_quantile as it is, without _bucket series or
          // an le label. The rate needs two scrapes within the minute, so the first rounds come
          // back empty.
          Quantiles = Prometheus.Query(
              "histogram_quantile(0.9, "
              "rate(zentrovia_response_duration_seconds[1m]))");
          // The size is tested first, so element 0 is read only when it exists. A histogram
          // without new observations gives NaN, which is not greater than 0, and the wait goes on.
          return Quantiles.size() == 20 && Quantiles[0]
                                                   .toObject()["value"]
                                                   .toArray()[1]
                                                   .toString()
                                                   .toDouble() > 0;
        },
        60000))
        << QJsonDocument(Quantiles).toJson().toStdString() << Prometheus.Log();
    for (const QJsonValue Q : Quantiles)
      EXPECT_LT(Q.toObject()["value"].toArray()[1].toString().toDouble(), 0.5)
          << "loopback answers fast";
    // Stored as a native histogram: the query of the series gives one.
    const QJsonArray Raw =
        Prometheus.Query("zentrovia_response_duration_seconds");
    ASSERT_FALSE(Raw.isEmpty());
    // For a native histogram the query API puts the sample under "histogram", where a plain number
    // would stand under "value".
    EXPECT_TRUE(Raw[0].toObject().contains("histogram"))
        << QJsonDocument(Raw).toJson().toStdString();
    // "up" means that the last scrape was fetched and parsed without error, so this also covers
    // the protobuf body as a whole.
    for (const QJsonValue T : Prometheus.ActiveTargets())
      EXPECT_EQ(T.toObject()["health"].toString(), "up")
          << T.toObject()["lastError"].toString().toStdString();
    Agent.Signal(SIGTERM);
    EXPECT_EQ(Agent.Finish(), 0);
  });
}

TEST(AgentScale, FiftyThousandTargetsAreLoadedProbedAndScraped) {
  // Prometheus is not needed here: the test fetches and reads the scrapes itself.
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions(), [&] {
    QTemporaryDir Dir;
    const QString Ini = Dir.filePath("agent/Zentrovia.ini");
    constexpr int Targets = 50000;
    ASSERT_TRUE(WriteText(Ini, AgentIni(Dir.filePath("logs"),
                                        LoopbackTargets(Targets), Compact)));
    TAgentProcess Agent(Dir.path());
    ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini)))
        << Agent.Stderr().toStdString();
    // Every target checked: each has sent at least twice.
    std::map<std::string, int> PerTarget;
    int Checked = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
          const THttpReply R = HttpGet(Agent.Port(), "/metrics", "GET",
                                       "Accept-Encoding: gzip\r\n", 30000);
          const std::string Scrape = Gunzip(R.Body);
          // Starts again with each scrape. Otherwise the counts of several rounds would add up and
          // could reach 50 000 with targets still unchecked.
          Checked = 0;
          // With the multiline option ^ and $ match at every line, so one pass over the whole
          // scrape finds all counters. Labels are taken to end at the first closing brace.
          static const QRegularExpression Sent(
              QStringLiteral(
                  "^zentrovia_probes_sent_total\\{[^}]*\\} ([0-9]+)$"),
              QRegularExpression::MultilineOption);
          auto It = Sent.globalMatch(QString::fromStdString(Scrape));
          while (It.hasNext())
            if (It.next().captured(1).toInt() >= 2) ++Checked;
          // Filled from the very scrape that met the condition, and only then, which spares the
          // earlier rounds a second pass over a large text.
          if (Checked == Targets) PerTarget = SeriesPerTarget(Scrape);
          return Checked == Targets;
        },
        60000))
        << Checked << " of " << Targets << " checked\n"
        << Agent.Stderr().toStdString();
    // After a timeout the map is still empty and the test ends here. Otherwise it also proves that
    // all 50 000 names are distinct.
    ASSERT_EQ(PerTarget.size(), size_t(Targets));
    // ASSERT and not EXPECT: if the compact set grew, EXPECT could print a failure for each of the
    // 50 000 targets.
    for (const auto& [Name, Count] : PerTarget) ASSERT_LE(Count, 8) << Name;
    Agent.Signal(SIGTERM);
    EXPECT_EQ(Agent.Finish(30000), 0);
  });
}

TEST(AgentScale, AListBeyondTheLimitIsRefusedNamingTheSetting) {
  QTemporaryDir Dir;
  const QString Ini = Dir.filePath("agent/Zentrovia.ini");
  ASSERT_TRUE(WriteText(Ini, AgentIni(Dir.filePath("logs"), LoopbackTargets(3),
                                      "[Agent]\r\nHoechstZiele=2\r\n")));
  TAgentProcess Refused(Dir.path());
  ASSERT_TRUE(Refused.Start(TAgentProcess::Args(Ini), false));
  // No signal is sent: the agent has to end by itself with code 1, as 3 targets exceed the limit
  // of 2.
  EXPECT_EQ(Refused.Finish(), 1);
  EXPECT_TRUE(Refused.Stderr().contains("[Agent] HoechstZiele=2"))
      << Refused.Stderr().toStdString();

  // Within the limit it runs; a reload beyond it keeps the list in use.
  ASSERT_TRUE(WriteText(Ini, AgentIni(Dir.filePath("logs"), LoopbackTargets(3),
                                      "[Agent]\r\nHoechstZiele=3\r\n")));
  // Uses the same INI file as the refused agent, which is possible because Finish has already seen
  // that one end.
  TAgentProcess Agent(Dir.path());
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini)))
      << Agent.Stderr().toStdString();
  // The limit stays at 3 while the list grows to 4. The file must be complete before SIGHUP, which
  // makes the agent read it again.
  ASSERT_TRUE(WriteText(Ini, AgentIni(Dir.filePath("logs"), LoopbackTargets(4),
                                      "[Agent]\r\nHoechstZiele=3\r\n")));
  Agent.Signal(SIGHUP);
  // The reload runs in the agent's own time. Without this wait the target count below would read 3
  // simply because nothing had happened yet.
  EXPECT_TRUE(WaitFor(
      [&] {
        return Agent.Stderr().contains("nicht neu gelesen: 4 Ziele sind mehr");
      },
      10000))
      << Agent.Stderr().toStdString();
  // Still the 3 targets of the old list, neither the 4 of the new one nor a list cut down to the
  // limit.
  EXPECT_EQ(SampleValue(Agent.Metrics().Body, "zentrovia_targets"), "3");
  EXPECT_EQ(SampleValue(Agent.Metrics().Body,
                        "zentrovia_config_reload_failures_total"),
            "1");
  Agent.Signal(SIGTERM);
  EXPECT_EQ(Agent.Finish(), 0);
}

}  // namespace
