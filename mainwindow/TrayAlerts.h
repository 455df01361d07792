#pragma once
// Alerts that reach a user who is not looking at the window: the tray icon
// and the desktop's notifications, both following the session's alert
// signals. What they ask of the window (show it, toggle the run, quit, the
// sound and raise of the own connection's loss) goes out as signals.
//
// The outage notification is the session's alert text; when the traces of
// its targets are done, the notification shown is replaced by one that
// says where each path ends; so is the one of the lost own connection by
// the paths of the reference targets.

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <cstdint>

#include "AppTheme.h"
#include "OwnConnection.h"
#include "PathTrace.h"

class TDesktopNotifications;
class TMonitorSession;
class TTrayIcon;

class TTrayAlerts : public QObject {
  Q_OBJECT

 public:
  TTrayAlerts(const TMonitorSession& Session, const TSkin& Look,
              QObject* Parent = nullptr);
  ~TTrayAlerts() override;

  // Colour, tooltip and menu of the icon from the session.
  void Refresh();
  // An icon sits in a tray, so a hidden window can be found again.
  bool TrayShown() const;
  // The icon as the desktop shows it.
  TTrayIcon& Tray() const { return *FTray; }

 Q_SIGNALS:
  // From the tray or a notification; TargetId 0 selects nothing.
  void ShowWindowRequested(int32_t TargetId);
  void ToggleMonitoringRequested();
  void QuitRequested();
  // The one alert of a lost own connection or of name servers that fail
  // every named target: sound and window.
  void AlertRequested();

 private:
  void NotifyOutages(const QList<int32_t>& Ids);
  void NotifyUnstable(const QList<int32_t>& Ids);
  // A trace of a target of the last outage notification is done.
  void TakePath(const TPathTrace& Trace);
  void ShowOutageNotice();
  // A trace of a reference target for the lost own connection is done.
  void TakeOwnPath(const TPathTrace& Trace);
  void NotifyReturns(const QList<TOutageReturn>& Returns);
  void OwnConnectionLost(const QString& Reason);
  void OwnConnectionRestored(double Duration);
  void NameResolutionDisturbed(const QString& Reason);
  bool Notifies() const;

  const TMonitorSession& FSession;
  TTrayIcon* FTray;
  TDesktopNotifications* FNotifications;
  // The last outage notification: its handle, its targets (those its
  // text names) and the paths found since, by target id.
  int32_t FOutageHandle = 0;
  QList<int32_t> FOutageIds;
  QHash<int32_t, QString> FOutagePaths;
  // The notification of the lost own connection, its reason and the paths
  // of the reference targets found since.
  int32_t FOwnHandle = 0;
  QString FOwnReason;
  QStringList FOwnPaths;
};
