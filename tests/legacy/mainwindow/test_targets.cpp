// The target commands as a user reaches them: typing into the input edits,
// pressing the buttons, answering the confirmation. Every address here is on
// loopback, since a running window probes what it holds.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

// Drives adding, selecting, changing, removing, pausing and resetting of targets, mostly through
// the inputs and buttons, and checks the list, the status text, the logged event and the prompts
// afterwards. The window owns its targets in FTargets, while FById and FView refer to the same
// objects, so a removal has to update all three. Prompts are scripted: messages and questions are
// collected, and a question without a prepared answer counts as No. Tests that start a run stop it
// again.
const QString Stopped =
    QStringLiteral(" – Überwachung ist gestoppt, mit F5 starten.");
const QString SelectFirst =
    QStringLiteral("Bitte zuerst ein Ziel in der Tabelle auswählen.");

class Targets : public ::testing::Test {
 protected:
  // Types into the input controls and clicks "Hinzufügen".
  void Add(const QString& Address, const QString& Name = {}, int Port = 0) {
    Ui().edAddress->setText(Address);
    Ui().edName->setText(Name);
    // A port above 0 picks the second check, TCP; otherwise it is ICMP with an empty port field.
    // Both are written each time, since a successful add leaves them as they were.
    Ui().cbMethod->setCurrentIndex(Port > 0 ? 1 : 0);
    Ui().edPort->setText(Port > 0 ? QString::number(Port) : QString());
    QTest::mouseClick(Ui().btnAdd, Qt::LeftButton);
  }

  // Clicks the table row that shows T, as a user does (coming from another
  // row, so that the target is copied into the inputs).
  void Select(const TTarget* T) {
    // The row comes from FView, which has the displayed order; an index into FTargets would miss
    // once the table is sorted.
    const int Row = static_cast<int>(W->FView.indexOf(T));
    ASSERT_GE(Row, 0);
    // Adding already selects the new target. Selecting the same row again would change nothing and
    // so copy nothing, hence the selection is dropped first.
    Ui().sgTargets->clearSelection();
    Ui().sgTargets->selectRow(Row);
    ASSERT_EQ(W->SelectedTarget(), T);
  }

  QString Status() const { return Ui().lblStatus->text(); }
  Ui::TfrmMain& Ui() const { return W.Ui(); }
  TTarget* Target(int I) const { return W->FTargets.at(I).get(); }
  const TMonEvent& LastEvent() const { return W->FEvents.last(); }
  QStringList& Messages() const { return W.Prompts->Messages; }

  TTestWindow W;
};

