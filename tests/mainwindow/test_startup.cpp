// Start-up of the main window: paths, the start plan from the switches, the
// built form, the first status texts, Enter in the input edits, the delayed
// review prompt and settings dialog, and closing during a run.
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

#include "DemoSource.h"
#include "EventsModel.h"
#include "IniFile.h"
#include "QtPrinters.h"
#include "TargetsModel.h"
#include "TestWindow.h"

namespace {

// Starts the main window with different switches and INI contents and checks what the user finds.
// The first tests call the functions that find switches and turn them into a start plan; the later
// ones open windows and compare them with that plan. TTestWindow takes the switches themselves,
// while TSessionWindow takes a plan and has a scripted source that counts starts. The review
// prompt and the settings dialog come from the event loop, so tests of them have to wait before
// they count.
const QString NoTargetsText = QStringLiteral(
    "Noch keine Ziele: Adresse eingeben und \"Hinzufügen\" wählen (oder "
    "Eingabetaste).");
// Shown when there are targets but no run; NoTargetsText takes its place as long as the list is
// empty.
const QString StoppedText = QStringLiteral(
    "Überwachung gestoppt – mit \"Überwachung starten\" (F5) beginnen.");

// The list belongs to the session open at the time of the call, so the tests fetch it again after
// a Reopen.
const TTargetList& Targets(const TTestWindow& W) {
  return W.Session().Targets();
}

// The logs by default in the state folder: raw data can reach gigabytes a
// day, and the configuration folder is what users sync and back up.
TEST(Startup, PathsLieInTheConfigFolderWhichIsCreatedAndLogsInTheState) {
  TTestWindow W;
  const QString App = W.Config.AppDir();
  // The free functions have to give the same folders as the test's Config; otherwise the window
  // would work outside of it.
  EXPECT_EQ(::AppDataDir(), App);
  EXPECT_EQ(DefaultIniPath(), App + "/Zentrovia.ini");
  EXPECT_EQ(::DefaultLogDir(), W.Config.LogDir());
  EXPECT_TRUE(QDir(App).exists());
  EXPECT_EQ(W.Session().Settings().LogDir, ::DefaultLogDir());
  EXPECT_EQ(W.Session().DefaultLogDir(), ::DefaultLogDir());
  EXPECT_EQ(W.Session().IniPathText(), DefaultIniPath());
  // A normal start writes its settings; the demo's session below gives false here.
  EXPECT_TRUE(W.Session().KeepsSettings());
}

TEST(Startup, SwitchesNeedHyphensOrSlashAndIgnoreLetterCase) {
  // One or two hyphens or a single slash introduce a switch, and the rest must match as a whole
  // word: "---demo", "//demo" and "-demos" all miss. The empty word is never present, not even for
  // "--" or "/", where nothing follows the prefix.
  const struct {
    QStringList Args;
    const char* Word;
    bool Present;
  } Cases[] = {
      {{"-demo"}, "demo", true},
      {{"/DEMO"}, "demo", true},
      {{"/Hell", "-x"}, "hell", true},
      {{"demo"}, "demo", false},
      {{"--demo"}, "demo", true},
      {{"--Hell"}, "hell", true},
      {{"---demo"}, "demo", false},
      {{"//demo"}, "demo", false},
      {{"-demos"}, "demo", false},
      {{"--"}, "", false},
      {{"-"}, "demo", false},
      {{"/"}, "", false},
      {{"-protokoll", "-einstellungen"}, "einstellungen", true},
      {{}, "demo", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.join(' ').toStdString() + " / " + C.Word);
    EXPECT_EQ(HasSwitch(C.Args, QString::fromUtf8(C.Word)), C.Present);
  }
}

// An argument that is no switch of the window is named in one line that
// lists the known ones; the known ones in any spelling pass.
TEST(Startup, UnknownSwitchIsNamedWithTheKnownOnes) {
  // The text names the argument as typed, hyphens included. A known switch before it does not hide
  // it, and both a plain word such as "datei.ini" and a bare "--" count as unknown.
  const struct {
    QStringList Args;
    const char* Unknown;  // null: every argument is known
  } Cases[] = {
      {{}, nullptr},
      {{"--demo", "-HELL", "/protokoll", "--einstellungen"}, nullptr},
      {{"--dmeo"}, "--dmeo"},
      {{"--demo", "-x"}, "-x"},
      {{"datei.ini"}, "datei.ini"},
      {{"--"}, "--"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.join(' ').toStdString());
    const QString Text = UnknownSwitchText(C.Args);
    // A null entry stands for an empty text; the loop goes on here because the format below needs
    // a word to fill in.
    if (!C.Unknown) {
      EXPECT_TRUE(Text.isEmpty()) << qPrintable(Text);
      continue;
    }
    EXPECT_EQ(Text, QStringLiteral("kp-zentrovia: unbekannter Schalter "
                                   "\"%1\" – bekannt sind --demo, --hell, "
                                   "--protokoll, --einstellungen, --help und "
                                   "--version.")
                        .arg(QString::fromUtf8(C.Unknown)));
  }
}

// Every switch but "demo" counts only together with it.
TEST(Startup, PlanFollowsTheSwitches) {
  // The second row repeats the first one's plan although it has three switches, since none of them
  // counts without the demo. In a normal start -1 means no choice by the plan and an empty Skin
  // leaves it to the INI file. The demo always sets a skin, the dark one unless "hell" is given,
  // so a stored skin has no say.
  const struct {
    QStringList Args;
    bool Demo;
    std::optional<TAppSkin> Skin;
    int ChartRange, SelectTarget, ClientHeight;
    bool ShowLogPage, OpenSettings, Welcome;
  } Cases[] = {
      {{}, false, std::nullopt, -1, -1, 760, false, false, true},
      {{"-hell", "-protokoll", "/einstellungen"},
       false,
       std::nullopt,
       -1,
       -1,
       760,
       false,
       false,
       true},
      {{"/Demo"}, true, skDark, 2, 1, 800, false, false, false},
      {{"--demo", "--hell", "--protokoll"},
       true,
       skLight,
       2,
       1,
       800,
       true,
       false,
       false},
      {{"/DEMO", "/HELL"}, true, skLight, 2, 1, 800, false, false, false},
      {{"-DEMO", "-Protokoll"}, true, skDark, 2, 1, 800, true, false, false},
      {{"-demo", "/Einstellungen"},
       true,
       skDark,
       2,
       1,
       800,
       false,
       true,
       false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.join(' ').toStdString());
    const TStartPlan P = PlanStart(C.Args);
    EXPECT_EQ(P.Demo, C.Demo);
    EXPECT_EQ(P.Skin, C.Skin);
    EXPECT_EQ(P.ChartRange, C.ChartRange);
    EXPECT_EQ(P.SelectTarget, C.SelectTarget);
    EXPECT_EQ(P.ClientHeight, C.ClientHeight);
    EXPECT_EQ(P.ShowLogPage, C.ShowLogPage);
    EXPECT_EQ(P.OpenSettings, C.OpenSettings);
    EXPECT_EQ(P.Welcome, C.Welcome);
  }
}

TEST(Startup, NormalStartBuildsTheFormWithItsChoices) {
  TTestWindow W;
  const TFormControls Ui = W.Ui();
  EXPECT_FALSE(W->Plan().Demo);
  // The 760 is the plan's ClientHeight for a normal start; the demo's 800 is checked further down.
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
  // The port edit follows the method: index 0 is ICMP, which has no port.
  EXPECT_FALSE(Ui.edPort->isEnabled());

  ASSERT_EQ(Ui.cbRange->count(), 5);
  EXPECT_EQ(Ui.cbRange->itemText(0), QStringLiteral("5 Minuten"));
  EXPECT_EQ(Ui.cbRange->itemText(4), QStringLiteral("24 Stunden"));
  // The plan's ChartRange is -1 here, so the box shows its own default, the second entry.
  EXPECT_EQ(Ui.cbRange->currentIndex(), 1);

  EXPECT_EQ(Ui.spChart->sizes().value(1), 210);  // the chart band
  // The targets table shows its model through the sort proxy.
  EXPECT_EQ(Ui.sgTargets->model(), &W->TargetsPanel().Shown());
  // The cast brings both sides to the same pointer type for the comparison.
  EXPECT_EQ(Ui.sgEvents->model(), static_cast<const QAbstractItemModel*>(
                                      &W->OutageLogPanel().Model()));
  EXPECT_TRUE(RepaintTimer(*W)->isActive());
  EXPECT_EQ(RepaintTimer(*W)->interval(), 250);
  // No column is sorted at first, so the targets stand in the order of the list.
  EXPECT_EQ(W->TargetsPanel().SortColumn(), -1);
  EXPECT_TRUE(W->TargetsPanel().SortAscending());
}

TEST(Startup, StatusLabelSitsInTheStatusBar) {
  TTestWindow W;
  const TFormControls Ui = W.Ui();
  // Asks the parent for its top-level window, so the label may sit at any depth below it.
  EXPECT_EQ(Ui.lblStatus->parentWidget()->window(), W.Window.get());
  EXPECT_TRUE(Ui.sbMain->isAncestorOf(Ui.lblStatus));
  EXPECT_EQ(Ui.lblStatus->contentsMargins().left(), 8);
  EXPECT_FALSE(Ui.lblStatus->wordWrap());
}

// What the session says at start reaches the status line; a run starts
// only when the settings ask for it and there are targets.
TEST(Startup, StatusAtStartSaysHowToBeginOrThatTheRunStarted) {
  // Shared by the last two cases, which thus differ in the auto-start key alone.
  const QString OneTarget = QStringLiteral(
      "[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\nAdresse=127.0.0.1\r\n");
  const struct {
    const char* What;
    QString Ini;
    bool Running;
    QString Status;
  } Cases[] = {
      {"no INI file", QString(), false, NoTargetsText},
      {"auto-start without targets",
       "[Ueberwachung]\r\nAutoStart=1\r\n[Ziele]\r\nAnzahl=0\r\n", false,
       NoTargetsText},
      {"targets without auto-start",
       "[Ueberwachung]\r\nAutoStart=0\r\n" + OneTarget, false, StoppedText},
      {"targets with auto-start",
       "[Ueberwachung]\r\nAutoStart=1\r\n" + OneTarget, true,
       QStringLiteral("Überwachung gestartet: 1 Ziele.")},
  };
  TStartPlan Plan;  // a normal start on a session with a scripted source
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TSessionWindow W(C.Ini, Plan);
    EXPECT_EQ(W.Session().Running(), C.Running);
    // Checks the source as well as the session's flag: a stopped start must not have started one
    // even for a moment.
    EXPECT_EQ(W.S.Sources.Started, C.Running ? 1 : 0);
    EXPECT_EQ(W.Ui().lblStatus->text(), C.Status);
  }
}

