#pragma once
// The settings dialog: edits a copy of the monitoring settings and the skin,
// validates every number against its range and creates the log folder.

#include <QString>

#include "AppTheme.h"
#include "uMonitor.h"

// Shows the dialog modally. On OK copies the accepted values into Settings
// and Skin and returns true; otherwise leaves both untouched.
bool EditSettings(TMonSettings& Settings, TAppSkin& Skin,
                  const QString& IniFileName, const QString& DefaultLogDir);
