// The window from the keyboard: Tab leaves the tables (the arrows move
// inside them), Ctrl+Tab / Ctrl+PgDown and back switch the pages, Entf in
// the targets table removes the selected target after the question, Ctrl+Q
// ends the program.
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

// Sends key presses to a demo window that is shown and active, then looks at the focus, the
// selected row, the current page or the targets. SetUp has to activate the window first, because
// Qt moves the keyboard focus only inside an active one, and FocusOn puts a test on a known
// control before it presses a key. FocusName only serves the failure messages, and says "none"
// when no control has the focus.
QString FocusName() {
  const QWidget* Focus = QApplication::focusWidget();
  return Focus ? Focus->objectName() : QStringLiteral("none");
}

// The demo window, shown and active, so that the focus moves as for a user.
class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    W->show();
    W->activateWindow();
    // A fatal failure here keeps the test body from running, so no test goes on without an active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*W));
  }
  void FocusOn(QWidget* Control) {
    Control->setFocus(Qt::TabFocusReason);
    // Delivers pending events first, so that the check below sees the settled focus.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), Control) << qPrintable(FocusName());
  }

  TTestWindow W{{"-demo"}};
};

TEST_F(Keyboard, TabLeavesEitherTableAndArrowsMoveInside) {
  const struct {
    int Page;
    // A pointer to member, since the controls exist only once the fixture has built its window.
    QTableView* TFormControls::*Table;
  } Cases[] = {{0, &TFormControls::sgTargets}, {1, &TFormControls::sgEvents}};
  // The log table is filled with a delay, and the steps below need its rows up to index 2.
  WaitForEventList(*W);
  for (const auto& C : Cases) {
    W.Ui().tcMain->setCurrentIndex(C.Page);
    QTableView* Table = W.Ui().*C.Table;
    SCOPED_TRACE(Table->objectName().toStdString());
    FocusOn(Table);
    Table->selectRow(1);
    QTest::keyClick(Table, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), Table);
    // Down moves from row 1 to row 2; the Tab below must leave that selection alone.
    EXPECT_EQ(Table->selectionModel()->selectedRows().value(0).row(), 2);

    QTest::keyClick(Table, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), Table) << qPrintable(FocusName());
    EXPECT_EQ(Table->selectionModel()->selectedRows().value(0).row(), 2);
    FocusOn(Table);
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
    QTest::keyClick(Table, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), Table) << qPrintable(FocusName());
  }
}

TEST_F(Keyboard, CtrlTabAndCtrlPageKeysSwitchThePagesFromAnyControl) {
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
  } Keys[] = {
      {Qt::Key_Tab, Qt::ControlModifier},
      {Qt::Key_PageDown, Qt::ControlModifier},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
      {Qt::Key_PageUp, Qt::ControlModifier},
  };
  QTabWidget* Pages = W.Ui().tcMain;
  for (QWidget* Start : {static_cast<QWidget*>(W.Ui().sgTargets),
                         static_cast<QWidget*>(W.Ui().edAddress)})
    for (const auto& K : Keys) {
      SCOPED_TRACE(Start->objectName().toStdString() + " key " +
                   std::to_string(K.Key));
      Pages->setCurrentIndex(0);
      FocusOn(Start);
      QTest::keyClick(Start, K.Key, K.Modifiers);
      // Each key leads from page 0 to page 1, the backward ones too, so switching wraps around at
      // the ends.
      EXPECT_EQ(Pages->currentIndex(), 1);
      // Goes to whichever control has the focus now, because the page switch may have hidden
      // Start.
      QTest::keyClick(QApplication::focusWidget(), K.Key, K.Modifiers);
      EXPECT_EQ(Pages->currentIndex(), 0);
    }
}

TEST_F(Keyboard, DeleteInTheTableRemovesTheSelectedTargetAfterTheQuestion) {
  QTableView* Table = W.Ui().sgTargets;
  FocusOn(Table);
  const TTarget* Chosen = W->TargetsPanel().Selected();
  ASSERT_NE(Chosen, nullptr);
  // Put together before the confirmed delete, after which Chosen may no longer point at a target.
  const QString Question =
      QStringLiteral(
          "Ziel \"%1\" (%2) aus der Überwachung entfernen?\r\n"
          "Das Ausfallprotokoll bleibt erhalten.")
          .arg(Chosen->DisplayName(), Chosen->AddressText());
  const int Before = W.Session().Targets().Count();

  // No answer is queued, which the prompts take as a No; the question is asked but the target
  // stays.
  QTest::keyClick(Table, Qt::Key_Delete);  // answered No
  EXPECT_EQ(W.Prompts->Questions, QStringList{Question});
  EXPECT_EQ(W.Session().Targets().Count(), Before);

  W.Prompts->ConfirmAnswers = {true};
  QTest::keyClick(Table, Qt::Key_Delete);
  EXPECT_EQ(W.Prompts->Questions.size(), 2);
  EXPECT_EQ(W.Session().Targets().Count(), Before - 1);

  // In an edit the key deletes a character and asks nothing.
  FocusOn(W.Ui().edName);
  W.Ui().edName->setText(QStringLiteral("ab"));
  W.Ui().edName->setCursorPosition(0);
  QTest::keyClick(W.Ui().edName, Qt::Key_Delete);
  EXPECT_EQ(W.Ui().edName->text(), "b");
  EXPECT_EQ(W.Prompts->Questions.size(), 2);
}

TEST_F(Keyboard, CtrlQEndsTheProgram) {
  // Has to listen before the key is pressed, or the signal would be missed.
  QSignalSpy Closed(W.Window.get(), &TfrmMain::Closed);
  FocusOn(W.Ui().edAddress);
  QTest::keyClick(W.Ui().edAddress, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(Closed.count(), 1);
  EXPECT_FALSE(W->isVisible());
}

}  // namespace
