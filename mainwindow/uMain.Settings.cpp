// Placeholder: this concern is not built yet.
#include "uMain.h"

void TfrmMain::ShowSettings() {}
void TfrmMain::btnSettingsClick() {}
