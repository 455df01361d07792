// The status line, the window title, the command captions and the settings
// summary line.
#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "Clock.h"
#include "StatusSummary.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

// A command's message stays at least this long before the summary returns.
constexpr uint64_t StatusHoldMs = 6000;

const QString NormalTitle =
    QStringLiteral("KP-Zentrovia – Dauerüberwachung von IP-Adressen");

}  // namespace

void TfrmMain::ShowStatus(const QString& Msg) {
  FStatusMsg = Msg;
  FStatusUntil = TickCount64() + StatusHoldMs;
  ui->lblStatus->setText(Msg);
}

void TfrmMain::UpdateStatusLine() {
  const TMonitorSession& S = *FSession;
  const TStateCounts Counts = CountStates(S.Targets());
  const QString Line = StatusSummaryText(S);
  ui->lblStatus->setText(TickCount64() < FStatusUntil ? FStatusMsg : Line);

  const QString Title =
      S.Running() && Counts.Down > 0
          ? QStringLiteral("%1× AUSFALL – KP-Zentrovia").arg(Counts.Down)
          : NormalTitle;
  if (windowTitle() != Title) setWindowTitle(Title);
}

void TfrmMain::UpdateButtons() {
  const QString StartCaption = FSession->Running()
                                   ? QStringLiteral("Überwachung stoppen")
                                   : QStringLiteral("Überwachung starten");
  ui->btnStart->setText(StartCaption);
  if (FMiStart) FMiStart->setText(StartCaption);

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
  FEventsDirty = true;  // the log page's info line names the log file
}
