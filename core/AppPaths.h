#pragma once
// The user's folders of the program and the sessions that live in them.

#include <QString>

#include "MonitorSession.h"

// "$XDG_CONFIG_HOME/KP-Zentrovia" (by default ~/.config/KP-Zentrovia); every
// call creates it when missing (a failure shows when something is written).
QString AppDataDir();
// The INI file of a normal start: AppDataDir + "/Zentrovia.ini".
QString DefaultIniPath();
// The default log folder: AppDataDir + "/Protokoll".
QString DefaultLogDir();

// A session on the real machine: the INI file (DefaultIniPath when empty),
// the default log folder, the disk and the engine.
TMonitorSession::TSetup DesktopSessionSetup(const QString& IniPath = {});
// The demo's session: no INI file, no files written, no engine (StartDemo
// fills it); it names its files in their unexpanded forms.
TMonitorSession::TSetup DemoSessionSetup();
