// Alerts that reach a user who is not looking at the window: the tray icon
// and the desktop's notifications, both following the session's alert
// signals, and the reference mark of the own connection.
#include <QTabWidget>

#include "DesktopNotifications.h"
#include "TrayIcon.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

QList<const TTarget*> TargetsOf(const TTargetList& List,
                                const QList<int32_t>& Ids) {
  QList<const TTarget*> Targets;
  for (const int32_t Id : Ids)
    if (const TTarget* T = List.ById(Id)) Targets.append(T);
  return Targets;
}

}  // namespace

void TfrmMain::CreateAlertChannels() {
  FTray = new TTrayIcon(*FSession, FSkin, this);
  connect(FTray, &TTrayIcon::ShowWindowRequested, this,
          [this] { ShowFromTray(); });
  connect(FTray, &TTrayIcon::ToggleMonitoringRequested, this,
          &TfrmMain::btnStartClick);
  connect(FTray, &TTrayIcon::QuitRequested, this, &TfrmMain::QuitProgram);

  FNotifications = new TDesktopNotifications(this);
  connect(FNotifications, &TDesktopNotifications::Activated, this,
          &TfrmMain::ShowFromTray);

  TMonitorSession* S = FSession.get();
  connect(S, &TMonitorSession::OutageAlert, this, &TfrmMain::NotifyOutages);
  connect(S, &TMonitorSession::ReturnAlert, this, &TfrmMain::NotifyReturns);
  connect(S, &TMonitorSession::OwnConnectionLost, this,
          &TfrmMain::OwnConnectionLostAlert);
  connect(S, &TMonitorSession::OwnConnectionRestored, this,
          &TfrmMain::OwnConnectionRestoredAlert);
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

void TfrmMain::NotifyOutages(const QList<int32_t>& Ids) {
  if (!FSession->Settings().DesktopNotify || !FNotifications->HasBus()) return;
  const QList<const TTarget*> Targets = TargetsOf(FSession->Targets(), Ids);
  if (Targets.isEmpty()) return;
  FNotifications->Notify(OutageNotice(Targets),
                         TDesktopNotifications::nuCritical,
                         Targets.first()->Id);
}

void TfrmMain::NotifyReturns(const QList<TOutageReturn>& Returns) {
  if (!FSession->Settings().DesktopNotify || !FNotifications->HasBus()) return;
  QList<const TTarget*> Targets;
  QList<double> Durations;
  for (const TOutageReturn& R : Returns)
    if (const TTarget* T = FSession->Targets().ById(R.Id)) {
      Targets.append(T);
      Durations.append(R.Duration);
    }
  if (Targets.isEmpty()) return;
  FNotifications->Notify(ReturnNotice(Targets, Durations),
                         TDesktopNotifications::nuNormal, Targets.first()->Id);
}

void TfrmMain::OwnConnectionLostAlert(const QString& Reason) {
  Alert();  // the one alert of the whole failure: sound and window
  if (FSession->Settings().DesktopNotify)
    FNotifications->Notify(OwnLostNotice(Reason),
                           TDesktopNotifications::nuCritical, 0);
}

void TfrmMain::OwnConnectionRestoredAlert(double Duration) {
  if (FSession->Settings().DesktopNotify)
    FNotifications->Notify(OwnBackNotice(Duration),
                           TDesktopNotifications::nuNormal, 0);
}

void TfrmMain::MenuReferenceClick() {
  if (const TTarget* T = SelectedTarget())
    FSession->SetReference(T->Id, !T->Reference);
}
