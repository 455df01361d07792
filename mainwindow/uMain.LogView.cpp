// The outage-log page as a command reaches it: the log of one target.
#include <QTabWidget>

#include "OutageLogPanel.h"
#include "uMain.h"
#include "ui_uMain.h"

void TfrmMain::ShowTargetLog(const TTarget* T) {
  if (!T) return;
  FLog->ShowTargetLog(*T);
  ui->tcMain->setCurrentWidget(ui->tiLog);
}