TEST_F(Targets, AddingOneTargetWithNameAndTcpPort) {
  Add("127.0.0.1", "  Router Halle 2 ", 443);
  ASSERT_EQ(W->FTargets.size(), 1u);
  const TTarget* T = Target(0);
  EXPECT_EQ(T->Id, 1);
  EXPECT_EQ(T->Address, QStringLiteral("127.0.0.1"));
  // The outer spaces typed above are trimmed, the inner ones stay.
  EXPECT_EQ(T->Name, QStringLiteral("Router Halle 2"));
  EXPECT_EQ(T->Kind, ckTcp);
  EXPECT_EQ(T->Port, 443);
  EXPECT_TRUE(T->Active);
  EXPECT_EQ(T->State, tsStopped);
  EXPECT_EQ(W->FById.value(1), T);

  EXPECT_EQ(Status(), "Ziel Router Halle 2 hinzugefügt" + Stopped);
  EXPECT_EQ(LastEvent().Kind, ekAdded);
  EXPECT_EQ(LastEvent().Target, QStringLiteral("Router Halle 2"));
  EXPECT_EQ(LastEvent().Address, QStringLiteral("127.0.0.1:443"));
  EXPECT_EQ(LastEvent().Details, QStringLiteral("TCP 443"));
  // Adding has no length to report, so the event carries a negative duration rather than 0.
  EXPECT_LT(LastEvent().Duration, 0);

  // The inputs clear for the next address; check and port stay.
  EXPECT_TRUE(Ui().edAddress->text().isEmpty());
  EXPECT_TRUE(Ui().edName->text().isEmpty());
  EXPECT_EQ(Ui().cbMethod->currentIndex(), 1);
  EXPECT_EQ(Ui().edPort->text(), QStringLiteral("443"));
  EXPECT_EQ(W->SelectedTarget(), T);
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(Targets, ARangeGivesNamelessTargetsAndOneGroupEvent) {
  const qsizetype EventsBefore = W->FEvents.size();
  Add("127.0.0.1-5", "Halle");
  ASSERT_EQ(W->FTargets.size(), 5u);
  for (const auto& T : W->FTargets) EXPECT_TRUE(T->Name.isEmpty());
  EXPECT_EQ(Target(4)->Address, QStringLiteral("127.0.0.5"));
  ASSERT_EQ(W->FEvents.size(), EventsBefore + 1);
  EXPECT_EQ(LastEvent().Kind, ekAdded);
  EXPECT_EQ(LastEvent().Target, QStringLiteral("5 Ziele"));
  EXPECT_EQ(LastEvent().Address, QStringLiteral("127.0.0.1-5"));
  EXPECT_TRUE(LastEvent().Details.isEmpty());
  EXPECT_EQ(Status(), "5 Ziele hinzugefügt" + Stopped);
  EXPECT_EQ(W->SelectedTarget(), Target(4));
}

TEST_F(Targets, DuringARunNewTargetsAwaitTheirFirstResult) {
  Add("127.0.0.1");
  W->StartMonitoring();
  ASSERT_TRUE(W->FRunning);
  Add("127.0.0.2-3");
  EXPECT_EQ(Status(), QStringLiteral("2 Ziele hinzugefügt."));
  EXPECT_EQ(Target(2)->State, tsUnknown);
  W->StopMonitoring(QStringLiteral("Test"));
}

TEST_F(Targets, DuplicatesAreSkippedPerCheckAndPort) {
  // The address is the same three times, but ICMP, TCP 443 and TCP 80 are different checks, so all
  // three are kept.
  Add("127.0.0.1");
  Add("127.0.0.1", {}, 443);
  Add("127.0.0.1", {}, 80);
  ASSERT_EQ(W->FTargets.size(), 3u);
  const qsizetype EventsBefore = W->FEvents.size();

  Add("127.0.0.1", {}, 443);
  EXPECT_EQ(W->FTargets.size(), 3u);
  // With nothing added the text uses the plural form with 0 and leaves out the F5 hint, although
  // no run is on.
  EXPECT_EQ(Status(),
            QStringLiteral("0 Ziele hinzugefügt, 1 übersprungen (bereits "
                           "vorhanden oder mehr als 2000 Ziele)."));
  EXPECT_EQ(W->FEvents.size(), EventsBefore);
  // Nothing was added, so the input stays for correcting it.
  EXPECT_EQ(Ui().edAddress->text(), QStringLiteral("127.0.0.1"));

  // Letter case does not make a host name new.
  Add("LocalHost");
  Add("localhost");
  EXPECT_EQ(W->FTargets.size(), 4u);
  // A duplicate inside one input counts at its second occurrence.
  Add("127.0.0.9, 127.0.0.9");
  EXPECT_EQ(W->FTargets.size(), 5u);
  EXPECT_EQ(Status(),
            "Ziel 127.0.0.9 hinzugefügt, 1 übersprungen (bereits vorhanden "
            "oder mehr als 2000 Ziele)" +
                Stopped);
}

TEST_F(Targets, TheListStopsAtTwoThousand) {
  QStringList Many;
  for (int I = 0; I < 1999; ++I)
    Many.append(QStringLiteral("127.1.%1.%2").arg(I / 250).arg(I % 250));
  int Skipped = 0;
  TTarget* Last = nullptr;
  ASSERT_EQ(W->AddTarget(Many, {}, ckIcmp, 0, Skipped, Last), 1999);
  // One place is left: the first address fills the list to 2000, and the other two count as
  // skipped in the same figure as duplicates.
  Add("127.0.0.1, 127.0.0.2, 127.0.0.3");
  EXPECT_EQ(W->FTargets.size(), 2000u);
  EXPECT_EQ(Target(1999)->Address, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(Status(),
            "Ziel 127.0.0.1 hinzugefügt, 2 übersprungen (bereits vorhanden "
            "oder mehr als 2000 Ziele)" +
                Stopped);
}

TEST_F(Targets, RefusedInputLeavesTheListAlone) {
  // Method is the index in the check list, and a null Message stands for the port text shared by
  // the three TCP cases. Those cover an empty port and the values just outside 1 to 65535.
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
    // Emptied for each case, so the comparison below proves exactly one message and no leftover
    // from the case before.
    Messages().clear();
    Ui().edAddress->setText(QString::fromUtf8(C.Address));
    Ui().cbMethod->setCurrentIndex(C.Method);
    Ui().edPort->setText(C.Port);
    W->btnAddClick();
    EXPECT_TRUE(W->FTargets.empty());
    EXPECT_EQ(Messages(), QStringList{C.Message ? QString::fromUtf8(C.Message)
                                                : PortMessage});
  }
}

TEST_F(Targets, SelectingCopiesTheTargetIntoTheInputs) {
  Add("127.0.0.1", "Drucker", 9100);
  Add("127.0.0.2", "NAS");
  Select(Target(0));
  EXPECT_EQ(Ui().edAddress->text(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(Ui().edName->text(), QStringLiteral("Drucker"));
  EXPECT_EQ(Ui().cbMethod->currentIndex(), 1);
  EXPECT_TRUE(Ui().edPort->isEnabled());
  EXPECT_EQ(Ui().edPort->text(), QStringLiteral("9100"));
  // Going from a TCP target to an ICMP one shows that the port field is also emptied and disabled,
  // not just filled when there is a port.
  Select(Target(1));
  EXPECT_EQ(Ui().edName->text(), QStringLiteral("NAS"));
  EXPECT_EQ(Ui().cbMethod->currentIndex(), 0);
  EXPECT_FALSE(Ui().edPort->isEnabled());
  EXPECT_TRUE(Ui().edPort->text().isEmpty());
}

TEST_F(Targets, CommandsWithoutSelectionAskForOne) {
  Add("127.0.0.1");
  Ui().sgTargets->clearSelection();
  ASSERT_EQ(W->SelectedTarget(), nullptr);
  Messages().clear();
  // Four commands give three messages: the pause handler returns silently, and the statistics
  // handler adds a pointer to the menu. The selection is checked before anything is asked, so no
  // question may appear.
  W->btnApplyClick();
  W->btnRemoveClick();
  W->btnResetStatsClick();
  W->btnPauseClick();  // nothing without a target
  EXPECT_EQ(Messages(),
            (QStringList{SelectFirst, SelectFirst,
                         "Bitte zuerst ein Ziel in der Tabelle auswählen "
                         "(alle Ziele: Menü \"Überwachung\")."}));
  EXPECT_TRUE(W.Prompts->Questions.isEmpty());
  EXPECT_TRUE(Target(0)->Active);
}

TEST_F(Targets, ChangingOnlyTheNameKeepsStatistics) {
  Add("127.0.0.1", "Alt");
  TTarget* T = Target(0);
  T->Sent = 7;
  // Remembered for comparison: a rename alone must leave the generation and the counters as they
  // were.
  const int Gen = T->Gen;
  Select(T);
  Ui().edName->setText("Neu");
  QTest::mouseClick(Ui().btnApply, Qt::LeftButton);
  EXPECT_EQ(T->Name, QStringLiteral("Neu"));
  EXPECT_EQ(T->Sent, 7);
  EXPECT_EQ(T->Gen, Gen);
  EXPECT_EQ(LastEvent().Kind, ekChanged);
  EXPECT_EQ(LastEvent().Target, QStringLiteral("Neu"));
  // The event goes out under the new name, so the old name, address and check are kept in its
  // details.
  EXPECT_EQ(LastEvent().Details,
            QStringLiteral("vorher: Alt (127.0.0.1, ICMP)"));
  EXPECT_EQ(Status(), QStringLiteral("Ziel Neu geändert."));
}

TEST_F(Targets, ChangingThePortStartsANewGeneration) {
  Add("127.0.0.1", "Web", 80);
  TTarget* T = Target(0);
  T->Sent = 5;
  T->IP = 0x7F000001;
  Select(T);
  Ui().edPort->setText("8080");
  W->btnApplyClick();
  EXPECT_EQ(T->Port, 8080);
  // Another port means something else is measured, so the generation moves on, and the counters
  // and the resolved address start over.
  EXPECT_EQ(T->Gen, 1);
  EXPECT_EQ(T->Sent, 0);
  EXPECT_EQ(T->IP, 0u);
  EXPECT_EQ(T->State, tsStopped);
  EXPECT_EQ(LastEvent().Address, QStringLiteral("127.0.0.1:8080"));
  EXPECT_EQ(LastEvent().Details,
            QStringLiteral("vorher: Web (127.0.0.1:80, TCP 80)"));
}

TEST_F(Targets, AChangedPausedTargetStaysPaused) {
  Add("127.0.0.1");
  TTarget* T = Target(0);
  Select(T);
  QTest::mouseClick(Ui().btnPause, Qt::LeftButton);
  ASSERT_FALSE(T->Active);
  Ui().edAddress->setText("127.0.0.2");
  W->btnApplyClick();
  EXPECT_EQ(T->Address, QStringLiteral("127.0.0.2"));
  // A new address resets the target, but the state after it must follow Active; falling back to
  // tsStopped would hide the pause.
  EXPECT_EQ(T->State, tsPaused);
}

TEST_F(Targets, ChangeRefusalsAndNoChange) {
  Add("localhost", "Eins");
  Add("127.0.0.2", "Zwei");
  TTarget* T = Target(0);
  Select(T);
  const qsizetype EventsBefore = W->FEvents.size();

  Messages().clear();
  // Each of the four attempts is refused before anything is stored, so they all meet the same
  // unchanged target. The last input is split at the blank, and its message names just the bad
  // part.
  Ui().edAddress->setText("127.0.0.3, 127.0.0.4");
  W->btnApplyClick();
  Ui().edAddress->setText("   ");
  W->btnApplyClick();
  Ui().edAddress->setText("127.0.0.2");
  W->btnApplyClick();
  Ui().edAddress->setText("x y!");
  W->btnApplyClick();
  EXPECT_EQ(Messages(),
            (QStringList{"Beim Ändern bitte genau eine Adresse angeben.",
                         "Beim Ändern bitte genau eine Adresse angeben.",
                         "127.0.0.2 wird bereits als \"Zwei\" überwacht.",
                         "Ungültige Adresse: \"y!\""}));

  // Only the letter case differs: no change, the address stays as written.
  Ui().edAddress->setText("LOCALHOST");
  Ui().edName->setText("Eins");
  W->btnApplyClick();
  EXPECT_EQ(Status(), QStringLiteral("Keine Änderung."));
  EXPECT_EQ(T->Address, QStringLiteral("localhost"));
  EXPECT_EQ(W->FEvents.size(), EventsBefore);
}

TEST_F(Targets, RemovingAsksAndOnlyYesRemoves) {
  Add("127.0.0.1", "Kamera", 554);
  TTarget* T = Target(0);
  T->Sent = 10;
  T->Lost = 2;
  T->Outages = 1;
  Select(T);
  QTest::mouseClick(Ui().btnRemove, Qt::LeftButton);  // no answer: No
  ASSERT_EQ(W.Prompts->Questions.size(), 1);
  EXPECT_EQ(W.Prompts->Questions[0],
            QStringLiteral("Ziel \"Kamera\" (127.0.0.1:554) aus der "
                           "Überwachung entfernen?\r\nDas Ausfallprotokoll "
                           "bleibt erhalten."));
  EXPECT_EQ(W->FTargets.size(), 1u);

  // One prepared Yes for the next question; the click before found no answer and removed nothing.
  W.Prompts->ConfirmAnswers = {true};
  W->btnRemoveClick();
  EXPECT_TRUE(W->FTargets.empty());
  // FById and FView refer to objects that FTargets owned, so an entry left behind would point to a
  // deleted target.
  EXPECT_TRUE(W->FById.isEmpty());
  EXPECT_TRUE(W->FView.isEmpty());
  EXPECT_TRUE(Ui().edAddress->text().isEmpty());
  EXPECT_TRUE(Ui().edName->text().isEmpty());
  EXPECT_EQ(Status(), QStringLiteral("Ziel entfernt."));
  EXPECT_EQ(LastEvent().Kind, ekRemoved);
  EXPECT_EQ(LastEvent().Target, QStringLiteral("Kamera"));
  EXPECT_EQ(LastEvent().Details,
            QStringLiteral("Statistik: 10 gesendet, 2 verloren, 1 Ausfälle"));
  EXPECT_FALSE(Ui().btnRemove->isEnabled());
}

TEST_F(Targets, RemovingDuringAnOutageSaysSince) {
  Add("127.0.0.1");
  TTarget* T = Target(0);
  T->Down = true;
  T->DownSince = DateTimeFromQt(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
  // Called directly, this removes without asking; the question belongs to the button handler. As
  // Down is set, the start of the outage is added to the statistics.
  W->RemoveTarget(T);
  EXPECT_EQ(LastEvent().Details,
            QStringLiteral("Statistik: 0 gesendet, 0 verloren, 0 Ausfälle – "
                           "entfernt während eines Ausfalls (seit 04.03.2026 "
                           "05:06:07)"));
}

// Answers Yes only after the target went away by other means.
class TRemovingPrompts : public TScriptedPrompts {
 public:
  // Set once the window exists, because the prompts are handed to its constructor. It has to be
  // set before the first question.
  TfrmMain* Window = nullptr;
  bool Confirm(QWidget*, const QString&) override {
    // This deletes the target in question while btnRemoveClick waits for the answer, so the
    // handler must check that the target still exists before it acts on the Yes.
    Window->RemoveAllTargets();
    return true;
  }
};

TEST(TargetsRemoval, ATargetGoneWhileTheQuestionWasOpenIsLeftAlone) {
  TTempConfig Config;
  auto Prompts = std::make_unique<TRemovingPrompts>();
  // Taken before the move, which leaves the unique_ptr empty.
  TRemovingPrompts* P = Prompts.get();
  TfrmMain W({}, std::move(Prompts));
  P->Window = &W;
  W.ui->edAddress->setText("127.0.0.1");
  W.btnAddClick();
  ASSERT_NE(W.SelectedTarget(), nullptr);
  W.btnRemoveClick();
  EXPECT_TRUE(W.FTargets.empty());
  // The last event must be the one for all targets; one for a single target after it would mean
  // the deleted target had been used.
  EXPECT_EQ(W.FEvents.last().Details, QStringLiteral("alle Ziele entfernt"));
}

TEST_F(Targets, RemovingAllKeepsTheRunAndTheInputs) {
  Add("127.0.0.1-3");
  W->StartMonitoring();
  ASSERT_TRUE(W->FRunning);
  // Typed but not added yet. Removing all must leave it alone, whereas removing the selected
  // target empties address and name.
  Ui().edAddress->setText("127.0.0.7");
  W->RemoveAllTargets();
  EXPECT_TRUE(W->FTargets.empty());
  EXPECT_TRUE(W->FView.isEmpty());
  EXPECT_TRUE(W->FRunning);
  EXPECT_TRUE(W->BuildJobs().isEmpty());
  EXPECT_EQ(Ui().edAddress->text(), QStringLiteral("127.0.0.7"));
  EXPECT_EQ(Status(), QStringLiteral("3 Ziele entfernt."));
  EXPECT_EQ(LastEvent().Kind, ekRemoved);
  EXPECT_EQ(LastEvent().Target, QStringLiteral("3 Ziele"));
  EXPECT_TRUE(LastEvent().Address.isEmpty());
  W->StopMonitoring(QStringLiteral("Test"));

  // Counted after the stop, so that only the second removal lies between the two readings.
  const qsizetype EventsBefore = W->FEvents.size();
  W->RemoveAllTargets();  // nothing to remove: no event
  EXPECT_EQ(W->FEvents.size(), EventsBefore);
}

TEST_F(Targets, PauseAndResumeWithButtonCaptions) {
  Add("127.0.0.1", "Switch");
  TTarget* T = Target(0);
  Select(T);
  EXPECT_EQ(Ui().btnPause->text(), QStringLiteral("Pausieren"));

  QTest::mouseClick(Ui().btnPause, Qt::LeftButton);
  EXPECT_FALSE(T->Active);
  EXPECT_EQ(T->State, tsPaused);
  EXPECT_EQ(Status(), QStringLiteral("Ziel Switch pausiert."));
  EXPECT_EQ(LastEvent().Kind, ekPaused);
  EXPECT_TRUE(LastEvent().Details.isEmpty());
  EXPECT_EQ(Ui().btnPause->text(), QStringLiteral("Fortsetzen"));
  // A paused target yields no job. After resuming there is one again, even though no run is on.
  EXPECT_TRUE(W->BuildJobs().isEmpty());

  QTest::mouseClick(Ui().btnPause, Qt::LeftButton);
  EXPECT_TRUE(T->Active);
  EXPECT_EQ(T->State, tsStopped);
  EXPECT_EQ(Status(), QStringLiteral("Ziel Switch wird wieder geprüft."));
  EXPECT_EQ(LastEvent().Kind, ekResumed);
  EXPECT_TRUE(LastEvent().Details.isEmpty());
  EXPECT_EQ(Ui().btnPause->text(), QStringLiteral("Pausieren"));
  EXPECT_EQ(W->BuildJobs().size(), 1);
}

TEST_F(Targets, PausingDuringAnOutageTellsItsStartAndLength) {
  Add("127.0.0.1");
  TTarget* T = Target(0);
  const QDateTime Since(QDate(2026, 3, 4), QTime(5, 6, 7));
  T->Down = true;
  T->DownSince = DateTimeFromQt(Since);
  // The length runs up to the last sample and not to the present: 125 s after the start gives 2
  // min 05 s, whenever the test runs.
  T->LastSample = DateTimeFromQt(Since.addSecs(125));
  W->TogglePause(T);
  EXPECT_EQ(LastEvent().Details,
            QStringLiteral("während eines Ausfalls (seit 04.03.2026 05:06:07, "
                           "bisher 2 min 05 s)"));
  EXPECT_FALSE(T->Down);
}

TEST_F(Targets, ResettingStatisticsWritesNoEvent) {
  Add("127.0.0.1", "PC");
  Add("127.0.0.2");
  // Different counts show that the button resets just the selected target: 4 becomes 0, while 9
  // stays until ResetAllStats.
  Target(0)->Sent = 4;
  Target(1)->Sent = 9;
  Select(Target(0));
  const qsizetype EventsBefore = W->FEvents.size();
  QTest::mouseClick(Ui().btnResetStats, Qt::LeftButton);
  EXPECT_EQ(Target(0)->Sent, 0);
  EXPECT_EQ(Target(1)->Sent, 9);
  EXPECT_EQ(Status(), QStringLiteral("Statistik von PC zurückgesetzt."));
  W->ResetAllStats();
  EXPECT_EQ(Target(1)->Sent, 0);
  EXPECT_EQ(Status(), QStringLiteral("Statistik aller Ziele zurückgesetzt."));
  EXPECT_EQ(W->FEvents.size(), EventsBefore);
}

TEST_F(Targets, FindTargetComparesAddressCaseKindAndTcpPort) {
  int Skipped = 0;
  TTarget* Last = nullptr;
  // Both entries are accepted although the names differ only in letter case, because the checks
  // differ. The lookups below therefore have to tell them apart by kind.
  W->AddTarget({"Host.LAN"}, {}, ckIcmp, 0, Skipped, Last);
  W->AddTarget({"host.lan"}, {}, ckTcp, 22, Skipped, Last);
  EXPECT_EQ(W->FindTarget("HOST.lan", ckIcmp, 0), Target(0));
  EXPECT_EQ(W->FindTarget("HOST.lan", ckIcmp, 99), Target(0));  // ICMP: no port
  EXPECT_EQ(W->FindTarget("host.LAN", ckTcp, 22), Target(1));
  EXPECT_EQ(W->FindTarget("host.lan", ckTcp, 23), nullptr);
  EXPECT_EQ(W->FindTarget("host.la", ckIcmp, 0), nullptr);
  EXPECT_TRUE(W->IsTargetAlive(Target(1)));
  // Null may be passed and counts as not alive.
  EXPECT_FALSE(W->IsTargetAlive(nullptr));
}

}  // namespace
