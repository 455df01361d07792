// "cmake --install" puts the agent, its systemd unit, the Prometheus
// examples, the manual pages, the bash completion and the example INI file
// in place; systemd accepts the unit and the agent the example INI file.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AgentProcess.h"
#include "NetNs.h"
#include "QtPrinters.h"

namespace {

QString RunMerged(const QString& Program, const QStringList& Args, int& Exit) {
  QProcess P;
  P.setProcessChannelMode(QProcess::MergedChannels);
  P.start(Program, Args);
  P.waitForFinished(120000);
  Exit = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
  return QString::fromUtf8(P.readAll());
}

// Installs the build into a fresh prefix; false with cmake's output.
bool Install(const QTemporaryDir& Prefix, QString& Out) {
  int Exit = -1;
  Out = RunMerged(QStringLiteral(ZENTROVIA_CMAKE),
                  {"--install", ZENTROVIA_BUILD_DIR, "--prefix", Prefix.path()},
                  Exit);
  return Exit == 0;
}

TEST(AgentInstall, TheUnitAndTheExamplesAreInstalledAndTheUnitIsValid) {
  QTemporaryDir Prefix;
  QString Out;
  ASSERT_TRUE(Install(Prefix, Out)) << Out.toStdString();
  int Exit = -1;

  const QString Unit =
      Prefix.filePath("lib/systemd/system/kp-zentrovia-agent.service");
  for (const QString& File :
       {Prefix.filePath("bin/kp-zentrovia-agent"), Unit,
        Prefix.filePath("share/doc/kp-zentrovia-agent/prometheus/"
                        "prometheus.yml"),
        Prefix.filePath("share/doc/kp-zentrovia-agent/prometheus/"
                        "zentrovia-alerts.yml"),
        Prefix.filePath("share/doc/kp-zentrovia-agent/prometheus/"
                        "zentrovia-alerts.test.yml"),
        Prefix.filePath("share/doc/kp-zentrovia-agent/grafana/"
                        "kp-zentrovia-dashboard.json"),
        Prefix.filePath("share/doc/kp-zentrovia-agent/examples/Zentrovia.ini"),
        Prefix.filePath("share/man/man1/kp-zentrovia.1"),
        Prefix.filePath("share/man/man8/kp-zentrovia-agent.8"),
        Prefix.filePath("share/bash-completion/completions/kp-zentrovia"),
        Prefix.filePath(
            "share/bash-completion/completions/kp-zentrovia-agent")})
    EXPECT_TRUE(QFileInfo(File).isFile()) << File.toStdString();

  const QString Text = QString::fromUtf8(ReadBytes(Unit));
  for (const char* Line :
       {"Type=simple", "Restart=on-failure", "AmbientCapabilities=CAP_NET_RAW",
        "StateDirectory=kp-zentrovia", "LogsDirectory=kp-zentrovia",
        "Environment=XDG_CONFIG_HOME=%S/kp-zentrovia "
        "XDG_STATE_HOME=%L/kp-zentrovia",
        "ExecReload=/bin/kill -HUP $MAINPID"})
    EXPECT_TRUE(Text.contains(QString::fromUtf8(Line) + '\n')) << Line;
  EXPECT_TRUE(Text.contains(
      QRegularExpression("\nExecStart=/\\S*/bin/kp-zentrovia-agent --listen "
                         "127\\.0\\.0\\.1:9469\n")))
      << Text.toStdString();

  const QString Analyze = QStandardPaths::findExecutable("systemd-analyze");
  if (Analyze.isEmpty())
    GTEST_SKIP()
        << "systemd-analyze is not installed: the unit is not verified";
  // Verified with the program where this install put it.
  QString Local = Text;
  Local.replace(QRegularExpression("\nExecStart=\\S+"),
                "\nExecStart=" + Prefix.filePath("bin/kp-zentrovia-agent"));
  const QString Copy = Prefix.filePath("kp-zentrovia-agent.service");
  ASSERT_TRUE(WriteText(Copy, Local.toUtf8()));
  const QString Said = RunMerged(Analyze, {"verify", Copy}, Exit);
  EXPECT_EQ(Exit, 0) << Said.toStdString();
  EXPECT_TRUE(Said.trimmed().isEmpty()) << Said.toStdString();
}

// The installed example starts the agent on all its targets, with every
// setting taken, and stays as it was. Its documentation addresses are
// checked in a namespace that holds nothing but loopback, so no probe
// leaves the machine.
TEST(AgentInstall, TheInstalledExampleIniRunsTheAgentOnAllItsTargets) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Prefix, Config;
  QString Out;
  ASSERT_TRUE(Install(Prefix, Out)) << Out.toStdString();
  const QByteArray Example = ReadBytes(
      Prefix.filePath("share/doc/kp-zentrovia-agent/examples/Zentrovia.ini"));
  ASSERT_FALSE(Example.isEmpty());
  const QString Ini = Config.filePath("Zentrovia.ini");
  ASSERT_TRUE(WriteText(Ini, Example));

  IN_NETNS(NetNs::TOptions{}, [&] {
    TAgentProcess Agent(Config.path());
    ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini)))
        << Agent.Stderr().toStdString();
    QString Page;
    const QStringList Names{"Dieser Rechner", "Router Büro", "Webserver",
                            "DNS-Server (IPv6)", "Drucker"};
    // Until every active target has had its first check.
    const bool AllChecked = WaitFor(
        [&] {
          Page = QString::fromUtf8(Agent.Metrics().Body);
          return Page.count(QStringLiteral("\nzentrovia_probe_success{")) == 4;
        },
        15000);
    EXPECT_TRUE(AllChecked) << Page.toStdString();
    EXPECT_TRUE(Page.contains(QStringLiteral("\nzentrovia_targets 5\n")));
    for (const QString& Name : Names)
      EXPECT_TRUE(Page.contains(QStringLiteral("name=\"%1\"").arg(Name)))
          << Name.toStdString();
    EXPECT_TRUE(Page.contains(
        QRegularExpression("zentrovia_target_state\\{name=\"Drucker\"[^}]*"
                           "state=\"paused\"\\} 1\n")))
        << Page.toStdString();
    EXPECT_TRUE(Page.contains(QStringLiteral("check=\"tcp:443\"")));
    EXPECT_TRUE(Page.contains(QStringLiteral("address=\"2001:db8::53\"")));
    // The default buckets: the example leaves the key commented out.
    EXPECT_TRUE(Page.contains(QStringLiteral("le=\"26.2144\"")))
        << Page.toStdString();
    Agent.Signal(SIGTERM);
    EXPECT_EQ(Agent.Finish(), 0) << Agent.Stderr().toStdString();
    EXPECT_FALSE(Agent.Stderr().contains(QStringLiteral("nicht übernommen")))
        << Agent.Stderr().toStdString();
  });
  EXPECT_EQ(ReadBytes(Ini), Example);
}

}  // namespace
