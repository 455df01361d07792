// The chart band following the selected target, and the order of adding
// again from the menus.
#include "uMain.h"
#include "ChartPanel.h"
#include "TargetsPanel.h"
#include "ui_uMain.h"

void TfrmMain::ClearSort() {
  FTargets->ClearSort();
  UpdateChartTitle();
}

// The chart and its caption follow the selected target.
void TfrmMain::UpdateChartTitle() { FChart->ShowTarget(SelectedTarget()); }
