// "cmake --install" puts the agent, its systemd unit and the Prometheus
// examples in place, and systemd accepts the unit.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AgentProcess.h"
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

TEST(AgentInstall, TheUnitAndTheExamplesAreInstalledAndTheUnitIsValid) {
  QTemporaryDir Prefix;
  int Exit = -1;
  const QString Out = RunMerged(
      QStringLiteral(ZENTROVIA_CMAKE),
      {"--install", ZENTROVIA_BUILD_DIR, "--prefix", Prefix.path()}, Exit);
  ASSERT_EQ(Exit, 0) << Out.toStdString();

  const QString Unit =
      Prefix.filePath("lib/systemd/system/kp-zentrovia-agent.service");
  for (const QString& File :
       {Prefix.filePath("bin/kp-zentrovia-agent"), Unit,
        Prefix.filePath("share/doc/kp-zentrovia-agent/prometheus/"
                        "prometheus.yml"),
        Prefix.filePath("share/doc/kp-zentrovia-agent/prometheus/"
                        "zentrovia-alerts.yml"),
        Prefix.filePath("share/doc/kp-zentrovia-agent/prometheus/"
                        "zentrovia-alerts.test.yml")})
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

}  // namespace
