// Switching the skin from the menu and handing the settings dialog's result
// to the session, which puts it in force and saves it.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "DemoSource.h"
#include "IniFile.h"
#include "QtPrinters.h"
#include "TargetsModel.h"
#include "TestWindow.h"

namespace {

// What the settings dialog was given, and its answer.
struct TSettingsAnswer {
  // Counts the calls, so that a test can tell an answer that was never asked for from one without
  // effect.
  int Dialogs = 0;
  QString GivenIni, GivenDefault;
  TAppSkin GivenSkin = skLight;

  // Applies Change to the copy the dialog is given and confirms (or not).
  void Install(TScriptedPrompts& Prompts,
               std::function<void(TMonSettings&, TAppSkin&)> Change,
               bool Confirmed = true) {
    // The lambda keeps a pointer to this object, which therefore has to live as long as the
    // prompts may ask. Change and Confirmed are copied into it.
    Prompts.SettingsAnswer = [this, Change, Confirmed](
                                 TMonSettings& S, TAppSkin& K,
                                 const QString& Ini, const QString& Default) {
      ++Dialogs;
      GivenIni = Ini;
      GivenDefault = Default;
      // Noted before Change runs; afterwards K holds the answer and no longer what the dialog was
      // given.
      GivenSkin = K;
      // Runs for a cancelled dialog too, so that the caller gets an edited copy it has to throw
      // away.
      Change(S, K);
      return Confirmed;
    };
  }
};

// Gives each test its own window and a dialog answer it can set. The tests trigger the menu
// actions and look at the session, the widgets and the INI file.
class SkinsSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Closes the window while both members still exist. Answer is destroyed before W, whose
    // prompts hold a lambda that points into it.
    W.Close();
    // The skin belongs to the application and not to one window, so it is put back for the tests
    // that follow in the same process.
    ActivateSkin(skLight);
  }

  // A second call replaces the first answer, so a test can open the dialog several times with
  // different results; the count in Answer goes on.
  void AnswerSettings(std::function<void(TMonSettings&, TAppSkin&)> Change,
                      bool Confirmed = true) {
    Answer.Install(*W.Prompts, std::move(Change), Confirmed);
  }
  // A reference into the session as it is now: copy it to keep a state for comparison, and call it
  // again after a Reopen.
  const TMonSettings& Settings() const { return W.Session().Settings(); }

  TSessionWindow W;  // no INI file: starts dark
  TSettingsAnswer Answer;
};

TEST_F(SkinsSettingsTest, MenuSwitchesSkinAndMarksIt) {
  // Each skin differs from the one before, beginning with the dark one of the start, so every step
  // is a real switch.
  for (const TAppSkin Skin : {skDarkBlue, skDarkOrange, skDark, skLight}) {
    SCOPED_TRACE(int(Skin));
    SkinAction(*W, Skin)->trigger();
    EXPECT_EQ(W->Skin().Kind(), Skin);
    // Checks all the actions, not just the chosen one: the mark of the previous skin has to go.
    for (int I = 0; I < SkinCount; ++I)
      EXPECT_EQ(SkinAction(*W, I)->isChecked(), I == Skin);
  }
}

TEST_F(SkinsSettingsTest, SameSkinReloadsNothingButRefreshesMarks) {
  SkinAction(*W, skDarkOrange)->trigger();
  const QString Sheet = qApp->styleSheet();
  ASSERT_FALSE(Sheet.isEmpty());
  // Takes the marks away by hand. setChecked does not trigger an action, so the skin stays and
  // only the next trigger can bring the mark back.
  for (int I = 0; I < SkinCount; ++I) SkinAction(*W, I)->setChecked(false);
  SkinAction(*W, skDarkOrange)->trigger();
  // A reload would have written the images into a new folder.
  EXPECT_EQ(qApp->styleSheet(), Sheet);
  EXPECT_TRUE(SkinAction(*W, skDarkOrange)->isChecked());
}