TEST(Startup, PortEditTakesAtMostFiveDigits) {
  TTestWindow W;
  QLineEdit* Port = W.Ui().edPort;
  // Switches to TCP first, because a disabled edit takes no keys.
  W.Ui().cbMethod->setCurrentIndex(1);
  EXPECT_TRUE(Port->isEnabled());
  // The letter, the hyphen and the blank are dropped, leaving 4, 4, 3, 1, 2; then the edit is full
  // and the last 3, 4 and 5 are refused.
  QTest::keyClicks(Port, "4a4-3 12345");
  EXPECT_EQ(Port->text(), QStringLiteral("44312"));
  W.Ui().cbMethod->setCurrentIndex(0);
  EXPECT_FALSE(Port->isEnabled());
}

TEST(Startup, EnterInEveryInputEditAdds) {
  TTestWindow W;
  const TFormControls Ui = W.Ui();
  // Enter in the port edit with an empty address edit asks for an address.
  Ui.cbMethod->setCurrentIndex(1);
  // Goes out while the address edit is still empty, so the attempt ends in a message and adds no
  // target.
  QTest::keyClick(Ui.edPort, Qt::Key_Return);
  ASSERT_EQ(W.Prompts->Messages.size(), 1);
  EXPECT_EQ(W.Prompts->Messages[0],
            QStringLiteral("Bitte eine IP-Adresse oder einen Hostnamen "
                           "eingeben."));
  EXPECT_TRUE(Targets(W).IsEmpty());

  // The method is still TCP from above, so the port typed here is what the new target gets.
  Ui.edPort->setText("443");
  Ui.edAddress->setText("127.0.0.1");
  QTest::keyClick(Ui.edName, Qt::Key_Enter);  // the keypad's Enter
  ASSERT_EQ(Targets(W).Count(), 1);
  EXPECT_EQ(Targets(W).At(0).Port, 443);

  Ui.edAddress->setText("127.0.0.2");
  QTest::keyClick(Ui.edAddress, Qt::Key_Return);
  EXPECT_EQ(Targets(W).Count(), 2);
  // Still the one message from the first attempt: both later adds went through without a prompt.
  EXPECT_EQ(W.Prompts->Messages.size(), 1);
}

