// How the window follows its session: the session's signals refresh the
// views, the 250 ms timer drives the session's update cycle and redraws the
// table, chart and status line when something changed or once a second,
// and a new outage alerts the user.
#include <QLabel>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTimer>

#include "EventsModel.h"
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
    FTargetsDirty = true;
  });
  connect(S, &TMonitorSession::TargetChanged, this, [this](int32_t Id) {
    FTargetsModel->RefreshTarget(Id);
    RebuildFilter();
    UpdateChartTitle();
    UpdateButtons();
    FTargetsDirty = true;
  });
  connect(S, &TMonitorSession::TargetsUpdated, this,
          [this] { FTargetsDirty = true; });
  connect(S, &TMonitorSession::EventsChanged, this,
          [this] { FEventsDirty = true; });
  connect(S, &TMonitorSession::RunStateChanged, this, [this] {
    UpdateButtons();
    FTargetsDirty = true;
  });
  connect(S, &TMonitorSession::SettingsChanged, this, [this] {
    ShowSettingsSummary();
    FTargetsDirty = true;
  });
  connect(S, &TMonitorSession::StatusMessage, this, &TfrmMain::ShowStatus);
  connect(S, &TMonitorSession::UserMessage, this, &TfrmMain::ShowMessage);
  connect(S, &TMonitorSession::OutageAlert, this, &TfrmMain::Alert);
}

void TfrmMain::btnStartClick() { FSession->ToggleMonitoring(); }

void TfrmMain::tmrUpdateTimer() {
  FSession->Tick();
  const uint64_t Tick = TickCount64();
  if (FTargetsDirty || Tick - FLastRefresh >= RefreshEveryMs) {
    FTargetsDirty = false;
    FLastRefresh = Tick;
    RedrawTargets();
    ui->pbChart->Refresh();
    UpdateStatusLine();
    if (FTray) FTray->Refresh();
  }
  if (FEventsDirty) RedrawEvents();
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