TEST_F(SkinsSettingsTest, ConfirmedSettingsAreApplied) {
  AnswerSettings([](TMonSettings& S, TAppSkin& K) {
    S.IntervalSec = 5;
    S.TimeoutMs = 750;
    S.FailCount = 7;
    K = skDarkOrange;
  });
  const TAppSkin SkinBefore = W->Skin().Kind();
  // Set up before the action, since the spy counts only signals sent after it was made.
  QSignalSpy Refreshed(&W->TargetsPanel().Model(), &TTargetsModel::RefreshDone);
  Trigger(*W, "actSettings");
  EXPECT_EQ(Answer.Dialogs, 1);
  EXPECT_EQ(Answer.GivenIni, W.S.IniPath());
  EXPECT_EQ(Answer.GivenDefault, W.S.LogDir());
  EXPECT_EQ(Answer.GivenSkin, SkinBefore);
  EXPECT_EQ(Settings().IntervalSec, 5);
  EXPECT_EQ(Settings().TimeoutMs, 750);
  EXPECT_EQ(Settings().FailCount, 7);
  EXPECT_EQ(W->Skin().Kind(), skDarkOrange);
  EXPECT_TRUE(SkinAction(*W, skDarkOrange)->isChecked());
  EXPECT_GE(Refreshed.count(), 1);  // the dots take the skin's colours
  EXPECT_EQ(W.Ui().lblInfo->text(), Settings().Summary());
  // A stopped run stays stopped.
  EXPECT_FALSE(W.Session().Running());
  EXPECT_EQ(W.S.Sources.Started, 0);
}

// Path checks, history days, the hold of a name's last address and the
// alert rules for all go through the session's commands into the INI file
// and come back with the next start.
TEST_F(SkinsSettingsTest, PathHistoryAndAlertRulesReachTheIniFile) {
  // Line up both answers before the action: one trigger of actSettings asks for the settings and
  // then for the alert rules.
  AnswerSettings([](TMonSettings& S, TAppSkin&) {
    S.PathCheckMin = 25;
    S.HistoryDays = 3;
    S.KeepAddressMin = 240;
  });
  TAlertSettings Given;
  // Keeps a copy of the rules as given before it changes them, for the comparison with the
  // defaults below.
  W.Prompts->AlertSettingsAnswer = [&Given](TAlertSettings& A) {
    Given = A;
    A.FlapChanges = 7;
    A.FlapMinutes = 20;
    QString Error;
    ASSERT_TRUE(ParseWeeklyWindows(QStringLiteral("So 02:00 120, Mi 22:30 60"),
                                   A.Windows, Error));
  };
  Trigger(*W, "actSettings");
  // The dialog was given the rules in force: the defaults.
  EXPECT_TRUE(Given == TAlertSettings());
  EXPECT_EQ(Settings().PathCheckMin, 25);
  EXPECT_EQ(Settings().HistoryDays, 3);
  EXPECT_EQ(Settings().KeepAddressMin, 240);
  EXPECT_EQ(W.Session().AlertSettings().FlapChanges, 7);
  EXPECT_EQ(W.Session().AlertSettings().Windows.size(), 2);

  // Reads the file itself and not the session. The fallback 0 differs from each expected number,
  // so a missing key fails the test.
  const TMemIniFile Ini(W.S.IniPath());
  const QString Sec = QStringLiteral("Ueberwachung");
  EXPECT_EQ(Ini.ReadInteger(Sec, QStringLiteral("PfadPruefenMin"), 0), 25);
  EXPECT_EQ(Ini.ReadInteger(Sec, QStringLiteral("VerlaufTage"), 0), 3);
  EXPECT_EQ(Ini.ReadInteger(Sec, QStringLiteral("AdresseHaltenMin"), 0), 240);
  EXPECT_EQ(Ini.ReadInteger(Sec, QStringLiteral("UnstabilWechsel"), 0), 7);
  EXPECT_EQ(Ini.ReadInteger(Sec, QStringLiteral("UnstabilMinuten"), 0), 20);
  EXPECT_EQ(Ini.ReadString(Sec, QStringLiteral("Wartung"), {}),
            QStringLiteral("So 02:00 120, Mi 22:30 60"));

  // From here on the values come from the file through a new session. The windows' text must also
  // keep its order, Sunday before Wednesday.
  W.Reopen();
  EXPECT_EQ(Settings().PathCheckMin, 25);
  EXPECT_EQ(Settings().HistoryDays, 3);
  EXPECT_EQ(Settings().KeepAddressMin, 240);
  EXPECT_EQ(W.Session().AlertSettings().FlapMinutes, 20);
  EXPECT_EQ(WeeklyWindowsText(W.Session().AlertSettings().Windows),
            QStringLiteral("So 02:00 120, Mi 22:30 60"));
}

