// The target commands as a user reaches them: typing into the input edits,
// pressing the buttons, answering the confirmation. The window reads the
// edits, hands the command to its session and shows what the session says;
// the rules of the commands are the session's (tests/core).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TargetsModel.h"
#include "TestWindow.h"

namespace {

// The ending that the session's message for an added target carries while monitoring is stopped.
const QString Stopped =
    QStringLiteral(" – Überwachung ist gestoppt, mit F5 starten.");
const QString SelectFirst =
    QStringLiteral("Bitte zuerst ein Ziel in der Tabelle auswählen.");

// Tests fill the controls, click a button or trigger an action, and then compare the session's
// targets and events with the table, the status text and the recorded prompts. The session is not
// started here, so no run changes the targets in between.
class Targets : public ::testing::Test {
 protected:
  // Types into the input controls and clicks "Hinzufügen".
  void Add(const QString& Address, const QString& Name = {}, int Port = 0) {
    // All four inputs are set each time, since method and port survive an earlier add. A port of
    // 443 picks method index 1 and types "443"; a port of 0 picks index 0 and empties the port
    // edit.
    Ui().edAddress->setText(Address);
    Ui().edName->setText(Name);
    Ui().cbMethod->setCurrentIndex(Port > 0 ? 1 : 0);
    Ui().edPort->setText(Port > 0 ? QString::number(Port) : QString());
    QTest::mouseClick(Ui().btnAdd, Qt::LeftButton);
  }

  // Clicks the table row that shows T, as a user does (coming from another
  // row, so that the target is copied into the inputs).
  void Select(const TTarget& T) {
    const int Row = W->TargetsPanel().RowOf(&T);
    // Fails here when the table does not show the target. Like the check below, it leaves only
    // this helper, not the test.
    ASSERT_GE(Row, 0);
    Ui().sgTargets->clearSelection();
    Ui().sgTargets->selectRow(Row);
    // Compares addresses, so T must be the target in the session's list and not a copy.
    ASSERT_EQ(W->TargetsPanel().Selected(), &T);
  }

  QString Status() const { return Ui().lblStatus->text(); }
  TFormControls Ui() const { return W.Ui(); }
  TMonitorSession& Session() const { return W.Session(); }
  // Gives write access to the session's own target, so tests can prepare values and see changes
  // through a reference they keep.
  TTarget& Target(int I) const { return Session().StartingTargets().At(I); }
  int Count() const { return Session().Targets().Count(); }
  int Rows() const { return W->TargetsPanel().Model().rowCount(); }
  // Needs at least one event; last() must not be called on an empty list.
  const TMonEvent& LastEvent() const { return Session().Events().last(); }
  // Hands out the recorded list itself, so a test can clear it before the step it wants to look
  // at.
  QStringList& Messages() const { return W.Prompts->Messages; }

  TSessionWindow W;
};

TEST_F(Targets, AddingReadsTheInputsAndClearsThem) {
  Add("127.0.0.1", "  Router Halle 2 ", 443);
  ASSERT_EQ(Count(), 1);
  const TTarget& T = Target(0);
  EXPECT_EQ(T.Address, QStringLiteral("127.0.0.1"));
  // The spaces around the typed name are removed; those inside it stay.
  EXPECT_EQ(T.Name, QStringLiteral("Router Halle 2"));
  EXPECT_EQ(T.Kind, ckTcp);
  EXPECT_EQ(T.Port, 443);
  EXPECT_EQ(Status(), "Ziel Router Halle 2 hinzugefügt" + Stopped);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(W->TargetsPanel().Model().data(
                W->TargetsPanel().Model().index(0, tcName), Qt::DisplayRole),
            QStringLiteral("Router Halle 2"));

  // The inputs clear for the next address; check and port stay.
  EXPECT_TRUE(Ui().edAddress->text().isEmpty());
  EXPECT_TRUE(Ui().edName->text().isEmpty());
  EXPECT_EQ(Ui().cbMethod->currentIndex(), 1);
  EXPECT_EQ(Ui().edPort->text(), QStringLiteral("443"));
  EXPECT_EQ(W->TargetsPanel().Selected(), &T);
  EXPECT_TRUE(Messages().isEmpty());

  // Several targets: the input as typed names them in the event, and the
  // last one is selected.
  Add(" 127.0.0.2-5 ", "Halle");
  // The range 2-5 stands for four addresses, which with the first target makes five. The event
  // keeps the range as one text, without the outer spaces.
  ASSERT_EQ(Count(), 5);
  EXPECT_EQ(Rows(), 5);
  EXPECT_EQ(LastEvent().Address, QStringLiteral("127.0.0.2-5"));
  EXPECT_EQ(W->TargetsPanel().Selected(), &Target(4));
}

TEST_F(Targets, NothingAddedLeavesTheInputForCorrecting) {
  Add("127.0.0.1", {}, 443);
  // The first add emptied the address edit, so what is found there afterwards was typed for this
  // second, refused attempt.
  Add("127.0.0.1", {}, 443);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Status(),
            QStringLiteral("0 Ziele hinzugefügt, 1 übersprungen (bereits "
                           "vorhanden oder mehr als 2000 Ziele)."));
  EXPECT_EQ(Ui().edAddress->text(), QStringLiteral("127.0.0.1"));
}

