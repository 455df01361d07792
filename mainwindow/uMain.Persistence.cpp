// Placeholder: this concern is not built yet.
#include "uMain.h"

void TfrmMain::LoadState() {}
void TfrmMain::SaveState() {}