TEST_F(SkinsSettingsTest, CancelledDialogChangesNothing) {
  // A copy, because Settings() returns a reference that would show later changes on both sides of
  // the comparison.
  const TMonSettings Before = Settings();
  // Switched before the spy exists, so that the refresh of this switch is not counted. It also
  // makes the skin differ from the skDark the cancelled dialog picks.
  SkinAction(*W, skDarkBlue)->trigger();
  AnswerSettings(
      [](TMonSettings& S, TAppSkin& K) {
        S.IntervalSec = 99;
        K = skDark;
      },
      false);
  QSignalSpy Refreshed(&W->TargetsPanel().Model(), &TTargetsModel::RefreshDone);
  Trigger(*W, "actSettings");
  EXPECT_EQ(Answer.Dialogs, 1);
  EXPECT_EQ(Settings().IntervalSec, Before.IntervalSec);
  EXPECT_EQ(W->Skin().Kind(), skDarkBlue);
  EXPECT_EQ(Refreshed.count(), 0);
}

TEST_F(SkinsSettingsTest, RunningProbesTakeTheNewTimingWithoutARestart) {
  W.Ui().edAddress->setText(QStringLiteral("127.0.0.1"));
  W.Ui().btnAdd->click();
  W.Ui().btnStart->click();
  ASSERT_TRUE(W.Session().Running());
  // One source was started for the run; the checks after the dialog are measured against this
  // count.
  ASSERT_EQ(W.S.Sources.Started, 1);
  AnswerSettings([](TMonSettings& S, TAppSkin&) {
    S.IntervalSec = 12;
    S.TimeoutMs = 3400;
  });
  Trigger(*W, "actSettings");
  EXPECT_EQ(W.S.Sources.Started, 1);  // no restart
  EXPECT_EQ(W.S.Sources.Alive, 1);
  // The settings count in seconds and the source in milliseconds: 12 s become 12000. Both values
  // arrive at the source that was already running.
  EXPECT_EQ(W.S.Sources.IntervalMs, 12000);
  EXPECT_EQ(W.S.Sources.TimeoutMs, 3400);
  EXPECT_TRUE(W.Session().Running());
}

