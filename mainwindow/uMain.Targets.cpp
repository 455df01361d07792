// The target commands of the window's input row: reading the input edits,
// the selection, and handing add, change and remove to the session.
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

#include "StatusLine.h"
#include "TargetsPanel.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

// Shared by the change and remove commands, so both refuse with the same words when no row is
// selected.
const QString SelectFirstText =
    QStringLiteral("Bitte zuerst ein Ziel in der Tabelle auswählen.");

}  // namespace

// --- Selection -----------------------------------------------------------

const TTarget* TfrmMain::SelectedTarget() const {
  // Null stands both for no selection and for a panel that does not exist yet, so callers have one
  // case to test and can run before the panel is there.
  return FTargets ? FTargets->Selected() : nullptr;
}

void TfrmMain::SelectTarget(const TTarget* T) { FTargets->Select(T); }

// Without a selection the input edits keep what they hold, so a half-typed address is not lost.
// The buttons and the chart are brought up to date in both cases.
void TfrmMain::sgTargetsSelChanged() {
  if (const TTarget* T = SelectedTarget()) {
    ui->edAddress->setText(T->Address);
    ui->edName->setText(T->Name);
    // The kind is used as the list position, so the order of the combo box entries has to match
    // the values of TCheckKind. ReadCheckInput and cbMethodChange likewise take position 1 for
    // TCP.
    ui->cbMethod->setCurrentIndex(T->Kind);
    // Called directly because the port edit must be enabled or disabled to suit the target even
    // when the method's index did not change.
    cbMethodChange();
    ui->edPort->setText(T->Kind == ckTcp ? QString::number(T->Port)
                                         : QString());
    ui->chkEveryAddress->setChecked(T->EveryAddress);
    ui->chkOneAddress->setChecked(T->OneAddressEnough);
  }
  UpdateButtons();
  UpdateChartTitle();
}

void TfrmMain::cbMethodChange() {
  ui->edPort->setEnabled(ui->cbMethod->currentIndex() == 1);
}

void TfrmMain::chkEveryAddressChange() {
  ui->chkOneAddress->setEnabled(ui->chkEveryAddress->isChecked());
}

// The second box counts only together with the first. If it is still ticked from before but the
// first is off, the session gets false for both.
void TfrmMain::ApplyAddressChecks(int32_t Id) {
  const bool Every = ui->chkEveryAddress->isChecked();
  FSession->SetEveryAddress(Id, Every, Every && ui->chkOneAddress->isChecked());
}

// --- Reading the input edits -------------------------------------------------

bool TfrmMain::ReadCheckInput(TCheckKind& Kind, uint16_t& Port) {
  // Any position other than 1, including -1 for no choice, reads as ICMP.
  Kind = ui->cbMethod->currentIndex() == 1 ? ckTcp : ckIcmp;
  Port = 0;
  // ICMP returns before the port text is parsed, so a leftover or invalid port does not block it
  // and Port stays 0.
  if (Kind == ckIcmp || ParseTcpPort(ui->edPort->text(), Port)) return true;
  ShowMessage(QString::fromUtf8(TcpPortRefusal));
  if (ui->edPort->isEnabled()) ui->edPort->setFocus();
  return false;
}

// The addresses of the address edit; a refusal is shown to the user.
bool TfrmMain::ReadAddressInput(QStringList& Addresses, bool* Truncated) {
  // The outputs are written after the parse has succeeded; a refusal leaves them as the caller set
  // them.
  try {
    TAddressList List = ParseAddressList(ui->edAddress->text());
    Addresses = std::move(List.Addresses);
    if (Truncated) *Truncated = List.Truncated;
    return true;
  } catch (const EAddressInputError& E) {
    ShowMessage(E.Message());
    return false;
  }
}

// --- Commands ------------------------------------------------------------

