#include "StatusLine.h"

#include <QLabel>
#include <QWidget>

#include "Clock.h"
#include "MonitorSession.h"

namespace {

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
  for (const TTarget* T : List.Items()) {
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

TStatusLine::TStatusLine(QLabel& Label, QWidget& Window,
                         const TMonitorSession& Session, TTicks Ticks,
                         QObject* Parent)
    : QObject(Parent),
      FLabel(Label),
      FWindow(Window),
      FSession(Session),
      FTicks(Ticks ? std::move(Ticks) : TTicks(TickCount64)) {}

void TStatusLine::ShowMessage(const QString& Text) {
  FMessage = Text;
  FHeldUntil = FTicks() + HoldMs;
  FLabel.setText(Text);
}

void TStatusLine::Refresh() {
  const TStateCounts Counts = CountStates(FSession.Targets());
  const int Total = FSession.Targets().Count();
  QString Line;
  if (FSession.Running())
    Line = QStringLiteral(
               "Überwachung läuft seit %1  ·  %2 Ziele: %3 erreichbar, "
               "%4 Warnung, %5 Ausfall, %6 pausiert")
               .arg(FormatDuration(FSession.RunDuration()))
               .arg(Total)
               .arg(Counts.Up)
               .arg(Counts.Warning)
               .arg(Counts.Down)
               .arg(Counts.Paused);
  else
    Line = QStringLiteral("Überwachung gestoppt  ·  %1 Ziele").arg(Total);
  FLabel.setText(FTicks() < FHeldUntil ? FMessage : Line);

  const QString Title =
      FSession.Running() && Counts.Down > 0
          ? QStringLiteral("%1× AUSFALL – KP-Zentrovia").arg(Counts.Down)
          : NormalTitle;
  if (FWindow.windowTitle() != Title) FWindow.setWindowTitle(Title);
}
