// Placeholder: this concern is not built yet.
#include "uMain.h"

TTarget* TfrmMain::SelectedTarget() const { return nullptr; }
void TfrmMain::SelectTarget(TTarget*) {}
TTarget* TfrmMain::FindTarget(const QString&, TCheckKind, uint16_t) const {
  return nullptr;
}
bool TfrmMain::ReadCheckInput(TCheckKind&, uint16_t&) { return false; }
int TfrmMain::AddTarget(const QStringList&, const QString&, TCheckKind,
                        uint16_t, int&, TTarget*&) {
  return 0;
}
void TfrmMain::AfterTargetsAdded(int, int, TTarget*, const QString&) {}
bool TfrmMain::IsTargetAlive(const TTarget*) const { return false; }
void TfrmMain::RemoveTarget(TTarget*) {}
void TfrmMain::RemoveAllTargets() {}
void TfrmMain::TogglePause(TTarget*) {}
void TfrmMain::ResetAllStats() {}
void TfrmMain::btnAddClick() {}
void TfrmMain::btnApplyClick() {}
void TfrmMain::btnRemoveClick() {}
void TfrmMain::btnPauseClick() {}
void TfrmMain::btnResetStatsClick() {}
void TfrmMain::cbMethodChange() {}
void TfrmMain::sgTargetsSelChanged() {}
void TfrmMain::ShowMessage(const QString& Text) {
  FPrompts->Message(this, Text);
}