// An IPv6 literal typed in any spelling is one target, shown in its
// canonical form; a range of IPv6 addresses is refused.
TEST_F(Targets, IPv6AddressesAreAddedInTheirCanonicalForm) {
  Add("2001:DB8:0:0::1", "Kamera", 443);
  ASSERT_EQ(Count(), 1);
  // Lower case and with the zeros shortened, although it was typed in capitals with some zeros
  // written out.
  EXPECT_EQ(Target(0).Address, "2001:db8::1");
  EXPECT_EQ(W->TargetsPanel().Model().data(
                W->TargetsPanel().Model().index(0, tcAddress), Qt::DisplayRole),
            QStringLiteral("2001:db8::1"));
  // With a port the address goes into brackets, as its own colons would otherwise run into the
  // port.
  EXPECT_EQ(LastEvent().Address, "[2001:db8::1]:443");

  // Brackets are accepted on input and dropped. The duplicate is found on the canonical form, so a
  // different spelling does not give a second target.
  Add("[2001:db8::1]", {}, 443);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Status(),
            QStringLiteral("0 Ziele hinzugefügt, 1 übersprungen (bereits "
                           "vorhanden oder mehr als 2000 Ziele)."));

  Add("2001:db8::1-9");
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Messages().last(),
            QString::fromUtf8("Ungültiger Bereich: \"2001:db8::1-9\""));
}

TEST_F(Targets, RefusedInputLeavesTheListAlone) {
  // A null Message stands for the long port text below. In the second case the first address is
  // valid, yet nothing is added: one bad entry refuses the whole input. Ports 0 and 65536 lie just
  // outside the range 1 to 65535.
  const struct {
    const char* Address;
    int Method;
    const char* Port;
    const char* Message;
  } Cases[] = {
      {"   ", 0, "", "Bitte eine IP-Adresse oder einen Hostnamen eingeben."},
      {"127.0.0.1 b@d", 0, "", "Ungültige Adresse: \"b@d\""},
      {"127.0.0.9-1", 0, "",
       "Bereich \"127.0.0.9-1\": die Endadresse liegt vor der Startadresse."},
      {"127.0.0.1", 1, "", nullptr},
      {"127.0.0.1", 1, "0", nullptr},
      {"127.0.0.1", 1, "65536", nullptr},
  };
  const QString PortMessage = QStringLiteral(
      "Bitte für die TCP-Prüfung einen Port zwischen 1 und 65535 angeben "
      "(z. B. 443 für HTTPS, 3389 für RDP, 445 für Dateifreigaben).");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Address);
    // Cleared for each case, so the comparison below also shows that exactly one message came.
    Messages().clear();
    // The edits are filled directly because Add cannot express a TCP check with an empty or zero
    // port.
    Ui().edAddress->setText(QString::fromUtf8(C.Address));
    Ui().cbMethod->setCurrentIndex(C.Method);
    Ui().edPort->setText(C.Port);
    W.Ui().btnAdd->click();
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(Session().Events().isEmpty());
    EXPECT_EQ(Messages(), QStringList{C.Message ? QString::fromUtf8(C.Message)
                                                : PortMessage});
  }
}

