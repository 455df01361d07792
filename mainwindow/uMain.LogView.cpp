// The outage-log page as a command reaches it: the page, with the log of
// one target when there is one.
#include <QTabWidget>

#include "OutageLogPanel.h"
#include "uMain.h"
#include "ui_uMain.h"

void TfrmMain::ShowTargetLog(const TTarget* T) {
  if (T) FLog->ShowTargetLog(*T);
  ui->tcMain->setCurrentWidget(ui->tiLog);
}
