#pragma once
// The columns of the targets table. The session keeps the window's sort
// column in the INI file and must know their range; the window's model
// shows them. One list for both, so that they cannot disagree.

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
  // How long the last look-up of the target's name took; hidden until the
  // user shows it.
  tcDnsTime,
  TargetColumnCount
};
