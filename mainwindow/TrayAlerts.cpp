#include "TrayAlerts.h"

#include "DesktopNotifications.h"
#include "MonitorSession.h"
#include "TrayIcon.h"

namespace {

QList<const TTarget*> TargetsOf(const TTargetList& List,
                                const QList<int32_t>& Ids) {
  QList<const TTarget*> Targets;
  for (const int32_t Id : Ids)
    if (const TTarget* T = List.ById(Id)) Targets.append(T);
  return Targets;
}

}  // namespace

TTrayAlerts::TTrayAlerts(const TMonitorSession& Session, const TSkin& Look,
                         QObject* Parent)
    : QObject(Parent),
      FSession(Session),
      FTray(new TTrayIcon(Session, Look, this)),
      FNotifications(new TDesktopNotifications(this)) {
  connect(FTray, &TTrayIcon::ShowWindowRequested, this,
          [this] { Q_EMIT ShowWindowRequested(0); });
  connect(FTray, &TTrayIcon::ToggleMonitoringRequested, this,
          &TTrayAlerts::ToggleMonitoringRequested);
  connect(FTray, &TTrayIcon::QuitRequested, this, &TTrayAlerts::QuitRequested);
  connect(FNotifications, &TDesktopNotifications::Activated, this,
          &TTrayAlerts::ShowWindowRequested);

  connect(&Session, &TMonitorSession::OutageAlert, this,
          &TTrayAlerts::NotifyOutages);
  connect(&Session, &TMonitorSession::ReturnAlert, this,
          &TTrayAlerts::NotifyReturns);
  connect(&Session, &TMonitorSession::OwnConnectionLost, this,
          &TTrayAlerts::OwnConnectionLost);
  connect(&Session, &TMonitorSession::OwnConnectionRestored, this,
          &TTrayAlerts::OwnConnectionRestored);
  connect(&Session, &TMonitorSession::NameResolutionDisturbed, this,
          &TTrayAlerts::NameResolutionDisturbed);
}

TTrayAlerts::~TTrayAlerts() = default;

void TTrayAlerts::Refresh() { FTray->Refresh(); }

bool TTrayAlerts::TrayShown() const { return FTray->Shown(); }

bool TTrayAlerts::Notifies() const { return FSession.Settings().DesktopNotify; }

void TTrayAlerts::NotifyOutages(const QList<int32_t>& Ids) {
  if (!Notifies() || !FNotifications->HasBus()) return;
  const QList<const TTarget*> Targets = TargetsOf(FSession.Targets(), Ids);
  if (Targets.isEmpty()) return;
  FNotifications->Notify(OutageNotice(Targets),
                         TDesktopNotifications::nuCritical,
                         Targets.first()->Id);
}

void TTrayAlerts::NotifyReturns(const QList<TOutageReturn>& Returns) {
  if (!Notifies() || !FNotifications->HasBus()) return;
  QList<const TTarget*> Targets;
  QList<double> Durations;
  for (const TOutageReturn& R : Returns)
    if (const TTarget* T = FSession.Targets().ById(R.Id)) {
      Targets.append(T);
      Durations.append(R.Duration);
    }
  if (Targets.isEmpty()) return;
  FNotifications->Notify(ReturnNotice(Targets, Durations),
                         TDesktopNotifications::nuNormal, Targets.first()->Id);
}

void TTrayAlerts::OwnConnectionLost(const QString& Reason) {
  Q_EMIT AlertRequested();
  if (Notifies())
    FNotifications->Notify(OwnLostNotice(Reason),
                           TDesktopNotifications::nuCritical, 0);
}

// No outage: the targets are still checked at their last addresses.
void TTrayAlerts::NameResolutionDisturbed(const QString& Reason) {
  Q_EMIT AlertRequested();
  if (Notifies())
    FNotifications->Notify(NameResolutionNotice(Reason),
                           TDesktopNotifications::nuNormal, 0);
}

void TTrayAlerts::OwnConnectionRestored(double Duration) {
  if (Notifies())
    FNotifications->Notify(OwnBackNotice(Duration),
                           TDesktopNotifications::nuNormal, 0);
}
