// Switching the skin from the menu and applying the settings dialog's result
// to the running program.
#include <QAction>
#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include "IniFile.h"
#include "QtPrinters.h"
#include "TempConfig.h"
#include "uMain.h"

namespace {

class SkinsSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto Owned = std::make_unique<TScriptedPrompts>();
    Prompts = Owned.get();
    Window = std::make_unique<TfrmMain>(QStringList{}, std::move(Owned));
    // The skin items of the menu, in case the menu bar has none yet.
    for (int I = 0; I < SkinCount; ++I)
      if (!Window->FMiSkin[I]) {
        Items[I] = std::make_unique<QAction>();
        Items[I]->setCheckable(true);
        Window->FMiSkin[I] = Items[I].get();
      }
  }
  void TearDown() override {
    if (Window->FEngine) Window->FEngine->Shutdown();
    Window.reset();
    ActivateSkin(skLight);
  }

  // The dialog's answer: applies Change to the copy it is given and
  // confirms; records what the window handed over.
  void AnswerSettings(std::function<void(TMonSettings&, TAppSkin&)> Change,
                      bool Confirmed = true) {
    Prompts->SettingsAnswer = [this, Change, Confirmed](
                                  TMonSettings& S, TAppSkin& K,
                                  const QString& Ini, const QString& Default) {
      ++Dialogs;
      GivenIni = Ini;
      GivenDefault = Default;
      GivenSkin = K;
      Change(S, K);
      return Confirmed;
    };
  }

  TTempConfig Config;
  TScriptedPrompts* Prompts = nullptr;
  std::unique_ptr<TfrmMain> Window;
  std::unique_ptr<QAction> Items[SkinCount];
  int Dialogs = 0;
  QString GivenIni, GivenDefault;
  TAppSkin GivenSkin = skLight;
};

TEST_F(SkinsSettingsTest, MenuSwitchesSkinAndMarksIt) {
  struct TCase {
    int Tag;
    TAppSkin Expected;
  };
  const TCase Cases[] = {{2, skDarkBlue}, {3, skDarkOrange}, {1, skDark},
                         {0, skLight},    {7, skDarkOrange}, {-1, skLight}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Tag);
    Window->MenuSkinClick(C.Tag);
    EXPECT_EQ(CurrentSkin(), C.Expected);
    for (int I = 0; I < SkinCount; ++I)
      EXPECT_EQ(Window->FMiSkin[I]->isChecked(), I == C.Expected);
  }
}

TEST_F(SkinsSettingsTest, SameSkinReloadsNothingButRefreshesMarks) {
  Window->ApplySkin(skDarkOrange);
  const QString Sheet = qApp->styleSheet();
  ASSERT_FALSE(Sheet.isEmpty());
  for (int I = 0; I < SkinCount; ++I) Window->FMiSkin[I]->setChecked(false);
  Window->ApplySkin(skDarkOrange);
  // A reload would have written the images into a new folder.
  EXPECT_EQ(qApp->styleSheet(), Sheet);
  EXPECT_TRUE(Window->FMiSkin[skDarkOrange]->isChecked());
}

TEST_F(SkinsSettingsTest, ConfirmedSettingsAreApplied) {
  AnswerSettings([](TMonSettings& S, TAppSkin& K) {
    S.IntervalSec = 5;
    S.TimeoutMs = 750;
    S.FailCount = 7;
    K = skDarkOrange;
  });
  const TAppSkin SkinBefore = CurrentSkin();
  Window->FTargetsDirty = false;
  Window->btnSettingsClick();
  EXPECT_EQ(Dialogs, 1);
  EXPECT_EQ(GivenIni, TfrmMain::IniPath());
  EXPECT_EQ(GivenDefault, TfrmMain::DefaultLogDir());
  EXPECT_EQ(GivenSkin, SkinBefore);
  EXPECT_EQ(Window->FSettings.IntervalSec, 5);
  EXPECT_EQ(Window->FSettings.TimeoutMs, 750);
  EXPECT_EQ(Window->FSettings.FailCount, 7);
  EXPECT_EQ(CurrentSkin(), skDarkOrange);
  EXPECT_TRUE(Window->FMiSkin[skDarkOrange]->isChecked());
  EXPECT_TRUE(Window->FTargetsDirty);
  EXPECT_EQ(Window->FEngine, nullptr);  // stopped monitoring stays stopped
}

