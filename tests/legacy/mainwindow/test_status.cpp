// The status line, the window title, the command captions and the settings
// summary.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

// Checks what the main window tells its user about a run: status line, title, button captions and
// settings summary. The fixture writes target states and the run flag straight into the window, so
// nothing has to be probed, then calls the matching update method and compares the German texts in
// full. A message from ShowStatus covers the summary until its deadline, so a test that wants the
// summary back lets the message expire first.
const QString NormalTitle =
    QStringLiteral("KP-Zentrovia – Dauerüberwachung von IP-Adressen");

class Status : public ::testing::Test {
 protected:
  void AddStates(std::initializer_list<TTargetState> States) {
    QStringList Addresses;
    for (size_t I = 0; I < States.size(); ++I)
      Addresses.append(QStringLiteral("127.0.0.%1").arg(I + 1));
    int Skipped = 0;
    TTarget* Last = nullptr;
    W->AddTarget(Addresses, {}, ckIcmp, 0, Skipped, Last);
    int I = 0;
    for (TTargetState S : States) W->FTargets[I++]->State = S;
  }

  // A run as the status line sees it, without an engine probing anything.
  void PretendRunning(double Hours) {
    W->FRunning = true;
    // Times count in days, so 2.0 hours go back 2/24 of a day.
    W->FStartTime = Now() - Hours / 24.0;
  }

  // Runs before W is destroyed, so the window does not go down with a run flag that no engine
  // stands behind.
  void TearDown() override { W->FRunning = false; }

  QString Line() const { return W.Ui().lblStatus->text(); }
  void ExpireMessage() { W->FStatusUntil = 0; }

  TTestWindow W;
};

TEST_F(Status, AMessageHoldsSixSecondsThenTheSummaryReturns) {
  AddStates({tsStopped, tsStopped});
  const uint64_t Before = TickCount64();
  W->ShowStatus(QStringLiteral("Ziel entfernt."));
  EXPECT_EQ(Line(), QStringLiteral("Ziel entfernt."));
  // The deadline is set between the two clock readings, so it lies between them plus 6000 ms; an
  // exact comparison would fail whenever the tick moves on.
  EXPECT_GE(W->FStatusUntil, Before + 6000);
  EXPECT_LE(W->FStatusUntil, TickCount64() + 6000);

  W->UpdateStatusLine();  // a refresh within the six seconds
  EXPECT_EQ(Line(), QStringLiteral("Ziel entfernt."));

  ExpireMessage();
  W->UpdateStatusLine();
  EXPECT_EQ(Line(), QStringLiteral("Überwachung gestoppt  ·  2 Ziele"));

  W->ShowStatus(QStringLiteral("Neu."));  // a newer message replaces at once
  W->UpdateStatusLine();
  EXPECT_EQ(Line(), QStringLiteral("Neu."));
}

TEST_F(Status, RunningLineCountsStatesAndTheTotal) {
  // Loss and slow add up to 2 Warnung. Unknown and stopped appear only in the total, so the four
  // figures sum to 5 of 7.
  AddStates({tsUp, tsLoss, tsSlow, tsDown, tsUnknown, tsPaused, tsStopped});
  PretendRunning(2.0);
  ExpireMessage();
  W->UpdateStatusLine();
  EXPECT_EQ(Line(),
            QStringLiteral("Überwachung läuft seit 2 h 00 min  ·  7 Ziele: 1 "
                           "erreichbar, 2 Warnung, 1 Ausfall, 1 pausiert"));
}

TEST_F(Status, TitleCountsOutagesOnlyWhileRunning) {
  AddStates({tsDown, tsDown, tsUp});
  W->UpdateStatusLine();
  EXPECT_EQ(W->windowTitle(), NormalTitle);  // stopped: no count

  PretendRunning(0.1);
  W->UpdateStatusLine();
  EXPECT_EQ(W->windowTitle(), QStringLiteral("2× AUSFALL – KP-Zentrovia"));
  W->FTargets[1]->State = tsUp;
  W->UpdateStatusLine();
  EXPECT_EQ(W->windowTitle(), QStringLiteral("1× AUSFALL – KP-Zentrovia"));

  W->FRunning = false;
  W->UpdateStatusLine();
  EXPECT_EQ(W->windowTitle(), NormalTitle);
}

TEST_F(Status, StartCaptionFollowsTheRunInButtonAndMenu) {
  if (!W->FMiStart) W->FMiStart = new QAction(W.Window.get());
  W->FRunning = true;
  W->UpdateButtons();
  EXPECT_EQ(W.Ui().btnStart->text(), QStringLiteral("Überwachung stoppen"));
  EXPECT_EQ(W->FMiStart->text(), QStringLiteral("Überwachung stoppen"));
  W->FRunning = false;
  W->UpdateButtons();
  EXPECT_EQ(W.Ui().btnStart->text(), QStringLiteral("Überwachung starten"));
  EXPECT_EQ(W->FMiStart->text(), QStringLiteral("Überwachung starten"));
}

TEST_F(Status, TargetCommandsNeedASelection) {
  AddStates({tsStopped});
  W->RedrawTargets();
  W.Ui().sgTargets->clearSelection();
  W->UpdateButtons();
  for (QPushButton* B : {W.Ui().btnApply, W.Ui().btnRemove, W.Ui().btnPause})
    EXPECT_FALSE(B->isEnabled()) << B->objectName().toStdString();
  EXPECT_EQ(W.Ui().btnPause->text(), QStringLiteral("Pausieren"));

  W->SelectTarget(W->FTargets[0].get());
  for (QPushButton* B : {W.Ui().btnApply, W.Ui().btnRemove, W.Ui().btnPause})
    EXPECT_TRUE(B->isEnabled()) << B->objectName().toStdString();
  // Active is changed directly here, so the caption follows only once UpdateButtons runs.
  W->FTargets[0]->Active = false;
  W->UpdateButtons();
  EXPECT_EQ(W.Ui().btnPause->text(), QStringLiteral("Fortsetzen"));
}

TEST_F(Status, SettingsSummaryInMutedColourMarksTheLogPage) {
  W->FSettings.IntervalSec = 5;
  // Cleared first, so that the flag found set at the end must come from ShowSettingsSummary.
  W->FEventsDirty = false;
  W->ShowSettingsSummary();
  EXPECT_EQ(W.Ui().lblInfo->text(), W->FSettings.Summary());
  EXPECT_TRUE(W.Ui().lblInfo->styleSheet().contains(
      ToQColor(MutedTextColor()).name(), Qt::CaseInsensitive));
  EXPECT_TRUE(W->FEventsDirty);
}

}  // namespace
