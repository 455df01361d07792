// Placeholder: this concern is not built yet.
#include "uMain.h"

void TfrmMain::RebuildFilter() {}
void TfrmMain::RedrawEvents() {}
void TfrmMain::ShowTargetLog(TTarget*) {}
void TfrmMain::cbFilterChange() {}
QString TfrmMain::EventCellText(int, const TMonEvent&) const { return {}; }
