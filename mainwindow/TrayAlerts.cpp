/*
 * Turns the session's alert signals into desktop notifications and passes the requests of the tray
 * icon on as signals. The constructor makes the wiring; after that each alert arrives in its own
 * method, which builds a text and posts it. Outages and the lost own connection also keep the
 * handle of their notification, so that path traces finishing later can replace its text. In both
 * cases a handle of 0 means that there is no notification to update.
 */
#include "TrayAlerts.h"

#include <algorithm>

#include "DesktopNotifications.h"
#include "MonitorSession.h"
#include "TrayIcon.h"

namespace {

// Keeps the order of Ids and drops those the list no longer knows, so the result can be shorter or
// empty; callers check for that before they use the first entry. The pointers still belong to the
// list.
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
  // A lambda because the icon's signal carries no target; 0 opens the window without selecting
  // one.
  connect(FTray, &TTrayIcon::ShowWindowRequested, this,
          [this] { Q_EMIT ShowWindowRequested(0); });
  connect(FTray, &TTrayIcon::ToggleMonitoringRequested, this,
          &TTrayAlerts::ToggleMonitoringRequested);
  connect(FTray, &TTrayIcon::QuitRequested, this, &TTrayAlerts::QuitRequested);
  connect(FNotifications, &TDesktopNotifications::Activated, this,
          &TTrayAlerts::ShowWindowRequested);

  connect(&Session, &TMonitorSession::OutageAlert, this,
          &TTrayAlerts::NotifyOutages);
  connect(&Session, &TMonitorSession::UnstableAlert, this,
          &TTrayAlerts::NotifyUnstable);
  connect(&Session, &TMonitorSession::PathTraceProgress, this,
          &TTrayAlerts::TakePath);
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

// The old paths and the handle are cleared before the notice is built: with the handle at 0,
// ShowOutageNotice posts a new notification instead of overwriting that of an earlier outage. When
// notifications are off or there is no bus, the state of the earlier outage stays as it was.
void TTrayAlerts::NotifyOutages(const QList<int32_t>& Ids) {
  if (!Notifies() || !FNotifications->HasBus()) return;
  FOutageIds = Ids;
  FOutagePaths.clear();
  FOutageHandle = 0;
  ShowOutageNotice();
}

// Serves both the first posting and each later update. The text is rebuilt from the ids every
// time, so a target removed in between drops out of it.
void TTrayAlerts::ShowOutageNotice() {
  QList<TOutageLine> Lines;
  // Thousands may fail at once: only the lines the body shows get texts.
  for (const TTarget* T : TargetsOf(FSession.Targets(), FOutageIds))
    Lines.append(Lines.size() < TDesktopNotifications::BodyLines
                     ? TOutageLine{T, FSession.OutageAlertText(T->Id),
                                   FOutagePaths.value(T->Id)}
                     : TOutageLine{T, {}, {}});
  if (Lines.isEmpty()) return;
  const TNoticeText Text = OutageNotice(Lines);
  if (FOutageHandle != 0) {
    FNotifications->Replace(FOutageHandle, Text);
    return;
  }
  FOutageHandle = FNotifications->Notify(
      Text, TDesktopNotifications::nuCritical, Lines.first().Target->Id);
}

// A trace may concern the own connection, an outage notice or both, so TakeOwnPath sees it before
// the outage conditions below can return.
void TTrayAlerts::TakePath(const TPathTrace& Trace) {
  TakeOwnPath(Trace);
  const int32_t Id = Trace.Request.Id;
  // Only the targets the body names wait for their paths.
  if (!Trace.Done || Trace.Request.Reason != trOutage || FOutageHandle == 0 ||
      !FOutageIds
           .first(std::min<qsizetype>(FOutageIds.size(),
                                      TDesktopNotifications::BodyLines))
           .contains(Id))
    return;
  // Without a remembered baseline the sentence is made from the trace alone, with a null pointer
  // in its place.
  const TPathMemory* Memory = FSession.Paths().Memory(Id);
  const QList<TPathHop>* Baseline =
      Memory && Memory->HasBaseline ? &Memory->Baseline : nullptr;
  FOutagePaths.insert(Id, OutageSentence(Trace, Baseline));
  ShowOutageNotice();
}

// The handle is not kept: this notice is posted once and not updated later.
void TTrayAlerts::NotifyUnstable(const QList<int32_t>& Ids) {
  if (!Notifies() || !FNotifications->HasBus()) return;
  const QList<const TTarget*> Targets = TargetsOf(FSession.Targets(), Ids);
  if (Targets.isEmpty()) return;
  const TAlertSettings& Rule = FSession.AlertSettings();
  FNotifications->Notify(
      UnstableNotice(Targets, Rule.FlapChanges, Rule.FlapMinutes),
      TDesktopNotifications::nuCritical, Targets.first()->Id);
}

void TTrayAlerts::NotifyReturns(const QList<TOutageReturn>& Returns) {
  if (!Notifies() || !FNotifications->HasBus()) return;
  // The two lists run in parallel, Durations[i] belonging to Targets[i]. That is why TargetsOf is
  // not used here: of three returns with the second target removed, it would leave two targets
  // beside three durations.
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

// The session records the own connection's path event of a reference
// trace just before it reports the trace: that event's details are the
// line, and its kept trace tells that it is this trace's.
void TTrayAlerts::TakeOwnPath(const TPathTrace& Trace) {
  if (!Trace.Done || Trace.Request.Reason != trOutage ||
      !Trace.Request.Reference || FOwnHandle == 0 ||
      !FSession.IsOwnConnectionLost())
    return;
  const QList<TMonEvent>& Events = FSession.Events();
  if (Events.isEmpty() || Events.last().Kind != ekPathAtOutage) return;
  const TPathTrace* Kept = FSession.PathOfEvent(Events.last());
  if (!Kept || Kept->Request.Id != Trace.Request.Id) return;
  // Paths pile up in the order their traces finish, and each one rewrites the same notification
  // with the whole list.
  FOwnPaths.append(Events.last().Details);
  FNotifications->Replace(FOwnHandle, OwnLostNotice(FOwnReason, FOwnPaths));
}

void TTrayAlerts::OwnConnectionLost(const QString& Reason) {
  // Sent whatever the notification setting says, so sound and window still react when the desktop
  // notices are switched off.
  Q_EMIT AlertRequested();
  FOwnReason = Reason;
  FOwnPaths.clear();
  // With notices off the handle becomes 0, which makes TakeOwnPath ignore the traces that follow.
  FOwnHandle =
      Notifies() ? FNotifications->Notify(OwnLostNotice(Reason),
                                          TDesktopNotifications::nuCritical, 0)
                 : 0;
}

// No outage: the targets are still checked at their last addresses.
void TTrayAlerts::NameResolutionDisturbed(const QString& Reason) {
  Q_EMIT AlertRequested();
  if (Notifies())
    FNotifications->Notify(NameResolutionNotice(Reason),
                           TDesktopNotifications::nuNormal, 0);
}

void TTrayAlerts::OwnConnectionRestored(double Duration) {
  // Forgotten first and regardless of the setting, so that a trace finishing late cannot rewrite
  // the notice of a loss that is over.
  FOwnHandle = 0;
  if (Notifies())
    FNotifications->Notify(OwnBackNotice(Duration),
                           TDesktopNotifications::nuNormal, 0);
}
