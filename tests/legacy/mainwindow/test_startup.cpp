// Start-up of the main window: paths, switches, the built form, the first
// status texts, Enter in the input edits, the delayed review prompt.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "GridModel.h"
#include "IniFile.h"
#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

const QString NoTargetsText = QStringLiteral(
    "Noch keine Ziele: Adresse eingeben und \"Hinzufügen\" wählen (oder "
    "Eingabetaste).");
const QString StoppedText = QStringLiteral(
    "Überwachung gestoppt – mit \"Überwachung starten\" (F5) beginnen.");

// The folder is there as a result of the normal start; the test itself does not create it.
TEST(Startup, PathsLieInTheConfigFolderWhichIsCreated) {
  TTestWindow W;
  const QString App = W.Config.AppDir();
  EXPECT_EQ(TfrmMain::AppDataDir(), App);
  EXPECT_EQ(TfrmMain::IniPath(), App + "/Zentrovia.ini");
  EXPECT_EQ(TfrmMain::DefaultLogDir(), App + "/Protokoll");
  EXPECT_TRUE(QDir(App).exists());
  EXPECT_EQ(W->FSettings.LogDir, TfrmMain::DefaultLogDir());
}

// Exactly one prefix character is removed and the rest has to match in full: "--demo" leaves
// "-demo", and "-demos" is too long. A lone "/" does not count as a switch even when the word
// asked for is empty.
TEST(Startup, SwitchesNeedHyphenOrSlashAndIgnoreLetterCase) {
  TTestWindow W;
  const struct {
    QStringList Args;
    const char* Word;
    bool Present;
  } Cases[] = {
      {{"-demo"}, "demo", true},
      {{"/DEMO"}, "demo", true},
      {{"/Hell", "-x"}, "hell", true},
      {{"demo"}, "demo", false},
      {{"--demo"}, "demo", false},
      {{"-demos"}, "demo", false},
      {{"-"}, "demo", false},
      {{"/"}, "", false},
      {{"-protokoll", "-einstellungen"}, "einstellungen", true},
      {{}, "demo", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.join(' ').toStdString() + " / " + C.Word);
    // HasSwitch reads the stored arguments on each call, so one window serves all cases.
    W->FArgs = C.Args;
    EXPECT_EQ(W->HasSwitch(QString::fromUtf8(C.Word)), C.Present);
  }
}

TEST(Startup, NormalStartBuildsTheFormWithItsChoices) {
  TTestWindow W;
  Ui::TfrmMain& Ui = W.Ui();
  EXPECT_FALSE(W->FDemo);
  EXPECT_EQ(W->size(), QSize(1180, 760));
  EXPECT_EQ(W->windowTitle(),
            QStringLiteral("KP-Zentrovia – Dauerüberwachung von IP-Adressen"));
  EXPECT_EQ(Ui.tcMain->currentWidget(), Ui.tiMonitor);
  EXPECT_EQ(Ui.tcMain->tabText(0), QStringLiteral("Überwachung"));
  EXPECT_EQ(Ui.tcMain->tabText(1), QStringLiteral("Ausfallprotokoll"));

  ASSERT_EQ(Ui.cbMethod->count(), 2);
  EXPECT_EQ(Ui.cbMethod->itemText(0), QStringLiteral("ICMP (Ping)"));
  EXPECT_EQ(Ui.cbMethod->itemText(1), QStringLiteral("TCP-Port"));
  EXPECT_EQ(Ui.cbMethod->currentIndex(), 0);
  // ICMP is selected at the start and has no port, so the edit is locked until TCP is chosen.
  EXPECT_FALSE(Ui.edPort->isEnabled());

  ASSERT_EQ(Ui.cbRange->count(), 5);
  EXPECT_EQ(Ui.cbRange->itemText(0), QStringLiteral("5 Minuten"));
  EXPECT_EQ(Ui.cbRange->itemText(4), QStringLiteral("24 Stunden"));
  EXPECT_EQ(Ui.cbRange->currentIndex(), 1);

  EXPECT_EQ(Ui.spChart->sizes().value(1), 210);  // the chart band
  EXPECT_EQ(Ui.sgTargets->model(), W->FTargetsModel);
  EXPECT_EQ(Ui.sgEvents->model(), W->FEventsModel);
  EXPECT_TRUE(W->tmrUpdate->isActive());
  EXPECT_EQ(W->tmrUpdate->interval(), 250);
  EXPECT_EQ(W->FSortCol, -1);
  EXPECT_TRUE(W->FSortAsc);
}

TEST(Startup, StatusLabelSitsInTheStatusBar) {
  TTestWindow W;
  Ui::TfrmMain& Ui = W.Ui();
  EXPECT_EQ(Ui.lblStatus->parentWidget()->window(), W.Window.get());
  // Checks the real parent chain, since a label elsewhere in the window would pass the line above.
  EXPECT_TRUE(Ui.sbMain->isAncestorOf(Ui.lblStatus));
  EXPECT_EQ(Ui.lblStatus->contentsMargins().left(), 8);
  EXPECT_FALSE(Ui.lblStatus->wordWrap());
}

