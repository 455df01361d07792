// Placeholder until the settings dialog lands.
#include "SettingsDialog.h"

bool EditSettings(TMonSettings&, TAppSkin&, const QString&, const QString&) {
  return false;
}
