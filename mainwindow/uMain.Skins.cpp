// Skins: switching the look at run time from the menu and the settings
// dialog. Loading and recolouring the dark style lives in AppTheme.
#include "uMain.h"
#include "ChartPanel.h"
#include "MainActions.h"
#include "TargetsPanel.h"
#include "ui_uMain.h"

void TfrmMain::ApplySkin(TAppSkin Skin) {
  // The skin in force is not reloaded; marks, summary and chart still are
  // refreshed, so choosing it again is harmless.
  if (Skin != FSkin.Kind()) FSkin.Activate(Skin);
  if (FActions) FActions->MarkSkin(FSkin.Kind());
  ShowSettingsSummary();
  if (FTargets) FTargets->RefreshAll();  // the dots' colours
  if (FChart) FChart->Repaint();
  GiveViewState();
}

void TfrmMain::ChooseSkin(TAppSkin Skin) {
  ApplySkin(Skin);
  FSession->Save();
}
