// "cmake --install" puts the agent, its systemd unit and the Prometheus
// examples in place, and systemd accepts the unit as installed.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AgentProcess.h"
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

// Installed with a prefix (and once more below DESTDIR, as a package
// build does): the unit names the program where that prefix puts it.
TEST(AgentInstall, TheUnitAndTheExamplesAreInstalledAndTheUnitIsValid) {
  for (const bool Staged : {false, true}) {
    SCOPED_TRACE(Staged ? "below DESTDIR" : "prefix only");
    QTemporaryDir Dir;
    const QString Prefix = Dir.filePath("opt/zentrovia");
    const QString Root = Staged ? Dir.filePath("stage") : QString();
    int Exit = -1;
    const QString Out = RunMerged(
        QStringLiteral(ZENTROVIA_CMAKE),
        {"--install", ZENTROVIA_BUILD_DIR, "--prefix", Prefix}, Exit, Root);
    ASSERT_EQ(Exit, 0) << Out.toStdString();

    const QString Installed = Root + Prefix;
    const QString Unit =
        Installed + "/lib/systemd/system/kp-zentrovia-agent.service";
    for (const QString& File :
         {Installed + "/bin/kp-zentrovia-agent", Unit,
          Installed + "/share/doc/kp-zentrovia-agent/prometheus/prometheus.yml",
          Installed +
              "/share/doc/kp-zentrovia-agent/prometheus/zentrovia-alerts.yml",
          Installed + "/share/doc/kp-zentrovia-agent/prometheus/"
                      "zentrovia-alerts.test.yml"})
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

}  // namespace
