#pragma once
// The cells of the targets table: one column per figure of a target and
// the text each cell shows. The window's table model and the agent's
// status page show the same texts.

#include <QString>

#include "TargetColumns.h"
#include "uMonitor.h"

class TAlertRules;

// The column's header text ("Status", "Bezeichnung", …).
QString TargetColumnHeader(TTargetColumn Column);
// "–", "<1", one decimal below 10, else whole milliseconds.
QString FormatRttNumber(double Ms);
// The text of one cell, as the table shows it. The columns of the alert
// rules (group, availability without maintenance) need them: empty here.
QString TargetCellText(TTargetColumn Column, const TTarget& T, TDateTime Now);
QString TargetCellText(TTargetColumn Column, const TTarget& T,
                       const TAlertRules& Rules, TDateTime Now);
