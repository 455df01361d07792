// The window's side of the alerts that reach a user who is not looking at
// it (tray icon and notifications, TTrayAlerts).
#include <QTabWidget>

#include "TargetsPanel.h"
#include "TrayAlerts.h"
#include "uMain.h"
#include "ui_uMain.h"

void TfrmMain::CreateAlertChannels() {
  FAlerts = new TTrayAlerts(*FSession, FSkin, this);
  connect(FAlerts, &TTrayAlerts::ShowWindowRequested, this,
          &TfrmMain::ShowFromTray);
  connect(FAlerts, &TTrayAlerts::ToggleMonitoringRequested, FSession.get(),
          &TMonitorSession::ToggleMonitoring);
  connect(FAlerts, &TTrayAlerts::QuitRequested, this, &TfrmMain::QuitProgram);
  connect(FAlerts, &TTrayAlerts::AlertRequested, this, &TfrmMain::Alert);
}

void TfrmMain::ShowFromTray(int32_t TargetId) {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  if (const TTarget* T = FSession->Targets().ById(TargetId)) {
    ui->tcMain->setCurrentWidget(ui->tiMonitor);
    SelectTarget(T);
  }
}

bool TfrmMain::QuitProgram() {
  FQuitting = true;
  const bool Closed = close();
  FQuitting = false;
  return Closed;
}