TEST(Startup, WithoutTargetsTheStatusSaysHowToBegin) {
  TTestWindow W;
  EXPECT_EQ(W.Ui().lblStatus->text(), NoTargetsText);
  EXPECT_FALSE(W->FRunning);
}

// Even with AutoStart set, an empty list must lead to the hint on how to begin, not to a run.
TEST(Startup, AutoStartWithoutTargetsDoesNotStart) {
  TTestWindow W({}, "[Ueberwachung]\r\nAutoStart=1\r\n[Ziele]\r\nAnzahl=0\r\n");
  EXPECT_FALSE(W->FRunning);
  EXPECT_EQ(W.Ui().lblStatus->text(), NoTargetsText);
}

// The counterpart to the empty list: with a target stored, the text points to the start button
// instead.
TEST(Startup, StoredTargetsWithoutAutoStartWaitForTheUser) {
  TTestWindow W({},
                "[Ueberwachung]\r\nAutoStart=0\r\n"
                "[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\nAdresse=127.0.0.1\r\n");
  ASSERT_EQ(W->FTargets.size(), 1u);
  EXPECT_FALSE(W->FRunning);
  EXPECT_EQ(W.Ui().lblStatus->text(), StoppedText);
}

// The input "4a4-3 12345" contains the digits 4, 4, 3, 1, 2, 3, 4, 5. Letters, the hyphen and the
// space are refused key by key, and after five digits the edit is full, which leaves 44312.
TEST(Startup, PortEditTakesAtMostFiveDigits) {
  TTestWindow W;
  QLineEdit* Port = W.Ui().edPort;
  // The edit has to be enabled first, as it takes no typing while ICMP is selected.
  W.Ui().cbMethod->setCurrentIndex(1);
  EXPECT_TRUE(Port->isEnabled());
  QTest::keyClicks(Port, "4a4-3 12345");
  EXPECT_EQ(Port->text(), QStringLiteral("44312"));
  W.Ui().cbMethod->setCurrentIndex(0);
  EXPECT_FALSE(Port->isEnabled());
}

TEST(Startup, EnterInEveryInputEditAdds) {
  TTestWindow W;
  Ui::TfrmMain& Ui = W.Ui();
  // Enter in the port edit with an empty address edit asks for an address.
  Ui.cbMethod->setCurrentIndex(1);
  QTest::keyClick(Ui.edPort, Qt::Key_Return);
  ASSERT_EQ(W.Prompts->Messages.size(), 1);
  EXPECT_EQ(W.Prompts->Messages[0],
            QStringLiteral("Bitte eine IP-Adresse oder einen Hostnamen "
                           "eingeben."));
  EXPECT_TRUE(W->FTargets.empty());

  // The method box still stands on TCP from above, so this port ends up in the new target.
  Ui.edPort->setText("443");
  Ui.edAddress->setText("127.0.0.1");
  QTest::keyClick(Ui.edName, Qt::Key_Enter);  // the keypad's Enter
  ASSERT_EQ(W->FTargets.size(), 1u);
  EXPECT_EQ(W->FTargets[0]->Port, 443);

  Ui.edAddress->setText("127.0.0.2");
  QTest::keyClick(Ui.edAddress, Qt::Key_Return);
  EXPECT_EQ(W->FTargets.size(), 2u);
  // Still only the message from the first attempt: neither of the two additions asked anything.
  EXPECT_EQ(W.Prompts->Messages.size(), 1);
}

TEST(Startup, OtherKeysStayWithTheEdit) {
  TTestWindow W;
  // False means that the key was not consumed, so the edit goes on to handle it as ordinary
  // typing.
  EXPECT_FALSE(W->EditKeyDown(W.Ui().edAddress, Qt::Key_A));
  QTest::keyClicks(W.Ui().edAddress, "10.0.0.1");
  EXPECT_EQ(W.Ui().edAddress->text(), QStringLiteral("10.0.0.1"));
  EXPECT_TRUE(W->FTargets.empty());
}

TEST(Startup, ReviewPromptFollowsHalfASecondAfterANormalStart) {
  TTestWindow W;
  EXPECT_EQ(W.Prompts->ReviewPrompts, 0);  // queued, never inside start-up
  // Runs the event loop, without which the timer could not fire; 700 ms leave a margin over the
  // half second.
  QTest::qWait(700);
  EXPECT_EQ(W.Prompts->ReviewPrompts, 1);
}

// A normal start gives a height of 760 and range 1, so 800 and range 2 show that the demo sets its
// own values.
TEST(Startup, DemoStartHasNoReviewPromptAndItsOwnSize) {
  TTestWindow W({"/Demo"});
  EXPECT_TRUE(W->FDemo);
  EXPECT_EQ(W->size(), QSize(1180, 800));
  EXPECT_EQ(W.Ui().cbRange->currentIndex(), 2);
  EXPECT_EQ(W.Ui().tcMain->currentWidget(), W.Ui().tiMonitor);
  EXPECT_TRUE(W->tmrUpdate->isActive());
  QTest::qWait(700);
  EXPECT_EQ(W.Prompts->ReviewPrompts, 0);
}

