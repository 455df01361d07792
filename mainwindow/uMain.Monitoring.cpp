// How the window follows its session: the session runs its own update
// cycle and announces what changed; the window updates just those rows,
// the chart of the selected target and the counts. Its 250 ms timer only
// throttles repaints: the event list once per changed period, and once a
// second what changes with the time alone. A new outage alerts the user.
#include <QLabel>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTimer>

#include "EventsModel.h"
#include "ResponseChart.h"
#include "TargetsModel.h"
#include "TrayIcon.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

constexpr uint64_t RefreshEveryMs = 1000;

}  // namespace

void TfrmMain::ConnectSession() {
  TMonitorSession* S = FSession.get();
  connect(S, &TMonitorSession::TargetListChanged, this, [this] {
    {
      // Rows that come and go are the program's doing, not the user's: the
      // selection handler must not copy a target into the input fields.
      const QScopedValueRollback Suppress(FSuppressSel, true);
      FTargetsModel->SyncRows();
    }
    RebuildFilter();
    UpdateChartTitle();
    UpdateButtons();
    UpdateCounts();
  });
  connect(S, &TMonitorSession::TargetChanged, this, [this](int32_t Id) {
    FollowChanges({{Id}, false, true});
    RebuildFilter();
    UpdateChartTitle();
    UpdateButtons();
  });
  connect(S, &TMonitorSession::TargetsUpdated, this, &TfrmMain::FollowChanges);
  connect(S, &TMonitorSession::EventsChanged, this,
          [this] { FEventsDirty = true; });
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
}

void TfrmMain::btnStartClick() { FSession->ToggleMonitoring(); }

void TfrmMain::FollowChanges(const TTargetChanges& Changes) {
  {
    // The sort proxy may re-order the rows; the selection stays on its
    // target.
    const QScopedValueRollback Suppress(FSuppressSel, true);
    FTargetsModel->ApplyChanges(Changes);
  }
  const TTarget* Shown = SelectedTarget();
  if (Shown && (Changes.All || Changes.Ids.contains(Shown->Id)))
    ui->pbChart->Refresh();
  if (Changes.All || Changes.StatesChanged) UpdateCounts();
}

void TfrmMain::UpdateCounts() {
  UpdateStatusLine();
  if (FTray) FTray->Refresh();
}

void TfrmMain::tmrUpdateTimer() {
  if (FEventsDirty) RedrawEvents();
  const uint64_t Tick = TickCount64();
  if (Tick - FLastRefresh < RefreshEveryMs) return;
  FLastRefresh = Tick;
  // What moves with the time alone: the state durations in the table, the
  // chart's time axis, the run time in the status line.
  QTableView* Grid = ui->sgTargets;
  Grid->viewport()->update(Grid->columnViewportPosition(tcStateSince), 0,
                           Grid->columnWidth(tcStateSince),
                           Grid->viewport()->height());
  if (SelectedTarget()) ui->pbChart->Refresh();
  UpdateCounts();
}

void TfrmMain::RedrawTargets() {
  // The sort proxy re-orders the rows; the selection stays on its target.
  const QScopedValueRollback Suppress(FSuppressSel, true);
  FTargetsModel->RefreshAll();
  UpdateChartTitle();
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
