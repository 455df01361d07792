// The status line, the window title, the command captions and the settings
// summary, as the window shows them when its session reports.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

// The title expected whenever no outage count is shown: before the run starts and again after it
// has stopped.
const QString NormalTitle =
    QStringLiteral("KP-Zentrovia – Dauerüberwachung von IP-Adressen");

// Two status lines work on one session here: the window's own, which reacts to what the session
// reports, and StatusLine, which belongs to the fixture. Tests change the session or its targets,
// call Refresh and then read Label and TitleWindow.
class Status : public ::testing::Test {
 protected:
  TMonitorSession& Session() const { return W.Session(); }
  TTarget& Target(int I) const { return Session().StartingTargets().At(I); }

  void AddTargets(int Count) {
    QStringList Addresses;
    for (int I = 0; I < Count; ++I)
      Addresses.append(QStringLiteral("127.0.0.%1").arg(I + 1));
    Session().AddTargets(Addresses, {}, ckIcmp, 0, {});
  }
  // Writes the states in list order from target 0 on, so the list must not be longer than the
  // number of targets. Nothing is reported to the window; a Refresh has to follow before the text
  // is read.
  void SetStates(std::initializer_list<TTargetState> States) {
    int I = 0;
    for (TTargetState S : States) Target(I++).State = S;
  }

  // The status line of its own on the window's session, on a clock the
  // test steps; the window's own line shows the session's messages.
  QString Line() const { return Label.text(); }
  // Moves the clock only; the text changes with the next Refresh.
  void ExpireMessage() { Ticks += TStatusLine::HoldMs; }
  QString Title() const { return TitleWindow.windowTitle(); }

  TSessionWindow W;
  QLabel Label;
  QWidget TitleWindow;
  // Declared before StatusLine because its clock function reads this field. StatusLine comes last,
  // so it is destroyed before the label, widget and session it works on.
  uint64_t Ticks = 1000;
  TStatusLine StatusLine{Label, TitleWindow, W.Session(),
                         [this] { return Ticks; }};
};

TEST_F(Status, AMessageHoldsSixSecondsThenTheSummaryReturns) {
  AddTargets(3);
  Session().RemoveTarget(Target(0).Id);  // the session's status text
  EXPECT_EQ(W.Ui().lblStatus->text(), QStringLiteral("Ziel entfernt."));
  EXPECT_EQ(W->StatusLine().LastMessage(), QStringLiteral("Ziel entfernt."));

  StatusLine.ShowMessage(QStringLiteral("Ziel entfernt."));
  // One tick short of the hold time still shows the message. The single tick added below makes the
  // elapsed time equal to HoldMs, and that already ends it. The summary then counts 2 targets, as
  // one of the three was removed.
  Ticks += TStatusLine::HoldMs - 1;
  StatusLine.Refresh();  // a refresh within the six seconds
  EXPECT_EQ(Line(), QStringLiteral("Ziel entfernt."));

  Ticks += 1;
  StatusLine.Refresh();
  EXPECT_EQ(Line(), QStringLiteral("Überwachung gestoppt  ·  2 Ziele"));

  StatusLine.ShowMessage(QStringLiteral("Neu."));  // replaces at once
  StatusLine.Refresh();
  EXPECT_EQ(Line(), QStringLiteral("Neu."));
}

TEST_F(Status, RunningLineCountsStatesAndTheTotal) {
  AddTargets(7);
  Session().StartMonitoring();
  ASSERT_TRUE(Session().Running());
  // Loss and slow both count as "Warnung", hence 2. Unknown and stopped targets appear only in the
  // total: 1 + 2 + 1 + 1 makes 5 of the 7.
  SetStates({tsUp, tsLoss, tsSlow, tsDown, tsUnknown, tsPaused, tsStopped});
  // 7200 seconds give "2 h 00 min". This clock is separate from Ticks, so the message hold needs
  // its own step.
  W.S.Clock.AdvanceSeconds(2 * 3600);  // the run's age on the session's clock
  ExpireMessage();
  StatusLine.Refresh();
  EXPECT_EQ(Line(),
            QStringLiteral("Überwachung läuft seit 2 h 00 min  ·  7 Ziele: 1 "
                           "erreichbar, 2 Warnung, 1 Ausfall, 1 pausiert"));
}

