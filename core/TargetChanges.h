#pragma once
// What changed in the targets' cells since the last announcement: the ids
// of the targets of one update cycle or command, or all of them (a start,
// a stop, a reset of every statistic). Views update only those rows.

#include <QList>
#include <QMetaType>

#include <cstdint>

struct TTargetChanges {
  QList<int32_t> Ids;  // in no particular order; meaningless with All
  bool All = false;
  // A target took another state: counts, title and tray change too.
  bool StatesChanged = false;

  static TTargetChanges Every() { return {{}, true, true}; }
  bool IsEmpty() const { return !All && Ids.isEmpty(); }
};

Q_DECLARE_METATYPE(TTargetChanges)
