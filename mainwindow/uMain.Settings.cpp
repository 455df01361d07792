// The settings dialog as the main window runs it: edit a copy, then hand
// the accepted values to the session, the skin to the window.
#include "uMain.h"

void TfrmMain::ShowSettings() {
  TMonSettings S = FSession->Settings();
  TAlertSettings A = FSession->AlertSettings();
  TAppSkin K = FSkin.Kind();
  const bool Accepted = FPrompts->EditSettings(
      S, K, A, FSession->IniPathText(), FSession->DefaultLogDir(), FSkin);
  // A session that keeps no settings (the demo) shows them and changes
  // nothing.
  if (!Accepted || !FSession->KeepsSettings()) return;
  ApplySkin(K);
  FSession->ApplySettings(S);
  // Its own command: only a change is saved and told.
  if (!(A == FSession->AlertSettings())) FSession->ApplyAlertSettings(A);
}
