// "cmake --install" puts the agent, its systemd unit, the Prometheus
// examples, the manual pages, the bash completion and the example INI file
// in place; systemd accepts the unit as installed and the agent the example
// INI file.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AgentProcess.h"
#include "NetNs.h"
#include "QtPrinters.h"

namespace {

// DestDir: DESTDIR for the run, none when empty.
QString RunMerged(const QString& Program, const QStringList& Args, int& Exit,
                  const QString& DestDir = {}) {
  QProcess P;
  P.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.remove(QStringLiteral("DESTDIR"));
  if (!DestDir.isEmpty()) Env.insert(QStringLiteral("DESTDIR"), DestDir);
  P.setProcessEnvironment(Env);
  P.start(Program, Args);
  P.waitForFinished(120000);
  Exit = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
  return QString::fromUtf8(P.readAll());
}

// Installs the build into Prefix (below DestDir when it is given); false
// with cmake's output.
bool Install(const QString& Prefix, QString& Out, const QString& DestDir = {}) {
  int Exit = -1;
  Out = RunMerged(QStringLiteral(ZENTROVIA_CMAKE),
                  {"--install", ZENTROVIA_BUILD_DIR, "--prefix", Prefix}, Exit,
                  DestDir);
  return Exit == 0;
}

// Installed with a prefix (and once more below DESTDIR, as a package
// build does): the unit names the program where that prefix puts it.
TEST(AgentInstall, TheUnitAndTheExamplesAreInstalledAndTheUnitIsValid) {
  for (const bool Staged : {false, true}) {
    SCOPED_TRACE(Staged ? "below DESTDIR" : "prefix only");
    QTemporaryDir Dir;
    const QString Prefix = Dir.filePath("opt/zentrovia");
    const QString Root = Staged ? Dir.filePath("stage") : QString();
    QString Out;
    ASSERT_TRUE(Install(Prefix, Out, Root)) << Out.toStdString();
    int Exit = -1;

    const QString Installed = Root + Prefix;
    const QString Unit =
        Installed + "/lib/systemd/system/kp-zentrovia-agent.service";
    for (const QString& File :
         {Installed + "/bin/kp-zentrovia-agent", Unit,
          Installed + "/share/doc/kp-zentrovia-agent/prometheus/prometheus.yml",
          Installed +
              "/share/doc/kp-zentrovia-agent/prometheus/zentrovia-alerts.yml",
          Installed + "/share/doc/kp-zentrovia-agent/prometheus/"
                      "zentrovia-alerts.test.yml",
          Installed + "/share/doc/kp-zentrovia-agent/examples/Zentrovia.ini",
          Installed + "/share/man/man1/kp-zentrovia.1",
          Installed + "/share/man/man8/kp-zentrovia-agent.8",
          Installed + "/share/bash-completion/completions/kp-zentrovia",
          Installed + "/share/bash-completion/completions/kp-zentrovia-agent"})
      EXPECT_TRUE(QFileInfo(File).isFile()) << File.toStdString();

    const QString Text = QString::fromUtf8(ReadBytes(Unit));
    for (const QString& Line :
         {QStringLiteral("Type=notify"), QStringLiteral("WatchdogSec=30s"),
          QStringLiteral("MemoryMax=1G"), QStringLiteral("Restart=on-failure"),
          QStringLiteral("AmbientCapabilities=CAP_NET_RAW"),
          QStringLiteral("StateDirectory=kp-zentrovia"),
          QStringLiteral("LogsDirectory=kp-zentrovia"),
          QStringLiteral("Environment=XDG_CONFIG_HOME=%S/kp-zentrovia "
                         "XDG_STATE_HOME=%L/kp-zentrovia"),
          QStringLiteral("ExecReload=/bin/kill -HUP $MAINPID"),
          "ExecStart=" + Prefix +
              "/bin/kp-zentrovia-agent --listen 127.0.0.1:9469",
          "Documentation=file:" + Prefix + "/share/doc/kp-zentrovia-agent"})
      EXPECT_TRUE(Text.contains('\n' + Line + '\n'))
          << Line.toStdString() << "\n"
          << Text.toStdString();

    const QString Analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (Analyze.isEmpty() || Staged) continue;
    // As installed: systemd finds the program the unit names.
    const QString Said = RunMerged(Analyze, {"verify", Unit}, Exit);
    EXPECT_EQ(Exit, 0) << Said.toStdString();
    EXPECT_TRUE(Said.trimmed().isEmpty()) << Said.toStdString();
  }
}

// The installed example starts the agent on all its targets, with every
// setting taken, and stays as it was. Its documentation addresses are
// checked in a namespace that holds nothing but loopback, so no probe
// leaves the machine.
TEST(AgentInstall, TheInstalledExampleIniRunsTheAgentOnAllItsTargets) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Prefix, Config;
  QString Out;
  ASSERT_TRUE(Install(Prefix.path(), Out)) << Out.toStdString();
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