TEST_F(SkinsSettingsTest, CancelledDialogChangesNothing) {
  const TMonSettings Before = Window->FSettings;
  Window->ApplySkin(skDarkBlue);
  AnswerSettings(
      [](TMonSettings& S, TAppSkin& K) {
        S.IntervalSec = 99;
        K = skDark;
      },
      false);
  Window->FTargetsDirty = false;
  Window->ShowSettings();
  EXPECT_EQ(Dialogs, 1);
  EXPECT_EQ(Window->FSettings.IntervalSec, Before.IntervalSec);
  EXPECT_EQ(CurrentSkin(), skDarkBlue);
  EXPECT_FALSE(Window->FTargetsDirty);
}

TEST_F(SkinsSettingsTest, RunningEngineTakesTheNewTiming) {
  Window->FEngine =
      std::make_unique<TMonitorEngine>(QList<TProbeJob>{}, 1000, 1000);
  TMonitorEngine* Engine = Window->FEngine.get();
  AnswerSettings([](TMonSettings& S, TAppSkin&) {
    S.IntervalSec = 12;
    S.TimeoutMs = 3400;
  });
  Window->ShowSettings();
  ASSERT_EQ(Window->FEngine.get(), Engine);  // no restart
  EXPECT_EQ(Engine->Timing(), std::make_pair(12000, 3400));
}

TEST_F(SkinsSettingsTest, DemoModeShowsTheDialogAndAppliesNothing) {
  Window->FDemo = true;
  Window->ApplySkin(skDarkOrange);
  Window->FSettings.LogDir = QStringLiteral("/demo/Protokoll");
  const TMonSettings Before = Window->FSettings;
  AnswerSettings([](TMonSettings& S, TAppSkin& K) {
    S.IntervalSec = 42;
    S.LogDir = QStringLiteral("/anderswo");
    K = skDarkBlue;
  });
  Window->FTargetsDirty = false;
  Window->ShowSettings();
  EXPECT_EQ(Dialogs, 1);
  EXPECT_EQ(GivenIni, QStringLiteral("~/.config/KP-Zentrovia/Zentrovia.ini"));
  EXPECT_EQ(GivenDefault, Before.LogDir);
  EXPECT_EQ(Window->FSettings.IntervalSec, Before.IntervalSec);
  EXPECT_EQ(Window->FSettings.LogDir, Before.LogDir);
  EXPECT_EQ(CurrentSkin(), skDarkOrange);
  EXPECT_FALSE(Window->FTargetsDirty);
}

}  // namespace

namespace {

TEST_F(SkinsSettingsTest, StatusNamesTheNewLogFolderOrTheSummary) {
  const QString Dir = QDir(Config.Path()).filePath(QStringLiteral("Neu"));
  AnswerSettings([Dir](TMonSettings& S, TAppSkin&) { S.LogDir = Dir; });
  Window->ShowSettings();
  EXPECT_EQ(Window->FStatusMsg,
            QStringLiteral("Einstellungen gespeichert. Neue Ereignisse werden "
                           "in ") +
                Window->OutageLogPath() + QStringLiteral(" protokolliert."));
  EXPECT_TRUE(Window->OutageLogPath().startsWith(Dir));

  // Only the letter case differs: the folder counts as unchanged.
  AnswerSettings([Dir](TMonSettings& S, TAppSkin&) {
    S.LogDir = Dir.toUpper();
    S.IntervalSec = 9;
  });
  Window->ShowSettings();
  EXPECT_EQ(Window->FStatusMsg, QStringLiteral("Einstellungen gespeichert: ") +
                                    Window->FSettings.Summary());
  EXPECT_TRUE(Window->FStatusMsg.contains(QStringLiteral("Intervall 9 s")));
}

TEST_F(SkinsSettingsTest, SkinAndSettingsAreSaved) {
  Window->MenuSkinClick(skDarkOrange);
  const QString Ini = TfrmMain::IniPath();
  EXPECT_EQ(TMemIniFile(Ini).ReadString(QStringLiteral("Darstellung"),
                                        QStringLiteral("Skin"), QString()),
            QStringLiteral("Dunkel-Orange"));

  AnswerSettings([](TMonSettings& S, TAppSkin& K) {
    S.TimeoutMs = 4321;
    K = skDarkBlue;
  });
  Window->ShowSettings();
  const TMemIniFile After(Ini);
  EXPECT_EQ(After.ReadString(QStringLiteral("Darstellung"),
                             QStringLiteral("Skin"), QString()),
            QStringLiteral("Dunkel-Blau"));
  TMonSettings Saved;
  Saved.LoadFromIni(After, TfrmMain::DefaultLogDir());
  EXPECT_EQ(Saved.TimeoutMs, 4321);
}

}  // namespace
