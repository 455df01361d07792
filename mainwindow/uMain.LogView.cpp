// The outage-log page: the target filter, the event table and its info
// line. It reads the session's event list only, never the log file.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScopedValueRollback>
#include <QTabWidget>

#include "EventsModel.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

// The key of the chosen filter item; empty for "Alle Ziele".
QString ChosenFilterKey(int Item, const QStringList& Keys) {
  return Item >= 1 && Item < Keys.size() ? Keys[Item] : QString();
}

}  // namespace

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
    for (const auto& T : FSession->Targets().Items()) {
      const QString Address = T->AddressText();
      Box->addItem(T->Name.isEmpty()
                       ? ShownText(Address)
                       : QStringLiteral("%1  (%2)")
                             .arg(ShownText(T->Name), ShownText(Address)));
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
  FEventsModel->Refill(
      ChosenFilterKey(ui->cbFilter->currentIndex(), FFilterKeys),
      ui->chkOnlyOutages->isChecked());
  ui->lblLogInfo->setText(
      QStringLiteral(
          "%1 Ereignisse angezeigt, davon %2 Ausfälle  ·  Protokolldatei: %3")
          .arg(FEventsModel->rowCount())
          .arg(FEventsModel->OutageRows())
          .arg(FSession->OutageLogPath()));
}

void TfrmMain::ShowTargetLog(const TTarget* T) {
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
