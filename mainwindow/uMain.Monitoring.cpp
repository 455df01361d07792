// The monitoring run and the 250 ms update cycle: starting and stopping the
// engine, handing it the probe orders, applying its results in one batch per
// tick, and alerting at a new outage. Everything here runs on the
// user-interface thread; the engine is reached only through its lock-guarded
// calls, and Shutdown at stop is the one bounded wait.
#include <QTimer>

#include "PaintBox.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

const QString AllTargetsText = QStringLiteral("Alle Ziele");
constexpr uint64_t RefreshEveryMs = 1000;

}  // namespace

QList<TProbeJob> TfrmMain::BuildJobs() const {
  QList<TProbeJob> Jobs;
  Jobs.reserve(qsizetype(FTargets.size()));
  for (const auto& T : FTargets)
    if (T->Active) Jobs.append(T->Job());
  return Jobs;
}

void TfrmMain::PushJobs() {
  if (FEngine) FEngine->SetJobs(BuildJobs());
}

void TfrmMain::StartMonitoring() {
  if (FRunning || FDemo) return;
  if (FTargets.empty()) {
    ShowMessage(QStringLiteral("Bitte zuerst mindestens ein Ziel hinzufügen."));
    return;
  }
  const TDateTime Time = Now();
  int ActiveCount = 0;
  for (const auto& T : FTargets) {
    T->ResetRuntime();
    if (T->Active) {
      T->SetState(tsUnknown, Time);
      ++ActiveCount;
    } else {
      T->SetState(tsPaused, Time);
    }
  }
  FStartTime = Time;
  FEngine = std::make_unique<TMonitorEngine>(
      BuildJobs(), FSettings.IntervalSec * 1000, FSettings.TimeoutMs);
  FRunning = true;
  AddGlobalEvent(ekStart, AllTargetsText, QString(),
                 QStringLiteral("%1 aktive Ziele  ·  %2")
                     .arg(QString::number(ActiveCount), FSettings.Summary()));
  UpdateButtons();
  FTargetsDirty = true;
  ShowStatus(
      QStringLiteral("Überwachung gestartet: %1 Ziele.").arg(ActiveCount));
}

void TfrmMain::StopMonitoring(const QString& Reason) {
  if (!FRunning) return;
  if (FEngine) {
    FEngine->Shutdown();
    ProcessResults();  // what the engine queued after the last tick
    FEngine.reset();
  }
  FRunning = false;

  const TDateTime Time = Now();
  QStringList DownNames;
  for (const auto& T : FTargets) {
    if (T->Down) DownNames.append(T->DisplayName());
    T->ResetRuntime();
    T->SetState(T->Active ? tsStopped : tsPaused, Time);
  }
  QString Details = Reason + QStringLiteral(", Laufzeit ") +
                    FormatDuration(Time - FStartTime);
  if (!DownNames.isEmpty())
    Details += QStringLiteral(" – zu diesem Zeitpunkt im Ausfall: ") +
               DownNames.join(QLatin1Char(','))
                   .replace(QLatin1Char(','), QStringLiteral(", "));
  AddGlobalEvent(ekStop, AllTargetsText, QString(), Details);
  FlushRaw();
  UpdateButtons();
  FTargetsDirty = true;
  ShowStatus(QStringLiteral("Überwachung gestoppt."));
}

void TfrmMain::btnStartClick() {
  if (FRunning)
    StopMonitoring(QStringLiteral("vom Anwender gestoppt"));
  else
    StartMonitoring();
}

void TfrmMain::tmrUpdateTimer() {
  if (FDemo)
    DemoTick();
  else
    ProcessResults();

  const uint64_t Tick = TickCount64();
  if (FTargetsDirty || Tick - FLastRefresh >= RefreshEveryMs) {
    FTargetsDirty = false;
    FLastRefresh = Tick;
    RedrawTargets();
    ui->pbChart->update();
    UpdateStatusLine();
  }
  if (FEventsDirty) RedrawEvents();
}

void TfrmMain::ProcessResults() {
  if (!FEngine) return;
  ApplyResults(FEngine->TakeResults());
}

void TfrmMain::ApplyResults(const QList<TProbeResult>& Results) {
  if (Results.isEmpty()) return;
  QList<TMonEvent> Events;
  bool NewOutage = false;
  for (const TProbeResult& R : Results) {
    // Orders issued before a removal, a pause or a change of address, kind
    // or port come back stale and must not touch the target.
    TTarget* T = FById.value(R.Id, nullptr);
    if (!T || !T->Active || R.Gen != T->Gen) continue;
    const bool WasDown = T->Down;
    T->Apply(R, FSettings, Events);
    if (!WasDown && T->Down) NewOutage = true;
    if (FSettings.RawLog) BufferRaw(T, R);
  }
  RecordEvents(Events);
  FlushRaw();
  FTargetsDirty = true;
  if (NewOutage) Alert();  // once per batch, however many went down
}

void TfrmMain::Alert() {
  if (FSettings.Beep) FPrompts->Beep();
  if (!FSettings.BringToFront) return;
  // Restored to the state it had before it was minimized (maximized stays).
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}
