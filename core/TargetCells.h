#pragma once
// The cells of the targets table: one column per figure of a target and
// the text each cell shows. The window's table model and the agent's
// status page show the same texts.

#include <QString>

#include "uMonitor.h"

enum TTargetColumn : int {
  tcState,
  tcName,
  tcAddress,
  tcIp,
  tcCheck,
  tcRtt,
  tcAvgRtt,
  tcMinMax,
  tcSent,
  tcLost,
  tcStateSince,
  tcOutages,
  tcDownTime,
  tcAvailability,
  tcLastInfo,
  TargetColumnCount
};

// The column's header text ("Status", "Bezeichnung", …).
QString TargetColumnHeader(TTargetColumn Column);
// "–", "<1", one decimal below 10, else whole milliseconds.
QString FormatRttNumber(double Ms);
// The text of one cell, as the table shows it.
QString TargetCellText(TTargetColumn Column, const TTarget& T, TDateTime Now);