void TfrmMain::btnAddClick() {
  // The trimmed text is tested for emptiness here and later goes to AddTargets beside the parsed
  // list. Addresses and port are both read before the session is called, so a refused port adds
  // nothing.
  const QString Input = ui->edAddress->text().trimmed();
  if (Input.isEmpty()) {
    ShowMessage(
        QStringLiteral("Bitte eine IP-Adresse oder einen Hostnamen eingeben."));
    ui->edAddress->setFocus();
    return;
  }
  QStringList Addresses;
  bool Truncated = false;
  if (!ReadAddressInput(Addresses, &Truncated)) return;
  TCheckKind Kind = ckIcmp;
  uint16_t Port = 0;
  if (!ReadCheckInput(Kind, Port)) return;

  const TMonitorSession::TAddOutcome Outcome = FSession->AddTargets(
      Addresses, ui->edName->text().trimmed(), Kind, Port, Input, Truncated);
  // Only a request beyond the default needs a command (and an event).
  if (ui->chkEveryAddress->isChecked())
    for (const int32_t Id : Outcome.AddedIds) ApplyAddressChecks(Id);
  // When nothing was added the input stays for correction. Selecting comes before clearing,
  // because a selection change copies the target's address and name into these same edits.
  if (Outcome.Added > 0) {
    SelectTarget(FSession->Targets().ById(Outcome.LastAddedId));
    ui->edAddress->clear();
    ui->edName->clear();
    ui->edAddress->setFocus();
  }
}

void TfrmMain::btnApplyClick() {
  const TTarget* T = SelectedTarget();
  if (!T) {
    ShowMessage(SelectFirstText);
    return;
  }
  QStringList Addresses;
  if (!ReadAddressInput(Addresses)) return;
  if (Addresses.size() != 1) {
    ShowMessage(
        QStringLiteral("Beim Ändern bitte genau eine Adresse angeben."));
    return;
  }
  TCheckKind Kind = ckIcmp;
  uint16_t Port = 0;
  if (!ReadCheckInput(Kind, Port)) return;
  // Copied before the change, so that nothing after the session call has to read through T.
  const int32_t Id = T->Id;
  // The address checks go with a change that was taken, or alone.
  if (FSession
          ->ChangeTarget(Id, Addresses.first(), ui->edName->text().trimmed(),
                         Kind, Port)
          .Ok())
    ApplyAddressChecks(Id);
}

void TfrmMain::btnRemoveClick() {
  const TTarget* T = SelectedTarget();
  if (!T) {
    ShowMessage(SelectFirstText);
    return;
  }
  // The id outlives the question, while T may point to a removed target once the dialog returns; T
  // is not used after the answer.
  const int32_t Id = T->Id;
  const QString Question =
      QStringLiteral(
          "Ziel \"%1\" (%2) aus der Überwachung entfernen?\r\n"
          "Das Ausfallprotokoll bleibt erhalten.")
          .arg(T->DisplayName(), T->AddressText());
  if (!FPrompts->Confirm(this, Question)) return;
  // The target may be gone by the time the answer comes.
  if (!FSession->Targets().ById(Id)) return;
  FSession->RemoveTarget(Id);
  ui->edAddress->clear();
  ui->edName->clear();
}

void TfrmMain::edAddressTextEdited() {
  // Walks back from the end to just behind the last separator. With a limit of 15 and a comma as
  // separator, "a.example,b.exa" is cut to "a.example,". Text without any separator is emptied, as
  // no address in it is known to be whole.
  QLineEdit* Edit = ui->edAddress;
  const QString Text = Edit->text();
  if (Text.size() < Edit->maxLength()) return;
  qsizetype Whole = Text.size();
  while (Whole > 0 && !IsAddressSeparator(Text[Whole - 1])) --Whole;
  // Setting the text from code does not emit textEdited, so this cut does not count as another
  // edit by the user.
  Edit->setText(Text.left(Whole));
  ShowMessage(
      QStringLiteral("Die Eingabe ist länger als %1 Zeichen und wurde nach "
                     "der letzten vollständigen Adresse abgeschnitten. Längere "
                     "Listen bitte mit \"Ziele importieren...\" einlesen.")
          .arg(Edit->maxLength()));
}

void TfrmMain::ShowMessage(const QString& Text) {
  FPrompts->Message(this, Text);
}

void TfrmMain::ShowStatus(const QString& Text) { FStatus->ShowMessage(Text); }
