// Skins: switching the look at run time from the menu and the settings
// dialog. Loading and recolouring the dark style lives in AppTheme.
#include <QAction>
#include <algorithm>

#include "ChartPanel.h"
#include "TargetsPanel.h"
#include "uMain.h"
#include "ui_uMain.h"

void TfrmMain::ApplySkin(TAppSkin Skin) {
  // The skin in force is not reloaded; marks, summary and chart still are
  // refreshed, so choosing it again is harmless.
  if (Skin != FSkin.Kind()) FSkin.Activate(Skin);
  UpdateSkinMarks();
  ShowSettingsSummary();
  if (FTargets) FTargets->RefreshAll();  // the dots' colours
  if (FChart) FChart->Repaint();
  GiveViewState();
}

void TfrmMain::UpdateSkinMarks() {
  for (int I = 0; I < SkinCount; ++I)
    if (FMiSkin[I]) FMiSkin[I]->setChecked(I == FSkin.Kind());
}

void TfrmMain::MenuSkinClick(int Tag) {
  ApplySkin(static_cast<TAppSkin>(std::clamp(Tag, 0, SkinCount - 1)));
  FSession->Save();
}
