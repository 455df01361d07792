// Placeholder: this concern is not built yet.
#include "uMain.h"

void TfrmMain::ExportGrid(const TGridModel*, const QString&) {}
void TfrmMain::btnExportTargetsClick() {}
void TfrmMain::btnExportLogClick() {}
void TfrmMain::ExportTargetList() {}
void TfrmMain::ImportTargets() {}
