// The real agent as an ordinary user to whom the system refuses ICMP (no
// CAP_NET_RAW, outside the ping-socket group range of a network namespace
// of the test's own): /metrics says why the ICMP targets have no figures,
// and once ICMP is allowed the monitoring resumes by itself.
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "AgentProcess.h"
#include "NetNs.h"
#include "QtPrinters.h"

namespace {

const QByteArray V4 = "zentrovia_icmp_available{family=\"ipv4\"}";
const QByteArray V6 = "zentrovia_icmp_available{family=\"ipv6\"}";
const QByteArray LoopUp =
    "zentrovia_target_up{name=\"Schleife\",address=\"127.0.0.1\","
    "check=\"icmp\"}";

// The value of one series in a scrape, empty when it is not there.
QByteArray ValueOf(const QByteArray& Scrape, const QByteArray& Series) {
  for (const QByteArray& Line : Scrape.split('\n'))
    if (Line.startsWith(Series + ' ')) return Line.mid(Series.size() + 1);
  return {};
}

TEST(AgentIcmpRefused, SaysWhyAndResumesByItselfOnceIcmpIsAllowed) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  const QString Ini = Dir.filePath("agent/Zentrovia.ini");
  ASSERT_TRUE(
      WriteText(Ini, AgentIni(Dir.filePath("logs"),
                              {"Adresse=127.0.0.1\r\nBezeichnung=Schleife"})));
  // The ordinary user writes the lock, the logs and the state beside it.
  for (const QString& Folder : {Dir.path(), Dir.filePath("agent")})
    ASSERT_EQ(chmod(QFile::encodeName(Folder).constData(), 0777), 0);

  NetNs::TOptions Closed;
  Closed.OpenPingSockets = false;
  IN_NETNS(Closed, [&] {
    TAgentProcess Agent(Dir.path());
    const uid_t Nobody = 65534;
    Agent.RunAsUser(Nobody, Nobody);
    ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini)))
        << Agent.Stderr().toStdString();

    QByteArray Scrape;
    EXPECT_TRUE(WaitFor(
        [&] {
          Scrape = Agent.Metrics().Body;
          return ValueOf(Scrape, V4) == "0" &&
                 Agent.Stderr().contains("ICMP nicht verfügbar: ");
        },
        10000))
        << Scrape.toStdString() << Agent.Stderr().toStdString();
    // The same answer for IPv6, unless the system has none.
    EXPECT_TRUE(ValueOf(Scrape, V6).isEmpty() || ValueOf(Scrape, V6) == "0");
    EXPECT_TRUE(ValueOf(Scrape, LoopUp).isEmpty()) << "no verdict without ICMP";
    EXPECT_TRUE(Agent.Stderr().contains("von selbst wieder ein"))
        << Agent.Stderr().toStdString();

    ASSERT_TRUE(NetNs::AllowPingSockets(true));
    EXPECT_TRUE(WaitFor(
        [&] {
          Scrape = Agent.Metrics().Body;
          return ValueOf(Scrape, V4) == "1" && ValueOf(Scrape, LoopUp) == "1";
        },
        10000))
        << "monitoring did not resume by itself\n"
        << Scrape.toStdString();
    EXPECT_TRUE(ValueOf(Scrape, V6).isEmpty() || ValueOf(Scrape, V6) == "1");

    Agent.Signal(SIGTERM);
    EXPECT_EQ(Agent.Finish(), 0);
  });
}

}  // namespace
