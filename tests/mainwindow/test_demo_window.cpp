// The window in demo mode: what the switches plan, the start the window
// makes of the plan, a settings dialog that changes nothing, and a demo
// window that leaves no file when it closes.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "DemoSource.h"
#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

TEST(DemoPlan, TheOtherSwitchesCountOnlyTogetherWithDemo) {
  const struct {
    QStringList Args;
    bool Demo;
    std::optional<TAppSkin> Skin;
    bool LogPage;
    bool Settings;
  } Cases[] = {
      {{"-demo"}, true, skDark, false, false},
      {{"/DEMO", "/HELL"}, true, skLight, false, false},
      {{"-Demo", "-protokoll", "-EINSTELLUNGEN"}, true, skDark, true, true},
      {{"-hell", "-protokoll", "-einstellungen"}, false, {}, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.join(' ').toStdString());
    const TStartPlan Plan = PlanStart(C.Args);
    EXPECT_EQ(Plan.Demo, C.Demo);
    EXPECT_EQ(Plan.Skin, C.Skin);
    EXPECT_EQ(Plan.ShowLogPage, C.LogPage);
    EXPECT_EQ(Plan.OpenSettings, C.Settings);
    // The demo has its own range, selection and height and no welcome.
    EXPECT_EQ(Plan.ChartRange, C.Demo ? 2 : -1);
    EXPECT_EQ(Plan.SelectTarget, C.Demo ? 1 : -1);
    EXPECT_EQ(Plan.ClientHeight, C.Demo ? 800 : 760);
    EXPECT_EQ(Plan.Welcome, !C.Demo);
  }
}

TEST(DemoWindow, StartsOnTheSecondTargetWithItsOwnSizeRangeAndSkin) {
  TTestWindow Demo({QStringLiteral("-demo")});
  const TTargetList& Targets = Demo.Session().Targets();
  ASSERT_EQ(Targets.Count(), int(DemoTargets.size()));
  EXPECT_TRUE(Demo.Session().Running());
  EXPECT_EQ(Demo->SelectedTarget(), &Targets.At(1));
  EXPECT_EQ(Demo.Ui().edAddress->text(), Targets.At(1).Address);
  EXPECT_EQ(Demo->size(), QSize(1180, 800));
  EXPECT_EQ(Demo.Ui().cbRange->currentIndex(), 2);
  EXPECT_EQ(Demo->Skin().Kind(), skDark);

  TTestWindow Light({QStringLiteral("/DEMO"), QStringLiteral("/HELL")});
  EXPECT_EQ(Light->Skin().Kind(), skLight);
}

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
  Demo->btnOpenLogDirClick();  // does nothing in demo mode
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
