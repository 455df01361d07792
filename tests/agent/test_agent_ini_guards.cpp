// The real agent guarding its INI file: one program per file whatever the
// path that names it, and a reload (SIGHUP) that refuses a file that is
// empty, cut short or no INI file at all.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AgentProcess.h"
#include "QtPrinters.h"

namespace {

TEST(AgentIniGuards, ASymbolicLinkToTheIniFileInUseIsRefused) {
  QTemporaryDir Dir;
  const QString Ini = Dir.filePath("agent/Zentrovia.ini");
  ASSERT_TRUE(
      WriteText(Ini, AgentIni(Dir.filePath("logs"), {"Adresse=127.0.0.1"})));
  const QString Link = Dir.filePath("link.ini");
  ASSERT_TRUE(QFile::link(Ini, Link));
  TAgentProcess First(Dir.path());
  ASSERT_TRUE(First.Start(TAgentProcess::Args(Ini)))
      << First.Stderr().toStdString();

  TAgentProcess Second(Dir.path());
  ASSERT_TRUE(Second.Start(TAgentProcess::Args(Link), false));
  EXPECT_EQ(Second.Finish(), 1);
  const QString Err = Second.Stderr();
  EXPECT_TRUE(Err.contains(QStringLiteral("läuft bereits mit der "
                                          "Einstellungsdatei %1 → %2")
                               .arg(Link, Ini)))
      << Err.toStdString();
  EXPECT_TRUE(Err.contains(QStringLiteral("Prozess %1").arg(First.Pid())))
      << Err.toStdString();
  EXPECT_EQ(First.Metrics().Status, 200) << "the first goes on undisturbed";
  First.Signal(SIGTERM);
  EXPECT_EQ(First.Finish(), 0);
}

}  // namespace
