// Placeholder: this concern is not built yet.
#include "uMain.h"

void TfrmMain::ShowAbout() {}
QString TfrmMain::SystemInfoText() const { return {}; }
