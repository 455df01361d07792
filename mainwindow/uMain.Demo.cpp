// Placeholder: this concern is not built yet.
#include "uMain.h"

void TfrmMain::LoadDemoData() {}
void TfrmMain::DemoTick() {}
TProbeResult TfrmMain::DemoResult(int, const TTarget&, TDateTime) { return {}; }
double TfrmMain::DemoRandom() { return 0; }
