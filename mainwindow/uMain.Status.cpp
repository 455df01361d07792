// The status line, the window title, the command captions and the settings
// summary line.
#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "Clock.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

// A command's message stays at least this long before the summary returns.
constexpr uint64_t StatusHoldMs = 6000;

const QString NormalTitle =
    QStringLiteral("KP-Zentrovia – Dauerüberwachung von IP-Adressen");

struct TStateCounts {
  int Up = 0;
  int Warning = 0;
  int Down = 0;
  int Paused = 0;
};

// Targets checking their first result or outside a run count in none.
TStateCounts CountStates(const TTargetList& List) {
  TStateCounts Counts;
  for (const auto& T : List.Items()) {
    switch (T->State) {
      case tsUp:
        ++Counts.Up;
        break;
      case tsLoss:
      case tsSlow:
        ++Counts.Warning;
        break;
      case tsDown:
        ++Counts.Down;
        break;
      case tsPaused:
        ++Counts.Paused;
        break;
      case tsUnknown:
      case tsStopped:
        break;
    }
  }
  return Counts;
}

}  // namespace

void TfrmMain::ShowStatus(const QString& Msg) {
  FStatusMsg = Msg;
  FStatusUntil = TickCount64() + StatusHoldMs;
  ui->lblStatus->setText(Msg);
}

void TfrmMain::UpdateStatusLine() {
  const TMonitorSession& S = *FSession;
  const TStateCounts Counts = CountStates(S.Targets());
  const int Total = S.Targets().Count();
  QString Line;
  if (S.Running())
    Line = QStringLiteral(
               "Überwachung läuft seit %1  ·  %2 Ziele: %3 erreichbar, "
               "%4 Warnung, %5 Ausfall, %6 pausiert")
               .arg(FormatDuration(S.RunDuration()))
               .arg(Total)
               .arg(Counts.Up)
               .arg(Counts.Warning)
               .arg(Counts.Down)
               .arg(Counts.Paused);
  else
    Line = QStringLiteral("Überwachung gestoppt  ·  %1 Ziele").arg(Total);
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
