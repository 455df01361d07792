// The chart band following the selected target, and the sort of the
// targets table by header clicks and the menu.
#include "uMain.h"
#include "ChartPanel.h"
#include "TargetsPanel.h"
#include "ui_uMain.h"

void TfrmMain::TargetsHeaderClick(int Column) {
  FTargets->SortBy(Column);
  UpdateChartTitle();
}

void TfrmMain::ClearSort() {
  FTargets->ClearSort();
  UpdateChartTitle();
}

// The chart and its caption follow the selected target.
void TfrmMain::UpdateChartTitle() { FChart->ShowTarget(SelectedTarget()); }
