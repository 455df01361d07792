#pragma once
// The program's icon in the tray of the desktop: the logo mark with a badge
// whose colour is the worst state of the targets (outage red, slow or loss
// amber, all reachable green, no run grey: the dots of the table), its
// tooltip the counts, its menu
// "Fenster anzeigen", "Überwachung starten/stoppen" and "Beenden". Without a
// tray nothing is shown; a tray that appears later is used from then on.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

#include "AppTheme.h"

class QAction;
class QImage;
class QMenu;
class QSystemTrayIcon;
class TMonitorSession;
class TTargetList;

// The colour of the worst state among the targets (ARGB): grey outside a
// run and when nothing has answered yet.
uint32_t TrayColor(const TTargetList& Targets, bool Running,
                   const TSkinColors& Colors);
// The tray picture of Size pixels: the logo mark, and a badge of the state
// colour Argb over its lower right corner (BadgeShare of the width).
constexpr double BadgeShare = 0.56;
QImage TrayIconImage(uint32_t Argb, int Size);

// "KP-Zentrovia – 1 Ausfall, 10 erreichbar"; outside a run "KP-Zentrovia –
// Überwachung gestoppt"; a second line while the own connection is lost.
QString TrayToolTip(const TMonitorSession& Session);

class TTrayIcon : public QObject {
  Q_OBJECT

 public:
  TTrayIcon(const TMonitorSession& Session, const TSkin& Look,
            QObject* Parent = nullptr);
  ~TTrayIcon() override;

  // An icon sits in a tray of the desktop, so a hidden window can be found
  // again.
  bool Shown() const;
  // Colour, tooltip and the start/stop caption from the session; makes the
  // icon once a tray is there.
  void Refresh();

  uint32_t Color() const { return FColor; }
  QString ToolTip() const { return FToolTip; }
  QSystemTrayIcon* Icon() const { return FIcon.get(); }
  QMenu* Menu() const { return FMenu.get(); }

 Q_SIGNALS:
  void ShowWindowRequested();
  void ToggleMonitoringRequested();
  void QuitRequested();

 private:
  void CreateIcon();

  const TMonitorSession& FSession;
  const TSkin& FLook;
  std::unique_ptr<QMenu> FMenu;
  QAction* FMiStart = nullptr;
  std::unique_ptr<QSystemTrayIcon> FIcon;
  uint32_t FColor = 0;
  QString FToolTip;
};