// Confirms the dialog, unlike the cancel test, and still expects the old settings: the demo shows
// the dialog but takes nothing from it. It stands outside the fixture because it needs a window
// started with the demo switch.
TEST(DemoSettings, DialogShowsAndNothingIsApplied) {
  TTestWindow Demo({QStringLiteral("-demo")});
  SkinAction(*Demo, skDarkOrange)->trigger();
  const TMonSettings Before = Demo.Session().Settings();
  ASSERT_EQ(Before.LogDir, QString::fromUtf8(DemoLogDir));
  TSettingsAnswer Answer;
  Answer.Install(*Demo.Prompts, [](TMonSettings& S, TAppSkin& K) {
    S.IntervalSec = 42;
    S.LogDir = QStringLiteral("/anderswo");
    K = skDarkBlue;
  });
  QSignalSpy Refreshed(&Demo->TargetsPanel().Model(),
                       &TTargetsModel::RefreshDone);
  Trigger(*Demo, "actSettings");
  EXPECT_EQ(Answer.Dialogs, 1);
  // The demo passes a fixed text as the INI path, not the path of a real file.
  EXPECT_EQ(Answer.GivenIni,
            QStringLiteral("~/.config/KP-Zentrovia/Zentrovia.ini"));
  EXPECT_EQ(Answer.GivenDefault, Before.LogDir);
  EXPECT_EQ(Answer.GivenSkin, skDarkOrange);
  EXPECT_EQ(Demo.Session().Settings().IntervalSec, Before.IntervalSec);
  EXPECT_EQ(Demo.Session().Settings().LogDir, Before.LogDir);
  EXPECT_EQ(Demo->Skin().Kind(), skDarkOrange);
  EXPECT_EQ(Refreshed.count(), 0);
  Demo.Close();
  // There is no TearDown here, so the test puts the light skin back itself.
  ActivateSkin(skLight);
}

TEST_F(SkinsSettingsTest, StatusNamesTheNewLogFolderOrTheSummary) {
  // Lies inside the session's test folder and differs from the log folder in force, which is what
  // makes the status line name the new log file.
  const QString Dir = QDir(W.S.Folder()).filePath(QStringLiteral("Neu"));
  AnswerSettings([Dir](TMonSettings& S, TAppSkin&) { S.LogDir = Dir; });
  Trigger(*W, "actSettings");
  EXPECT_EQ(W->StatusLine().LastMessage(),
            QStringLiteral("Einstellungen gespeichert. Neue Ereignisse werden "
                           "in ") +
                W.Session().OutageLogPath() +
                QStringLiteral(" protokolliert."));
  EXPECT_TRUE(W.Session().OutageLogPath().startsWith(Dir));
  EXPECT_EQ(W.Ui().lblStatus->text(), W->StatusLine().LastMessage());

  // The same folder once more: the summary is shown. (A folder that differs
  // in letter case only is another folder on Linux; the session's tests
  // see to that.)
  AnswerSettings([Dir](TMonSettings& S, TAppSkin&) {
    S.LogDir = Dir;
    // Changes one value while the folder stays, so that the summary has a known part, "Intervall 9
    // s", to look for.
    S.IntervalSec = 9;
  });
  Trigger(*W, "actSettings");
  EXPECT_EQ(
      W->StatusLine().LastMessage(),
      QStringLiteral("Einstellungen gespeichert: ") + Settings().Summary());
  EXPECT_TRUE(
      W->StatusLine().LastMessage().contains(QStringLiteral("Intervall 9 s")));
}

TEST_F(SkinsSettingsTest, SkinAndSettingsAreSaved) {
  SkinAction(*W, skDarkOrange)->trigger();
  const QString Ini = W.S.IniPath();
  // The skin is in the file straight after the menu click, with no save or close in between.
  EXPECT_EQ(TMemIniFile(Ini).ReadString(QStringLiteral("Darstellung"),
                                        QStringLiteral("Skin"), QString()),
            QStringLiteral("Dunkel-Orange"));

  AnswerSettings([](TMonSettings& S, TAppSkin& K) {
    S.TimeoutMs = 4321;
    K = skDarkBlue;
  });
  Trigger(*W, "actSettings");
  // A new reader, opened after the dialog's save; it holds the file's content as of now.
  const TMemIniFile After(Ini);
  EXPECT_EQ(After.ReadString(QStringLiteral("Darstellung"),
                             QStringLiteral("Skin"), QString()),
            QStringLiteral("Dunkel-Blau"));
  TMonSettings Saved;
  // Goes through the settings' own loading, so writing and reading have to agree on the key. The
  // folder passed is the default for logs.
  Saved.LoadFromIni(After, W.S.LogDir());
  EXPECT_EQ(Saved.TimeoutMs, 4321);
}

}  // namespace
