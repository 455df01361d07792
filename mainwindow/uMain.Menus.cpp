// Placeholder: this concern is not built yet.
#include "uMain.h"

QAction* TfrmMain::AddMenuItem(QMenu*, const QString&, void (TfrmMain::*)(),
                               const QKeySequence&) {
  return nullptr;
}
void TfrmMain::BuildMenus() {}
void TfrmMain::CreateLogo() {}
void TfrmMain::CreateTargetMenu() {}
void TfrmMain::TargetMenuPopup(const QPoint&) {}
int TfrmMain::RowUnderMouse(const QPoint&) { return -1; }
void TfrmMain::MenuExitClick() {}
void TfrmMain::MenuPauseClick() {}
void TfrmMain::MenuResetAllClick() {}
void TfrmMain::MenuRemoveAllClick() {}
void TfrmMain::MenuTargetLogClick() {}
void TfrmMain::MenuCopyIpClick(const QString&) {}
void TfrmMain::MenuOpenIniClick() {}
void TfrmMain::LogoClick() {}
