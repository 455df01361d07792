// Placeholder: this concern is not built yet.
#include "uMain.h"

double NiceScaleMax(double) { return 1; }
int ScaleDivisions(double) { return 4; }
void TfrmMain::pbChartPaint(QPainter&) {}
void TfrmMain::cbRangeChange() {}
void TfrmMain::UpdateChartTitle() {}
