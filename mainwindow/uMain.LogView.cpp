// The outage-log page: the target filter, the event table (newest first, at
// most 5000 rows), its row tints and the info line. It reads the in-memory
// event list only, never the log file.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScopedValueRollback>
#include <QTabWidget>

#include "GridModel.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

constexpr int MaxEventRows = 5000;

// The key of the chosen filter item; empty for "Alle Ziele".
QString ChosenFilterKey(int Item, const QStringList& Keys) {
  return Item >= 1 && Item < Keys.size() ? Keys[Item] : QString();
}

}  // namespace

uint32_t EventRowTint(TEventKind Kind) {
  switch (Kind) {
    case ekDown:
      return 0x38E5484D;
    case ekUp:
      return 0x303FB950;
    case ekSlow:
      return 0x30E3A008;
    case ekStart:
    case ekStop:
    case ekNormal:
    case ekPaused:
    case ekResumed:
    case ekAdded:
    case ekRemoved:
    case ekChanged:
      return 0;
  }
  return 0;
}

void TfrmMain::RebuildFilter() {
  const QString Key =
      ChosenFilterKey(ui->cbFilter->currentIndex(), FFilterKeys);
  {
    const QScopedValueRollback Updating(FUpdatingFilter, true);
    QComboBox* Box = ui->cbFilter;
    Box->setUpdatesEnabled(false);
    Box->clear();
    Box->addItem(QStringLiteral("Alle Ziele"));
    FFilterKeys = QStringList{QString()};
    for (const auto& T : FTargets) {
      const QString Address = T->AddressText();
      Box->addItem(T->Name.isEmpty()
                       ? Address
                       : QStringLiteral("%1  (%2)").arg(T->Name, Address));
      FFilterKeys.append(Address);
    }
    Box->setUpdatesEnabled(true);
    Box->setCurrentIndex(0);
    for (int I = 1; I < FFilterKeys.size(); ++I)
      if (!Key.isEmpty() &&
          FFilterKeys[I].compare(Key, Qt::CaseInsensitive) == 0) {
        Box->setCurrentIndex(I);
        break;
      }
  }
  FEventsDirty = true;
}

void TfrmMain::RedrawEvents() {
  FEventsDirty = false;
  const QString Key =
      ChosenFilterKey(ui->cbFilter->currentIndex(), FFilterKeys);
  const bool OnlyOutages = ui->chkOnlyOutages->isChecked();

  FEventRows.clear();
  int Outages = 0;
  for (qsizetype I = FEvents.size() - 1; I >= 0; --I) {
    const TMonEvent& E = FEvents[I];
    if (OnlyOutages && E.Kind != ekDown && E.Kind != ekUp) continue;
    if (!Key.isEmpty() && E.Address.compare(Key, Qt::CaseInsensitive) != 0)
      continue;
    FEventRows.append(int32_t(I));
    if (E.Kind == ekDown) ++Outages;
    if (FEventRows.size() >= MaxEventRows) break;
  }
  FEventsModel->Refill(int(FEventRows.size()));
  ui->lblLogInfo->setText(
      QStringLiteral(
          "%1 Ereignisse angezeigt, davon %2 Ausfälle  ·  Protokolldatei: %3")
          .arg(FEventRows.size())
          .arg(Outages)
          .arg(OutageLogPath()));
}

void TfrmMain::ShowTargetLog(TTarget* T) {
  if (!T) return;
  RebuildFilter();
  {
    const QScopedValueRollback Updating(FUpdatingFilter, true);
    const QString Address = T->AddressText();
    // When several targets share the address text, the last one wins.
    for (int I = 1; I < FFilterKeys.size(); ++I)
      if (FFilterKeys[I].compare(Address, Qt::CaseInsensitive) == 0)
        ui->cbFilter->setCurrentIndex(I);
  }
  ui->tcMain->setCurrentWidget(ui->tiLog);
  RedrawEvents();
}

void TfrmMain::cbFilterChange() {
  if (!FUpdatingFilter) RedrawEvents();
}

QString TfrmMain::EventCellText(int Column, const TMonEvent& E) const {
  switch (Column) {
    case 0:
      return FormatDateTime(QStringLiteral("dd.MM.yyyy hh:mm:ss"), E.Time);
    case 1:
      return E.Target;
    case 2:
      return E.Address;
    case 3:
      return QString::fromUtf8(EventKindTexts[E.Kind]);
    case 4:
      return FormatDuration(E.Duration);
    case 5:
      return E.Details;
    default:
      return {};
  }
}
