// The about box: the INI file and the running program as the session names
// them.
#include "uMain.h"

void TfrmMain::ShowAbout() {
  FPrompts->ShowAbout(FSession->IniPathText(), FSession->SystemInfoText(),
                      FSkin);
}