TEST_F(Targets, SelectingCopiesTheTargetIntoTheInputs) {
  Add("127.0.0.1", "Drucker", 9100);
  Add("127.0.0.2", "NAS");
  // Adding left the second target selected, so this is a real change of row and the inputs must be
  // filled from the first target.
  Select(Target(0));
  EXPECT_EQ(Ui().edAddress->text(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(Ui().edName->text(), QStringLiteral("Drucker"));
  EXPECT_EQ(Ui().cbMethod->currentIndex(), 1);
  EXPECT_TRUE(Ui().edPort->isEnabled());
  EXPECT_EQ(Ui().edPort->text(), QStringLiteral("9100"));
  Select(Target(1));
  EXPECT_EQ(Ui().edName->text(), QStringLiteral("NAS"));
  EXPECT_EQ(Ui().cbMethod->currentIndex(), 0);
  EXPECT_FALSE(Ui().edPort->isEnabled());
  // The port of the target selected before must not stay behind in the disabled edit.
  EXPECT_TRUE(Ui().edPort->text().isEmpty());
}

TEST_F(Targets, CommandsWithoutSelectionAskForOne) {
  Add("127.0.0.1");
  Ui().sgTargets->clearSelection();
  ASSERT_EQ(W->TargetsPanel().Selected(), nullptr);
  Messages().clear();
  W.Ui().btnApply->click();  // disabled: no click reaches it
  // The actions still reach the window while the buttons are disabled, so each command has to
  // check the selection itself.
  Trigger(*W, "actRemove");
  Trigger(*W, "actResetStats");
  Trigger(*W, "actPause");  // nothing without a target
  // Four commands give two messages: the disabled button and the pause action stay silent, and the
  // reset has its own text that points to the command for all targets.
  EXPECT_EQ(Messages(),
            (QStringList{SelectFirst,
                         "Bitte zuerst ein Ziel in der Tabelle auswählen "
                         "(alle Ziele: Menü \"Überwachung\")."}));
  // The missing selection is noticed before the confirmation is asked.
  EXPECT_TRUE(W.Prompts->Questions.isEmpty());
  EXPECT_TRUE(Target(0).Active);
  EXPECT_FALSE(Ui().btnApply->isEnabled());
  EXPECT_FALSE(Ui().btnRemove->isEnabled());
  EXPECT_FALSE(Ui().btnPause->isEnabled());
}

TEST_F(Targets, ChangingReadsTheInputs) {
  Add("127.0.0.1", "Alt", 80);
  // The reference stays valid through the change: the target is altered in place and not replaced
  // by a new one.
  TTarget& T = Target(0);
  Select(T);
  Ui().edName->setText(" Neu ");
  Ui().edPort->setText("8080");
  QTest::mouseClick(Ui().btnApply, Qt::LeftButton);
  EXPECT_EQ(T.Name, QStringLiteral("Neu"));
  EXPECT_EQ(T.Port, 8080);
  EXPECT_EQ(LastEvent().Kind, ekChanged);
  EXPECT_EQ(Status(), QStringLiteral("Ziel Neu geändert."));
  // The table builds this text from the kind of check and the port, so it shows that the changed
  // port has reached the model.
  EXPECT_EQ(W->TargetsPanel().Model().data(
                W->TargetsPanel().Model().index(0, tcCheck), Qt::DisplayRole),
            QStringLiteral("TCP 8080"));
}

// The two address check boxes: copied from the selected target, taken by
// "Hinzufügen" and "Übernehmen" (alone too), the second only with the first.
TEST_F(Targets, AddressChecksGoWithAddingAndChanging) {
  auto* Every = W->findChild<QCheckBox*>("chkEveryAddress");
  auto* OneEnough = W->findChild<QCheckBox*>("chkOneAddress");
  // Both boxes are looked up by object name and must exist before they are used.
  ASSERT_TRUE(Every && OneEnough);
  EXPECT_EQ(Every->text(), QString::fromUtf8("Alle Adressen prüfen"));
  EXPECT_EQ(OneEnough->text(),
            QStringLiteral("erreichbar, wenn eine Adresse antwortet"));
  EXPECT_FALSE(OneEnough->isEnabled());

  Every->setChecked(true);
  EXPECT_TRUE(OneEnough->isEnabled());
  // One input with two names gives two targets, and the checked box applies to both.
  Add("eins.test, zwei.test");
  ASSERT_EQ(Count(), 2);
  EXPECT_TRUE(Target(0).EveryAddress && Target(1).EveryAddress);
  EXPECT_FALSE(Target(0).OneAddressEnough);
  Every->setChecked(false);
  Add("drei.test");
  EXPECT_FALSE(Target(2).EveryAddress);

  Select(Target(1));
  // The box was unchecked before the last add, so the check mark can only come from the selected
  // target.
  EXPECT_TRUE(Every->isChecked());
  EXPECT_FALSE(OneEnough->isChecked());
  // Nothing else is changed, so this box alone must be enough for a change event and a status text
  // of its own.
  OneEnough->setChecked(true);
  QTest::mouseClick(Ui().btnApply, Qt::LeftButton);
  EXPECT_TRUE(Target(1).OneAddressEnough);
  EXPECT_EQ(LastEvent().Kind, ekChanged);
  EXPECT_EQ(Status(), QString::fromUtf8("zwei.test: geprüft an allen Adressen, "
                                        "erreichbar, wenn eine Adresse "
                                        "antwortet."));

  Select(Target(2));
  EXPECT_FALSE(Every->isChecked());
  EXPECT_FALSE(OneEnough->isEnabled());
  // Selecting again loads both marks. Only the first is then removed by hand, and the target must
  // lose both.
  Select(Target(1));
  Every->setChecked(false);  // the second goes with it
  QTest::mouseClick(Ui().btnApply, Qt::LeftButton);
  EXPECT_FALSE(Target(1).EveryAddress);
  EXPECT_FALSE(Target(1).OneAddressEnough);
}

TEST_F(Targets, ChangeRefusals) {
  Add("localhost", "Eins");
  Add("127.0.0.2", "Zwei");
  TTarget& T = Target(0);
  Select(T);
  // Compared at the end: four refused changes must not leave a single event.
  const qsizetype EventsBefore = Session().Events().size();

  Messages().clear();
  // Two addresses and a blank input both fail the rule of exactly one. The third belongs to the
  // other target. "x y!" also holds two entries, but the invalid one is reported first, so
  // validity is checked before the number.
  for (const char* Input :
       {"127.0.0.3, 127.0.0.4", "   ", "127.0.0.2", "x y!"}) {
    Ui().edAddress->setText(Input);
    W.Ui().btnApply->click();
  }
  EXPECT_EQ(Messages(),
            (QStringList{"Beim Ändern bitte genau eine Adresse angeben.",
                         "Beim Ändern bitte genau eine Adresse angeben.",
                         "127.0.0.2 wird bereits als \"Zwei\" überwacht.",
                         "Ungültige Adresse: \"y!\""}));
  EXPECT_EQ(T.Address, QStringLiteral("localhost"));
  EXPECT_EQ(Session().Events().size(), EventsBefore);
}

TEST_F(Targets, RemovingAsksAndOnlyYesRemoves) {
  Add("127.0.0.1", "Kamera", 554);
  Select(Target(0));
  // The prompts have no answer prepared, which counts as No, so the target stays and only the
  // question is recorded.
  QTest::mouseClick(Ui().btnRemove, Qt::LeftButton);  // no answer: No
  ASSERT_EQ(W.Prompts->Questions.size(), 1);
  EXPECT_EQ(W.Prompts->Questions[0],
            QStringLiteral("Ziel \"Kamera\" (127.0.0.1:554) aus der "
                           "Überwachung entfernen?\r\nDas Ausfallprotokoll "
                           "bleibt erhalten."));
  EXPECT_EQ(Count(), 1);

  // The same question again, this time reached through the action and answered with Yes.
  W.Prompts->ConfirmAnswers = {true};
  Trigger(*W, "actRemove");
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(W->TargetsPanel().Selected(), nullptr);
  // Removing the selected target also empties the inputs that showed it; removing all targets
  // leaves them as typed.
  EXPECT_TRUE(Ui().edAddress->text().isEmpty());
  EXPECT_TRUE(Ui().edName->text().isEmpty());
  EXPECT_EQ(Status(), QStringLiteral("Ziel entfernt."));
  EXPECT_EQ(LastEvent().Kind, ekRemoved);
  // The event keeps the name itself, so it can still be read after the target is gone.
  EXPECT_EQ(LastEvent().Target, QStringLiteral("Kamera"));
  EXPECT_FALSE(Ui().btnRemove->isEnabled());
}

// Answers Yes only after the target went away by other means.
class TRemovingPrompts : public TScriptedPrompts {
 public:
  // Not owned; the window owns the session. It must be set before the first question, as Confirm
  // uses it unchecked.
  TMonitorSession* Session = nullptr;
  bool Confirm(QWidget*, const QString&) override {
    // Runs in the middle of the remove command: when Yes is returned, the target chosen before the
    // question is no longer in the list.
    Session->RemoveAllTargets();
    return true;
  }
};

TEST(TargetsRemoval, ATargetGoneWhileTheQuestionWasOpenIsLeftAlone) {
  TTempConfig Config;
  TTestSession S;
  auto Session = std::make_unique<TMonitorSession>(S.Setup());
  Session->Load();
  auto Prompts = std::make_unique<TRemovingPrompts>();
  // The plain pointer is taken before the session moves into the window; afterwards the local
  // owner is empty.
  Prompts->Session = Session.get();
  TfrmMain W(std::move(Session), TSessionWindow::QuietPlan(),
             std::move(Prompts));
  TFormControls(W).edAddress->setText("127.0.0.1");
  TFormControls(W).btnAdd->click();
  // Adding selects the new target, so the action gets past the selection check and reaches the
  // question.
  ASSERT_NE(W.TargetsPanel().Selected(), nullptr);
  Trigger(W, "actRemove");
  EXPECT_TRUE(W.Session().Targets().IsEmpty());
  // The removal of all targets is still the newest event, so the command added none of its own for
  // the vanished target.
  EXPECT_EQ(W.Session().Events().last().Details,
            QStringLiteral("alle Ziele entfernt"));
}

TEST_F(Targets, RemovingAllKeepsTheInputs) {
  Add("127.0.0.1-3");
  // Typed after the add and not yet used, so it belongs to the user's next entry and to no target
  // being removed.
  Ui().edAddress->setText("127.0.0.7");
  W.Prompts->ConfirmAnswers = {true};
  Trigger(*W, "actRemoveAll");
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(Ui().edAddress->text(), QStringLiteral("127.0.0.7"));
  EXPECT_EQ(Status(), QStringLiteral("3 Ziele entfernt."));
}

TEST_F(Targets, PauseButtonFollowsTheSelectedTarget) {
  Add("127.0.0.1", "Switch");
  Add("127.0.0.2");
  TTarget& T = Target(0);
  Select(T);
  EXPECT_EQ(Ui().btnPause->text(), QStringLiteral("Pausieren"));

  QTest::mouseClick(Ui().btnPause, Qt::LeftButton);
  EXPECT_FALSE(T.Active);
  EXPECT_TRUE(Target(1).Active);
  EXPECT_EQ(Status(), QStringLiteral("Ziel Switch pausiert."));
  EXPECT_EQ(Ui().btnPause->text(), QStringLiteral("Fortsetzen"));
  // The caption belongs to the selected target, not to the last command: it changes back and forth
  // with the selection while the first target stays paused.
  Select(Target(1));
  EXPECT_EQ(Ui().btnPause->text(), QStringLiteral("Pausieren"));
  Select(T);
  EXPECT_EQ(Ui().btnPause->text(), QStringLiteral("Fortsetzen"));

  QTest::mouseClick(Ui().btnPause, Qt::LeftButton);
  EXPECT_TRUE(T.Active);
  EXPECT_EQ(Status(), QStringLiteral("Ziel Switch wird wieder geprüft."));
  EXPECT_EQ(Ui().btnPause->text(), QStringLiteral("Pausieren"));
}

TEST_F(Targets, ResettingStatisticsActsOnTheSelectedTarget) {
  Add("127.0.0.1", "PC");
  Add("127.0.0.2");
  // The counters are written by hand, as no check has run. Different values show that the reset
  // touches only the selected target: 4 becomes 0 and 9 stays.
  Target(0).Sent = 4;
  Target(1).Sent = 9;
  Select(Target(0));
  QTest::mouseClick(Ui().btnResetStats, Qt::LeftButton);
  EXPECT_EQ(Target(0).Sent, 0);
  EXPECT_EQ(Target(1).Sent, 9);
  EXPECT_EQ(Status(), QStringLiteral("Statistik von PC zurückgesetzt."));
}

}  // namespace
