// How the window follows its session: the session runs its own update
// cycle and announces what changed; the window updates just those rows,
// the chart of the selected target and the counts. Its 250 ms timer only
// throttles repaints: the event list once per changed period, and once a
// second what changes with the time alone. A new outage alerts the user.
#include <QTimer>

#include "ChartPanel.h"
#include "OutageLogPanel.h"
#include "StatusLine.h"
#include "TargetsPanel.h"
#include "TrayAlerts.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

constexpr uint64_t RefreshEveryMs = 1000;

}  // namespace

void TfrmMain::ConnectSession() {
  TMonitorSession* S = FSession.get();
  connect(S, &TMonitorSession::TargetListChanged, this, [this] {
    FTargets->SyncRows();
    FLog->RebuildFilter();
    UpdateChartTitle();
    UpdateButtons();
    UpdateCounts();
  });
  connect(S, &TMonitorSession::TargetChanged, this, [this](int32_t Id) {
    FollowChanges({{Id}, false, true});
    FLog->RebuildFilter();
    UpdateChartTitle();
    UpdateButtons();
  });
  connect(S, &TMonitorSession::TargetsUpdated, this, &TfrmMain::FollowChanges);
  connect(S, &TMonitorSession::EventsChanged, this,
          [this] { FLog->MarkChanged(); });
  connect(S, &TMonitorSession::RunStateChanged, this, [this] {
    UpdateButtons();
    UpdateCounts();
  });
  connect(S, &TMonitorSession::SettingsChanged, this,
          &TfrmMain::ShowSettingsSummary);
  connect(S, &TMonitorSession::Message, this, [this](const TOutcome& Told) {
    if (Told.Severity == svError)
      ShowMessage(Told.Text);
    else
      ShowStatus(Told.Text);
  });
  connect(S, &TMonitorSession::OutageAlert, this, &TfrmMain::Alert);
  // A target that began to flap is one alert until it holds still.
  connect(S, &TMonitorSession::UnstableAlert, this, &TfrmMain::Alert);
}

void TfrmMain::FollowChanges(const TTargetChanges& Changes) {
  FTargets->Follow(Changes);
  // The refresh of what moves with the time alone joins the repaint of a
  // cycle when it would be due before the timer's next turn: at an interval
  // of a second the window then paints once a second, not twice.
  if (TickCount64() - FLastRefresh + uint64_t(tmrUpdate->interval()) >=
      RefreshEveryMs) {
    RefreshTimeShown();
    return;
  }
  const TTarget* Shown = SelectedTarget();
  if (Shown && (Changes.All || Changes.Ids.contains(Shown->Id)))
    FChart->Repaint();
  if (Changes.All || Changes.StatesChanged) UpdateCounts();
}

void TfrmMain::UpdateCounts() {
  FStatus->Refresh();
  if (FAlerts) FAlerts->Refresh();
}

void TfrmMain::tmrUpdateTimer() {
  FLog->RefillWhenChanged();
  const uint64_t Tick = TickCount64();
  if (Tick - FLastRefresh < RefreshEveryMs) return;
  RefreshTimeShown();
}

// What moves with the time alone: the state durations in the table, the
// chart's time axis, the run time in the status line (with the counts).
void TfrmMain::RefreshTimeShown() {
  FLastRefresh = TickCount64();
  FTargets->RepaintDurations();
  if (SelectedTarget()) FChart->Repaint();
  UpdateCounts();
}

void TfrmMain::Alert() {
  const TMonSettings& S = FSession->Settings();
  if (S.Beep) FPrompts->Beep();
  if (!S.BringToFront) return;
  // Restored to the state it had before it was minimized (maximized stays).
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}
