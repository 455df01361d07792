// The settings dialog as the main window runs it: edit a copy, then apply
// the accepted values to the running program in a fixed order and save.

#include "uMain.h"

namespace {

// What the dialog shows as the INI file in demo mode: the unexpanded form,
// so that a screenshot of the demo gives away no user's folder.
const QString DemoIniPath =
    QStringLiteral("~/.config/KP-Zentrovia/Zentrovia.ini");

}  // namespace

void TfrmMain::ShowSettings() {
  TMonSettings S = FSettings;
  TAppSkin K = CurrentSkin();
  if (FDemo) {
    // Demo mode shows the dialog but applies and saves nothing.
    FPrompts->EditSettings(S, K, DemoIniPath, S.LogDir);
    return;
  }
  if (!FPrompts->EditSettings(S, K, IniPath(), DefaultLogDir())) return;

  const bool FolderChanged =
      S.LogDir.compare(FSettings.LogDir, Qt::CaseInsensitive) != 0;
  FSettings = S;
  ApplySkin(K);
  if (FEngine)
    FEngine->SetTiming(FSettings.IntervalSec * 1000, FSettings.TimeoutMs);
  SaveState();
  ShowSettingsSummary();
  FTargetsDirty = true;
  if (FolderChanged)
    ShowStatus(QStringLiteral("Einstellungen gespeichert. Neue Ereignisse "
                              "werden in ") +
               OutageLogPath() + QStringLiteral(" protokolliert."));
  else
    ShowStatus(QStringLiteral("Einstellungen gespeichert: ") +
               FSettings.Summary());
}

void TfrmMain::btnSettingsClick() { ShowSettings(); }
