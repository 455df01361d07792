// Placeholder: this concern is not built yet.
#include "uMain.h"

void TfrmMain::ShowStatus(const QString&) {}
void TfrmMain::UpdateStatusLine() {}
void TfrmMain::UpdateButtons() {}
void TfrmMain::ShowSettingsSummary() {}