TEST(Startup, OtherKeysStayWithTheEdit) {
  TTestWindow W;
  // Digits and dots are plain input; without Enter nothing is added.
  QTest::keyClicks(W.Ui().edAddress, "10.0.0.1");
  EXPECT_EQ(W.Ui().edAddress->text(), QStringLiteral("10.0.0.1"));
  EXPECT_TRUE(Targets(W).IsEmpty());
}

TEST(Startup, ReviewPromptFollowsHalfASecondAfterANormalStart) {
  TTestWindow W;
  EXPECT_EQ(W.Prompts->ReviewPrompts, 0);  // queued, never inside start-up
  // Runs the event loop for 700 ms, which leaves 200 ms to spare after the half second.
  QTest::qWait(700);
  EXPECT_EQ(W.Prompts->ReviewPrompts, 1);
}

TEST(Startup, DemoStartHasNoReviewPromptAndItsOwnSize) {
  TTestWindow W({"/Demo"});
  EXPECT_TRUE(W->Plan().Demo);
  EXPECT_FALSE(W.Session().KeepsSettings());  // the demo's own session
  EXPECT_TRUE(W.Session().Running());
  EXPECT_EQ(W->size(), QSize(1180, 800));
  // Index 2 comes from the demo's plan; a normal start shows index 1.
  EXPECT_EQ(W.Ui().cbRange->currentIndex(), 2);
  EXPECT_EQ(W.Ui().tcMain->currentWidget(), W.Ui().tiMonitor);
  EXPECT_TRUE(RepaintTimer(*W)->isActive());
  // The same wait as in the normal start, so a prompt would have come by now if one had been
  // queued.
  QTest::qWait(700);
  EXPECT_EQ(W.Prompts->ReviewPrompts, 0);
}

