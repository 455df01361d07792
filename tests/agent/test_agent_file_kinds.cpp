// The agent started on a log folder whose outage log is a pipe: it does not
// hang on it, says why the log cannot be read, serves its metrics and ends
// on SIGTERM.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AgentProcess.h"

namespace {

TEST(AgentFileKinds, APipeAtTheOutageLogIsSaidAndBlocksNothing) {
  QTemporaryDir Dir;
  const QString Logs = Dir.path() + "/logs";
  QDir().mkpath(Logs);
  const QString Log = Logs + "/Ausfallprotokoll.csv";
  ASSERT_EQ(mkfifo(QFile::encodeName(Log).constData(), 0644), 0);
  const QString Ini = Dir.path() + "/KP-Zentrovia/Zentrovia.ini";
  ASSERT_TRUE(
      WriteText(Ini, AgentIni(Logs, {"Adresse=127.0.0.1\r\nTcpPort=9"})));

  TAgentProcess Agent(Dir.path());
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini)))
      << Agent.Stderr().toStdString();
  EXPECT_TRUE(Agent.Stderr().contains(
      "Ausfallprotokoll kann nicht gelesen werden: " + Log +
      " (keine normale Datei)"))
      << Agent.Stderr().toStdString();
  EXPECT_EQ(Agent.Metrics().Status, 200);
  Agent.Signal(SIGTERM);
  EXPECT_EQ(Agent.Finish(), 0) << Agent.Stderr().toStdString();
  struct stat Info {};
  ASSERT_EQ(stat(QFile::encodeName(Log).constData(), &Info), 0);
  EXPECT_TRUE(S_ISFIFO(Info.st_mode));
}

}  // namespace
