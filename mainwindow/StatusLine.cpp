/*
 * Puts either a held command message or the run summary into the label; a message gives way only
 * when a Refresh after its hold time writes the summary.
 */
#include "StatusLine.h"

#include <QLabel>
#include <QWidget>

#include "Clock.h"
#include "MonitorSession.h"
#include "StatusSummary.h"

namespace {

const QString NormalTitle =
    QStringLiteral("KP-Zentrovia – Dauerüberwachung von IP-Adressen");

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
  const QString Line = StatusSummaryText(FSession);
  // Shown at tick 1000, a message is held until 7000: a Refresh at 6999 writes it again, one at
  // 7000 the summary.
  FLabel.setText(FTicks() < FHeldUntil ? FMessage : Line);

  const QString Title =
      FSession.Running() && Counts.Down > 0
          ? QStringLiteral("%1× AUSFALL – KP-Zentrovia").arg(Counts.Down)
          : NormalTitle;
  if (FWindow.windowTitle() != Title) FWindow.setWindowTitle(Title);
}