// The log folder is still named in the settings; only creating the data folder is left out.
TEST(Startup, DemoStartCreatesNoDataFolder) {
  TTestWindow W({"-demo"});
  EXPECT_FALSE(QDir(W.Config.AppDir()).exists());
  EXPECT_FALSE(W->FSettings.LogDir.isEmpty());
}

TEST(Startup, LogTabOpensOnlyInDemoMode) {
  TTestWindow Demo({"-DEMO", "-Protokoll"});
  EXPECT_EQ(Demo.Ui().tcMain->currentWidget(), Demo.Ui().tiLog);
  TTestWindow Normal({"-protokoll"});
  EXPECT_FALSE(Normal->FDemo);
  EXPECT_EQ(Normal.Ui().tcMain->currentWidget(), Normal.Ui().tiMonitor);
}

TEST(Startup, CloseAndReopenKeepsTheWindowUsable) {
  TTestWindow W;
  W.Ui().edAddress->setText("127.0.0.1");
  W->btnAddClick();
  // With a stored target, AutoStart would let the reopened window begin a run and break the last
  // check.
  W->FSettings.AutoStart = false;  // saved with the target at the close
  W.Close();
  EXPECT_EQ(W.Window, nullptr);
  W.Reopen();
  EXPECT_FALSE(W->FRunning);
}

// The light switch works only together with the demo one, and a demo start ignores the stored
// skin. Stored names are trimmed. An unknown name gives the light skin, whereas a missing key
// gives the dark one.
TEST(Startup, SkinComesFromTheSwitchesOrTheIniFile) {
  const struct {
    QStringList Args;
    const char* Ini;  // nullptr: no INI file
    TAppSkin Skin;
  } Cases[] = {
      {{}, nullptr, skDark},
      {{"-demo"}, nullptr, skDark},
      {{"/DEMO", "/HELL"}, nullptr, skLight},
      {{"-hell"}, nullptr, skDark},  // "hell" alone does nothing
      {{"-demo"}, "[Darstellung]\r\nSkin=Hell\r\n", skDark},
      {{}, "[Darstellung]\r\nSkin= dunkel-orange \r\n", skDarkOrange},
      {{}, "[Darstellung]\r\nSkin=Hell\r\n", skLight},
      {{}, "[Darstellung]\r\nSkin=Nacht\r\n", skLight},
      {{}, "[Ziele]\r\nAnzahl=0\r\n", skDark},  // no key: "Dunkel"
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.join(' ').toStdString() + " / " +
                 (C.Ini ? C.Ini : "no INI"));
    TTestWindow W(C.Args, C.Ini ? QString::fromUtf8(C.Ini) : QString());
    // The skin belongs to the process and not to a window, so it outlasts each case. The dark
    // cases that follow light ones show that every start sets it anew.
    EXPECT_EQ(CurrentSkin(), C.Skin);
  }
}

// The address edit has to follow the selection, so it shows the address of the same target.
TEST(Startup, DemoSelectsTheSecondTarget) {
  TTestWindow W({"-demo"});
  ASSERT_GE(W->FTargets.size(), 2u);
  EXPECT_EQ(W->SelectedTarget(), W->FTargets[1].get());
  EXPECT_EQ(W.Ui().edAddress->text(), W->FTargets[1]->Address);
}

TEST(Startup, SettingsSwitchOpensTheDialogHalfASecondLaterInDemoOnly) {
  // Counts the dialogs of both windows together, so the final 1 means that the demo window opened
  // its dialog and the normal one did not. It is declared before the windows because their prompts
  // hold a reference to it.
  int Opened = 0;
  const auto Count = [&Opened](TMonSettings&, TAppSkin&, const QString&,
                               const QString&) {
    ++Opened;
    return false;
  };
  TTestWindow Demo({"-demo", "/Einstellungen"});
  // Setting the answer after construction is early enough, because the dialog opens only once the
  // event loop runs.
  Demo.Prompts->SettingsAnswer = Count;
  TTestWindow Normal({"-einstellungen"});
  Normal.Prompts->SettingsAnswer = Count;
  EXPECT_EQ(Opened, 0);  // queued, never inside start-up
  QTest::qWait(700);
  EXPECT_EQ(Opened, 1);
}

TEST(Startup, ClosingDuringARunWritesTheStopEventAndSaves) {
  TTestWindow W;
  W.Ui().edAddress->setText("127.0.0.1");
  W->btnAddClick();
  W->StartMonitoring();
  ASSERT_TRUE(W->FRunning);
  // The path has to be fetched now, since the window no longer exists after Close.
  const QString LogFile = W->OutageLogPath();
  W.Close();

  QFile Log(LogFile);
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(Log.readAll());
  EXPECT_TRUE(Text.contains(QStringLiteral("Programm beendet")));
  // Read from disk, because the saved file is all that is left of the target after closing.
  const TMemIniFile Ini(W.Config.AppDir() + "/Zentrovia.ini");
  EXPECT_EQ(Ini.ReadString("Ziel.1", "Adresse", {}),
            QStringLiteral("127.0.0.1"));
}

}  // namespace
