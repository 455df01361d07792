#pragma once
// The columns of the targets table. The session keeps the window's sort
// column in the INI file and must know their range; the window's model
// shows them. One list for both, so that they cannot disagree. The columns
// from tcJitter on are hidden until the user shows them; the CSV export of
// the table holds the first ones and the link-quality figures after them.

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
  tcJitter,
  tcP95,
  tcRecentLoss,
  tcMos,
  tcGroup,
  tcAvailabilityNoMaintenance,
  // How long the last look-up of the target's name took; hidden until the
  // user shows it.
  tcDnsTime,
  TargetColumnCount
};

// The columns shown before the user chooses any.
constexpr int DefaultTargetColumnCount = tcJitter;
constexpr bool ShownByDefault(int Column) {
  return Column >= 0 && Column < DefaultTargetColumnCount;
}
