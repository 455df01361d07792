#include "AppPaths.h"

#include <QDir>
#include <QStandardPaths>

#include "DemoSource.h"
#include "FileSink.h"
#include "RouteProbe.h"

QString AppDataDir() {
  const QString Dir =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
      QStringLiteral("/KP-Zentrovia");
  QDir().mkpath(Dir);  // a failure shows later, when something is written
  return Dir;
}

QString DefaultIniPath() {
  return AppDataDir() + QStringLiteral("/Zentrovia.ini");
}

QString AppStateDir() {
  // Qt of this platform has no name for the state folder yet; the XDG rule:
  // $XDG_STATE_HOME when it holds an absolute path, else ~/.local/state.
  QString Base = qEnvironmentVariable("XDG_STATE_HOME");
  if (!QDir::isAbsolutePath(Base))
    Base = QDir::homePath() + QStringLiteral("/.local/state");
  // The test mode keeps tests out of the user's folders, as it does for
  // the configuration folder.
  if (QStandardPaths::isTestModeEnabled())
    Base = QDir::homePath() + QStringLiteral("/.qttest/state");
  return Base + QStringLiteral("/KP-Zentrovia");
}

QString DefaultLogDir() { return AppStateDir() + QStringLiteral("/Protokoll"); }

TMonitorSession::TSetup DesktopSessionSetup(const QString& IniPath) {
  TMonitorSession::TSetup Setup;
  Setup.IniPath = IniPath.isEmpty() ? DefaultIniPath() : IniPath;
  Setup.IniPathText = Setup.IniPath;
  Setup.DefaultLogDir = DefaultLogDir();
  Setup.Files = &DiskFiles();
  Setup.StartProbing = StartEngine;
  Setup.Routes = &SystemRoutes();
  Setup.HistoryDir = AppStateDir() + QStringLiteral("/Verlauf");
  return Setup;
}

TMonitorSession::TSetup DemoSessionSetup() {
  TMonitorSession::TSetup Setup;
  Setup.IniPathText = QString::fromUtf8(DemoIniText);
  Setup.DefaultLogDir = QString::fromUtf8(DemoLogDir);
  Setup.Files = &NoFiles();
  return Setup;
}
