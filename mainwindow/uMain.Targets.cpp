// The target list and its commands: find, select, add, change, remove,
// pause and resume, reset statistics.
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>

#include "GridModel.h"
#include "PaintBox.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

constexpr int MaxTargets = 2000;

const QString SelectFirstText =
    QStringLiteral("Bitte zuerst ein Ziel in der Tabelle auswählen.");

// Addresses compare without regard to letter case, ASCII letters only.
bool SameAddress(const QString& A, const QString& B) {
  if (A.size() != B.size()) return false;
  for (qsizetype I = 0; I < A.size(); ++I) {
    char16_t X = A[I].unicode(), Y = B[I].unicode();
    if (X >= u'A' && X <= u'Z') X += u'a' - u'A';
    if (Y >= u'A' && Y <= u'Z') Y += u'a' - u'A';
    if (X != Y) return false;
  }
  return true;
}

QString LogTime(TDateTime Time) {
  return FormatDateTime(QStringLiteral("dd.MM.yyyy hh:mm:ss"), Time);
}

}  // namespace

// --- Selection -----------------------------------------------------------

TTarget* TfrmMain::SelectedTarget() const {
  const QItemSelectionModel* Selection = ui->sgTargets->selectionModel();
  if (!Selection) return nullptr;
  const QModelIndexList Rows = Selection->selectedRows();
  if (Rows.isEmpty()) return nullptr;
  const int Row = Rows.first().row();
  if (Row < 0 || Row >= FView.size()) return nullptr;
  return FView[Row];
}

