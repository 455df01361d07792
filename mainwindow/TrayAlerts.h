#pragma once
// Alerts that reach a user who is not looking at the window: the tray icon
// and the desktop's notifications, both following the session's alert
// signals. What they ask of the window (show it, toggle the run, quit, the
// sound and raise of the own connection's loss) goes out as signals.

#include <QObject>

#include <cstdint>

#include "AppTheme.h"
#include "OwnConnection.h"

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
  void NotifyReturns(const QList<TOutageReturn>& Returns);
  void OwnConnectionLost(const QString& Reason);
  void OwnConnectionRestored(double Duration);
  void NameResolutionDisturbed(const QString& Reason);
  bool Notifies() const;

  const TMonitorSession& FSession;
  TTrayIcon* FTray;
  TDesktopNotifications* FNotifications;
};
