// The command captions and states, and the settings summary line.
#include <QLabel>
#include <QPushButton>

#include "OutageLogPanel.h"
#include "uMain.h"
#include "ui_uMain.h"

void TfrmMain::UpdateButtons() {
  const QString StartCaption = FSession->Running()
                                   ? QStringLiteral("Überwachung stoppen")
                                   : QStringLiteral("Überwachung starten");
  ui->btnStart->setText(StartCaption);

  const TTarget* T = SelectedTarget();
  ui->btnApply->setEnabled(T != nullptr);
  ui->btnRemove->setEnabled(T != nullptr);
  ui->btnPause->setEnabled(T != nullptr);
  ui->btnPause->setText(T && !T->Active ? QStringLiteral("Fortsetzen")
                                        : QStringLiteral("Pausieren"));
}

void TfrmMain::ShowSettingsSummary() {
  ui->lblInfo->setText(FSession->Settings().Summary());
  // A style sheet of the label's own wins over the skin's style for labels.
  ui->lblInfo->setStyleSheet(
      QStringLiteral("color: %1;")
          .arg(ToQColor(FSkin.Colors().MutedText).name()));
  if (FLog) FLog->MarkChanged();  // the log page's info line names the file
}