TEST(Startup, DemoStartCreatesNoDataFolder) {
  TTestWindow W({"-demo"});
  // A normal start creates this folder; the demo must leave the user's disk as it was.
  EXPECT_FALSE(QDir(W.Config.AppDir()).exists());
  EXPECT_EQ(W.Session().Settings().LogDir, QString::fromUtf8(DemoLogDir));
}

TEST(Startup, LogTabOpensOnlyInDemoMode) {
  // Both windows are open at the same time here, so the demo switch of the first must not reach
  // the second.
  TTestWindow Demo({"-DEMO", "-Protokoll"});
  EXPECT_EQ(Demo.Ui().tcMain->currentWidget(), Demo.Ui().tiLog);
  TTestWindow Normal({"-protokoll"});
  EXPECT_FALSE(Normal->Plan().Demo);
  EXPECT_EQ(Normal.Ui().tcMain->currentWidget(), Normal.Ui().tiMonitor);
}

TEST(Startup, CloseAndReopenKeepsTheWindowUsable) {
  TTestWindow W;
  W.Ui().edAddress->setText("127.0.0.1");
  W.Ui().btnAdd->click();
  // Work on a copy: ApplySettings is the way to put changed settings in force.
  TMonSettings S = W.Session().Settings();
  S.AutoStart = false;  // saved with the target at the close
  W.Session().ApplySettings(S);
  W.Close();
  EXPECT_EQ(W.Window, nullptr);
  W.Reopen();
  // The target can only have come from the INI file, as the first window and its session are gone.
  EXPECT_EQ(Targets(W).Count(), 1);
  EXPECT_FALSE(W.Session().Running());
  EXPECT_EQ(W.Ui().lblStatus->text(), StoppedText);
}