TEST_F(Status, TitleCountsOutagesOnlyWhileRunning) {
  AddTargets(3);
  SetStates({tsDown, tsDown, tsUp});
  StatusLine.Refresh();
  EXPECT_EQ(Title(), NormalTitle);  // stopped: no count

  Session().StartMonitoring();
  // Set again after each start and stop, so that the expected count does not depend on what those
  // calls do to the states.
  SetStates({tsDown, tsDown, tsUp});
  StatusLine.Refresh();
  EXPECT_EQ(Title(), QStringLiteral("2× AUSFALL – KP-Zentrovia"));
  Target(1).State = tsUp;
  StatusLine.Refresh();
  EXPECT_EQ(Title(), QStringLiteral("1× AUSFALL – KP-Zentrovia"));

  Session().StopMonitoring(QStringLiteral("vom Anwender gestoppt"));
  SetStates({tsDown, tsDown, tsUp});
  StatusLine.Refresh();
  EXPECT_EQ(Title(), NormalTitle);
}

TEST_F(Status, StartCaptionFollowsTheRunInButtonAndMenu) {
  ASSERT_NE(StartAction(*W), nullptr);
  AddTargets(1);
  Session().StartMonitoring();
  // Read without a Refresh or a pass of the event loop: the captions must have changed by the time
  // StartMonitoring returns.
  EXPECT_EQ(W.Ui().btnStart->text(), QStringLiteral("Überwachung stoppen"));
  EXPECT_EQ(StartAction(*W)->text(), QStringLiteral("Überwachung stoppen"));
  Session().StopMonitoring(QStringLiteral("vom Anwender gestoppt"));
  EXPECT_EQ(W.Ui().btnStart->text(), QStringLiteral("Überwachung starten"));
  EXPECT_EQ(StartAction(*W)->text(), QStringLiteral("Überwachung starten"));
}

TEST_F(Status, TargetCommandsNeedASelection) {
  AddTargets(1);
  W.Ui().sgTargets->clearSelection();
  for (QPushButton* B : {W.Ui().btnApply, W.Ui().btnRemove, W.Ui().btnPause})
    EXPECT_FALSE(B->isEnabled()) << B->objectName().toStdString();
  EXPECT_EQ(W.Ui().btnPause->text(), QStringLiteral("Pausieren"));

  SelectTarget(*W, &Target(0));
  for (QPushButton* B : {W.Ui().btnApply, W.Ui().btnRemove, W.Ui().btnPause})
    EXPECT_TRUE(B->isEnabled()) << B->objectName().toStdString();
  // Pauses through the session, not the button, so the caption has to follow the session's report
  // while the selection stays.
  Session().TogglePause(Target(0).Id);
  EXPECT_EQ(W.Ui().btnPause->text(), QStringLiteral("Fortsetzen"));
}

TEST_F(Status, SettingsSummaryInMutedColourMarksTheLogPage) {
  TMonSettings S = Session().Settings();
  S.IntervalSec = 5;
  ASSERT_TRUE(WaitForEventList(*W));
  Session().ApplySettings(S);
  EXPECT_EQ(W.Ui().lblInfo->text(), Session().Settings().Summary());
  EXPECT_TRUE(
      W.Ui().lblInfo->text().startsWith(QStringLiteral("Intervall 5 s")));
  // QColor::name() returns lower-case hex digits; the comparison ignores case so that the style
  // sheet may spell them either way.
  EXPECT_TRUE(W.Ui().lblInfo->styleSheet().contains(
      ToQColor(W->Skin().Colors().MutedText).name(), Qt::CaseInsensitive));
  EXPECT_TRUE(W->OutageLogPanel().Changed());
}

}  // namespace
