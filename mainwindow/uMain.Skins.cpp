// Placeholder: this concern is not built yet.
#include "uMain.h"

void TfrmMain::ApplySkin(TAppSkin) {}
void TfrmMain::UpdateSkinMarks() {}
void TfrmMain::MenuSkinClick(int) {}