TEST(Startup, SkinComesFromTheSwitchesOrTheIniFile) {
  // A missing key and an unknown name differ: without the key the skin is dark, while "Nacht"
  // gives the light one. Blanks around the name and small letters do not matter. In the demo a
  // stored "Hell" is passed over, and the switch "hell" works only there.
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
    // Passes a null string when the case has no file; an INI text without the skin key is a case
    // of its own.
    TTestWindow W(C.Args, C.Ini ? QString::fromUtf8(C.Ini) : QString());
    EXPECT_EQ(W->Skin().Kind(), C.Skin);
    EXPECT_EQ(SkinAction(*W, C.Skin)->isChecked(), true);
  }
}

TEST(Startup, DemoSelectsTheSecondTarget) {
  TTestWindow W({"-demo"});
  // Stops here with a short list, since At(1) below needs two targets.
  ASSERT_GE(Targets(W).Count(), 2);
  // Positions count from 0, so the plan's SelectTarget of 1 is the second target. The pointers are
  // compared, so it has to be the very object in the session's list.
  EXPECT_EQ(W->TargetsPanel().Selected(), &Targets(W).At(1));
  // Selecting a target also fills the input edits with its data.
  EXPECT_EQ(W.Ui().edAddress->text(), Targets(W).At(1).Address);
}

TEST(Startup, SettingsSwitchOpensTheDialogHalfASecondLaterInDemoOnly) {
  int Opened = 0;
  // Returns false, so the dialog counts as cancelled and no settings or skin change follows.
  const auto Count = [&Opened](TMonSettings&, TAppSkin&, const QString&,
                               const QString&) {
    ++Opened;
    return false;
  };
  TTestWindow Demo({"-demo", "/Einstellungen"});
  // Setting the answer after the window was built is early enough, because the dialog opens only
  // from the event loop.
  Demo.Prompts->SettingsAnswer = Count;
  TTestWindow Normal({"-einstellungen"});
  Normal.Prompts->SettingsAnswer = Count;
  EXPECT_EQ(Opened, 0);  // queued, never inside start-up
  QTest::qWait(700);
  // Both windows share the counter and both had time to open their dialog, so 1 means that the
  // normal start opened none.
  EXPECT_EQ(Opened, 1);
}

TEST(Startup, ClosingDuringARunWritesTheStopEventAndSaves) {
  TSessionWindow W;
  W.Ui().edAddress->setText("127.0.0.1");
  W.Ui().btnAdd->click();
  W.Ui().btnStart->click();
  ASSERT_TRUE(W.Session().Running());
  // Fetched while the session still exists; after Close there is none to ask.
  const QString LogFile = W.Session().OutageLogPath();
  W.Close();

  // Closing has to end the sources too: none may be left alive once the window is gone.
  EXPECT_TRUE(W.S.Sources.ShutDown);
  EXPECT_EQ(W.S.Sources.Alive, 0);
  QFile Log(LogFile);
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  // The log's lines end in CR LF, so a finished last line leaves an empty string at the end of the
  // list.
  const QStringList Lines =
      QString::fromUtf8(Log.readAll()).split(QStringLiteral("\r\n"));
  // Keeps the index Lines.size() - 2 used below from going negative.
  ASSERT_GE(Lines.size(), 2);
  // The last line is the stop of the run, the reason first in its details.
  const QString Last =
      Lines.last().isEmpty() ? Lines.value(Lines.size() - 2) : Lines.last();
  EXPECT_TRUE(Last.contains(QStringLiteral("Programm beendet, Laufzeit ")))
      << Last.toStdString();
  // Opened after the close, so it shows what the closed window left behind; the test never calls
  // Save itself.
  const TMemIniFile Ini(W.S.IniPath());
  EXPECT_EQ(Ini.ReadString("Ziel.1", "Adresse", {}),
            QStringLiteral("127.0.0.1"));
}

}  // namespace
