// The window in demo mode: a settings dialog that changes nothing, and a
// demo window that leaves no file when it closes. (The plan of the switches
// and the demo's start are tested with the start-up.)
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include "DemoSource.h"
#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

TEST(DemoWindow, SettingsDialogOpensLaterAndChangesNothing) {
  TTestWindow Demo({QStringLiteral("-demo"), QStringLiteral("-einstellungen")});
  int Dialogs = 0;
  QString Ini, LogDir;
  Demo.Prompts->SettingsAnswer = [&](TMonSettings& S, TAppSkin& Skin,
                                     const QString& IniFileName,
                                     const QString&) {
    ++Dialogs;
    Ini = IniFileName;
    LogDir = S.LogDir;
    S.IntervalSec = 60;
    Skin = skDarkOrange;
    return true;
  };
  EXPECT_EQ(Dialogs, 0);  // queued, not inside the start
  QTest::qWait(700);
  EXPECT_EQ(Dialogs, 1);
  EXPECT_EQ(Ini, QString::fromUtf8(DemoIniText));
  EXPECT_EQ(LogDir, QString::fromUtf8(DemoLogDir));
  EXPECT_EQ(Demo.Session().Settings().IntervalSec, 2);
  EXPECT_EQ(Demo->Skin().Kind(), skDark);
}

TEST(DemoWindow, ClosingADemoWindowLeavesNoFileBehind) {
  const QString StrayFolder = QDir::current().filePath(QStringLiteral("~"));
  const bool StrayBefore = QFileInfo::exists(StrayFolder);
  TTestWindow Demo({QStringLiteral("-demo")});
  Trigger(*Demo, "actOpenLogFolder");  // does nothing in demo mode
  EXPECT_TRUE(Demo.Prompts->Opened.isEmpty());

  Demo->close();  // stops the run and records its stop event
  EXPECT_EQ(Demo.Session().Events().last().Kind, ekStop);
  Demo.Window.reset();  // saving the state at the end writes nothing either

  EXPECT_EQ(
      QDir(Demo.Config.Path())
          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
      QStringList());
  EXPECT_EQ(QFileInfo::exists(StrayFolder), StrayBefore);
}

}  // namespace
