#pragma once
// The lines of a log that wait to be written because writing failed (a full
// disk, a folder that cannot be made): written in pieces, oldest first, so
// that a backlog drains as space comes free instead of waiting until the
// whole of it fits at once; and past the backlog's cap the oldest are
// dropped, counted, and said once.

#include <QList>
#include <QString>

#include <cstdint>

// Lines per append of a backlog: about 100 kB of raw data.
constexpr qsizetype AppendPieceLines = 1000;

// The count of lines a backlog dropped at its cap, and its notices.
class TBacklogDrops {
 public:
  // LogName names the log in the notices ("Rohdaten").
  explicit TBacklogDrops(QString LogName) : FLogName(std::move(LogName)) {}

  // Cuts List down to its newest Cap entries, counting what goes.
  template <typename T>
  void Cap(QList<T>& List, qsizetype Cap) {
    if (List.size() <= Cap) return;
    Add(List.size() - Cap);
    List.remove(0, List.size() - Cap);
  }
  // Lines dropped since the program started.
  int64_t Total() const { return FTotal; }
  // Once when dropping begins ("the oldest are dropped"), once when the
  // backlog is written whole again (how many were lost); else empty.
  QString TakeNotice(bool BacklogEmpty, qsizetype Cap);

 private:
  void Add(qsizetype Lines);

  QString FLogName;
  int64_t FTotal = 0;
  int64_t FInPhase = 0;  // since dropping began; 0 = not dropping
  bool FBeginTold = false;
};