void TfrmMain::SelectTarget(TTarget* T) {
  const int Row = static_cast<int>(FView.indexOf(T));
  if (Row < 0) return;
  QTableView* Grid = ui->sgTargets;
  const QModelIndex Index = Grid->model()->index(Row, 0);
  const QModelIndexList Selected = Grid->selectionModel()->selectedRows();
  if (Index.isValid() && (Selected.isEmpty() || Selected.first().row() != Row))
    Grid->selectionModel()->setCurrentIndex(
        Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const QModelIndexList Now = Grid->selectionModel()->selectedRows();
  if (!Now.isEmpty()) Grid->scrollTo(Now.first());
}

TTarget* TfrmMain::FindTarget(const QString& Address, TCheckKind Kind,
                              uint16_t Port) const {
  for (const auto& T : FTargets) {
    if (T->Kind != Kind || !SameAddress(T->Address, Address)) continue;
    if (Kind == ckTcp && T->Port != Port) continue;
    return T.get();
  }
  return nullptr;
}

bool TfrmMain::ReadCheckInput(TCheckKind& Kind, uint16_t& Port) {
  Kind = ui->cbMethod->currentIndex() == 1 ? ckTcp : ckIcmp;
  Port = 0;
  if (Kind == ckIcmp) return true;
  bool Ok = false;
  const int Value = ui->edPort->text().trimmed().toInt(&Ok);
  if (Ok && Value >= 1 && Value <= 65535) {
    Port = static_cast<uint16_t>(Value);
    return true;
  }
  ShowMessage(QStringLiteral(
      "Bitte für die TCP-Prüfung einen Port zwischen 1 und 65535 angeben "
      "(z. B. 443 für HTTPS, 3389 für RDP, 445 für Dateifreigaben)."));
  if (ui->edPort->isEnabled()) ui->edPort->setFocus();
  return false;
}

void TfrmMain::sgTargetsSelChanged() {
  if (FSuppressSel) return;
  if (const TTarget* T = SelectedTarget()) {
    ui->edAddress->setText(T->Address);
    ui->edName->setText(T->Name);
    ui->cbMethod->setCurrentIndex(T->Kind);
    cbMethodChange();
    ui->edPort->setText(T->Kind == ckTcp ? QString::number(T->Port)
                                         : QString());
  }
  UpdateButtons();
  UpdateChartTitle();
  ui->pbChart->update();
}

void TfrmMain::cbMethodChange() {
  ui->edPort->setEnabled(ui->cbMethod->currentIndex() == 1);
}

// --- Adding --------------------------------------------------------------

int TfrmMain::AddTarget(const QStringList& Addresses, const QString& Name,
                        TCheckKind Kind, uint16_t Port, int& Skipped,
                        TTarget*& LastAdded) {
  LastAdded = nullptr;
  int Added = 0;
  const TTargetState Initial = FRunning ? tsUnknown : tsStopped;
  for (const QString& Address : Addresses) {
    if (FTargets.size() >= MaxTargets || FindTarget(Address, Kind, Port)) {
      ++Skipped;
      continue;
    }
    auto T = std::make_unique<TTarget>();
    T->Id = ++FNextId;
    T->Address = Address;
    if (Addresses.size() == 1) T->Name = Name;
    T->Kind = Kind;
    T->Port = Port;
    T->SetState(Initial, Now());
    LastAdded = T.get();
    FById.insert(T->Id, T.get());
    FTargets.push_back(std::move(T));
    ++Added;
  }
  return Added;
}

void TfrmMain::AfterTargetsAdded(int Added, int Skipped, TTarget* LastAdded,
                                 const QString& Source) {
  if (Added == 1)
    AddTargetEvent(LastAdded, ekAdded, LastAdded->CheckText());
  else if (Added > 1)
    AddGlobalEvent(ekAdded, QStringLiteral("%1 Ziele").arg(Added), Source,
                   QString());
  if (Added > 0) {
    PushJobs();
    SaveState();
    RedrawTargets();
    RebuildFilter();
    SelectTarget(LastAdded);
  }

  QString Text =
      Added == 1
          ? QStringLiteral("Ziel %1 hinzugefügt").arg(LastAdded->DisplayName())
          : QStringLiteral("%1 Ziele hinzugefügt").arg(Added);
  if (Skipped > 0)
    Text += QStringLiteral(
                ", %1 übersprungen (bereits vorhanden oder mehr als %2 Ziele)")
                .arg(Skipped)
                .arg(MaxTargets);
  if (FRunning || Added == 0)
    Text += QLatin1Char('.');
  else
    Text += QStringLiteral(" – Überwachung ist gestoppt, mit F5 starten.");
  ShowStatus(Text);
  UpdateButtons();
}

// The addresses of the address edit; a refusal is shown to the user.
bool TfrmMain::ReadAddressInput(QStringList& Addresses) {
  try {
    Addresses = ParseAddressInput(ui->edAddress->text());
    return true;
  } catch (const EAddressInputError& E) {
    ShowMessage(E.Message());
    return false;
  }
}

void TfrmMain::btnAddClick() {
  const QString Input = ui->edAddress->text().trimmed();
  if (Input.isEmpty()) {
    ShowMessage(
        QStringLiteral("Bitte eine IP-Adresse oder einen Hostnamen eingeben."));
    ui->edAddress->setFocus();
    return;
  }
  QStringList Addresses;
  if (!ReadAddressInput(Addresses)) return;
  TCheckKind Kind = ckIcmp;
  uint16_t Port = 0;
  if (!ReadCheckInput(Kind, Port)) return;

  int Skipped = 0;
  TTarget* LastAdded = nullptr;
  const int Added = AddTarget(Addresses, ui->edName->text().trimmed(), Kind,
                              Port, Skipped, LastAdded);
  AfterTargetsAdded(Added, Skipped, LastAdded, Input);
  if (Added > 0) {
    ui->edAddress->clear();
    ui->edName->clear();
    ui->edAddress->setFocus();
  }
}

// --- Changing ------------------------------------------------------------

void TfrmMain::btnApplyClick() {
  TTarget* T = SelectedTarget();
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

  const QString Address = Addresses.first();
  if (const TTarget* Other = FindTarget(Address, Kind, Port);
      Other && Other != T) {
    ShowMessage(QStringLiteral("%1 wird bereits als \"%2\" überwacht.")
                    .arg(Address, Other->DisplayName()));
    return;
  }
  const QString Name = ui->edName->text().trimmed();
  const bool Changed =
      !SameAddress(Address, T->Address) || Kind != T->Kind || Port != T->Port;
  if (!Changed && Name == T->Name) {
    ShowStatus(QStringLiteral("Keine Änderung."));
    return;
  }

  const QString Before =
      QStringLiteral("vorher: %1 (%2, %3)")
          .arg(T->DisplayName(), T->AddressText(), T->CheckText());
  T->Name = Name;
  if (Changed) {
    // A new generation: results of probes issued for the old address,
    // kind or port no longer count.
    T->Address = Address;
    T->Kind = Kind;
    T->Port = Port;
    T->IP = 0;
    ++T->Gen;
    T->ResetRuntime();
    T->ResetStats();
    T->SetState(!T->Active ? tsPaused
                : FRunning ? tsUnknown
                           : tsStopped,
                Now());
  }
  AddTargetEvent(T, ekChanged, Before);
  PushJobs();
  SaveState();
  RebuildFilter();
  RedrawTargets();
  UpdateChartTitle();
  ShowStatus(QStringLiteral("Ziel %1 geändert.").arg(T->DisplayName()));
}

// --- Removing ------------------------------------------------------------

bool TfrmMain::IsTargetAlive(const TTarget* T) const {
  return T && std::any_of(FTargets.begin(), FTargets.end(),
                          [T](const auto& Item) { return Item.get() == T; });
}

void TfrmMain::btnRemoveClick() {
  TTarget* T = SelectedTarget();
  if (!T) {
    ShowMessage(SelectFirstText);
    return;
  }
  const QString Question =
      QStringLiteral(
          "Ziel \"%1\" (%2) aus der Überwachung entfernen?\r\n"
          "Das Ausfallprotokoll bleibt erhalten.")
          .arg(T->DisplayName(), T->AddressText());
  // The target may be gone by the time the answer comes.
  if (FPrompts->Confirm(this, Question) && IsTargetAlive(T)) RemoveTarget(T);
}

void TfrmMain::RemoveTarget(TTarget* T) {
  QString Details =
      QStringLiteral("Statistik: %1 gesendet, %2 verloren, %3 Ausfälle")
          .arg(T->Sent)
          .arg(T->Lost)
          .arg(T->Outages);
  if (T->Down)
    Details += QStringLiteral(" – entfernt während eines Ausfalls (seit %1)")
                   .arg(LogTime(T->DownSince));
  AddTargetEvent(T, ekRemoved, Details);

  FById.remove(T->Id);
  FView.removeAll(T);
  std::erase_if(FTargets, [T](const auto& Item) { return Item.get() == T; });

  PushJobs();
  SaveState();
  RedrawTargets();
  RebuildFilter();
  ui->edAddress->clear();
  ui->edName->clear();
  UpdateChartTitle();
  UpdateButtons();
  ui->pbChart->update();
  ShowStatus(QStringLiteral("Ziel entfernt."));
}

void TfrmMain::RemoveAllTargets() {
  const int Count = static_cast<int>(FTargets.size());
  if (Count == 0) return;
  AddGlobalEvent(ekRemoved, QStringLiteral("%1 Ziele").arg(Count), QString(),
                 QStringLiteral("alle Ziele entfernt"));
  FView.clear();
  FById.clear();
  FTargets.clear();
  PushJobs();  // a running engine goes on with no orders
  SaveState();
  RedrawTargets();
  RebuildFilter();
  UpdateChartTitle();
  UpdateButtons();
  ui->pbChart->update();
  ShowStatus(QStringLiteral("%1 Ziele entfernt.").arg(Count));
}

// --- Pause and resume ----------------------------------------------------

void TfrmMain::TogglePause(TTarget* T) {
  if (!T) return;
  if (T->Active) {
    // Taken before ResetRuntime ends the outage.
    QString Details;
    if (T->Down)
      Details = QStringLiteral("während eines Ausfalls (seit %1, bisher %2)")
                    .arg(LogTime(T->DownSince),
                         FormatDuration(T->LastSample - T->DownSince));
    T->Active = false;
    T->ResetRuntime();
    T->SetState(tsPaused, Now());
    AddTargetEvent(T, ekPaused, Details);
    ShowStatus(QStringLiteral("Ziel %1 pausiert.").arg(T->DisplayName()));
  } else {
    T->Active = true;
    T->ResetRuntime();
    T->SetState(FRunning ? tsUnknown : tsStopped, Now());
    AddTargetEvent(T, ekResumed, QString());
    ShowStatus(
        QStringLiteral("Ziel %1 wird wieder geprüft.").arg(T->DisplayName()));
  }
  PushJobs();
  SaveState();
  UpdateButtons();
  FTargetsDirty = true;
}

void TfrmMain::btnPauseClick() { TogglePause(SelectedTarget()); }

// --- Statistics ----------------------------------------------------------

void TfrmMain::btnResetStatsClick() {
  TTarget* T = SelectedTarget();
  if (!T) {
    ShowMessage(QStringLiteral(
        "Bitte zuerst ein Ziel in der Tabelle auswählen (alle Ziele: Menü "
        "\"Überwachung\")."));
    return;
  }
  T->ResetStats();
  FTargetsDirty = true;
  ui->pbChart->update();
  ShowStatus(
      QStringLiteral("Statistik von %1 zurückgesetzt.").arg(T->DisplayName()));
}

void TfrmMain::ResetAllStats() {
  for (const auto& T : FTargets) T->ResetStats();
  FTargetsDirty = true;
  ui->pbChart->update();
  ShowStatus(QStringLiteral("Statistik aller Ziele zurückgesetzt."));
}

void TfrmMain::ShowMessage(const QString& Text) {
  FPrompts->Message(this, Text);
}
