#pragma once
// The user's folders of the program and the sessions that live in them.

#include <QString>

#include "MonitorSession.h"

// "$XDG_CONFIG_HOME/KP-Zentrovia" (by default ~/.config/KP-Zentrovia); every
// call creates it when missing (a failure shows when something is written).
QString AppDataDir();
// The INI file of a normal start: AppDataDir + "/Zentrovia.ini".
QString DefaultIniPath();
// "$XDG_STATE_HOME/KP-Zentrovia" (by default ~/.local/state/KP-Zentrovia):
// what the program writes as it runs and nobody needs to sync or back up
// with the settings. Not created here; the logs create it when they write.
QString AppStateDir();
// The default log folder: AppStateDir + "/Protokoll". Raw data can reach
// gigabytes a day, so the logs stay out of the configuration folder. An INI
// file that names its folder keeps it.
QString DefaultLogDir();

// A session on the real machine: the INI file (DefaultIniPath when empty),
// the default log folder, the disk and the engine.
TMonitorSession::TSetup DesktopSessionSetup(const QString& IniPath = {});
// The demo's session: no INI file, no files written, no engine (StartDemo
// fills it); it names its files in their unexpanded forms.
TMonitorSession::TSetup DemoSessionSetup();
