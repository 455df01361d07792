// Placeholder: this concern is not built yet.
#include "uMain.h"

int CompareMeasured(double, double) { return 0; }
int CompareReal(double, double) { return 0; }
int CompareTextsEmptyLast(const QString&, const QString&) { return 0; }
int CompareAddresses(const QString&, const QString&) { return 0; }
QString FormatRttNumber(double) { return {}; }
uint32_t StateColor(TTargetState) { return 0; }
int StateSortRank(TTargetState) { return 0; }
void TfrmMain::SetupGrids() {}
QString TfrmMain::TargetCellText(int, const TTarget&) const { return {}; }
int TfrmMain::CompareTargets(const TTarget*, const TTarget*) const { return 0; }
void TfrmMain::RedrawTargets() {}
void TfrmMain::TargetsHeaderClick(int) {}
void TfrmMain::ClearSort() {}
void TfrmMain::UpdateSortMarks() {}
