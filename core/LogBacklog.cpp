/*
 * Keeps two counts of dropped lines, a lasting total and one for the current phase, and words the
 * phase's begin and end notices from its state.
 */
#include "LogBacklog.h"

namespace {

QString LinesText(int64_t Count) {
  return Count == 1 ? QStringLiteral("1 Zeile")
                    : QStringLiteral("%1 Zeilen").arg(Count);
}

}  // namespace

void TBacklogDrops::Add(qsizetype Lines) {
  FTotal += Lines;
  FInPhase += Lines;
}

QString TBacklogDrops::TakeNotice(bool BacklogEmpty, qsizetype Cap) {
  if (FInPhase == 0) return {};
  // Comes before the empty check, so even a backlog already drained announces the dropping first
  // and reports the loss on the next call.
  if (!FBeginTold) {
    FBeginTold = true;
    return QStringLiteral(
               "%1: mehr als %2 warten auf das Schreiben – die ältesten "
               "werden verworfen, bis wieder geschrieben werden kann.")
        .arg(FLogName, LinesText(Cap));
  }
  if (!BacklogEmpty) return {};
  const QString Text =
      QStringLiteral("%1: Schreiben gelingt wieder; %2 gingen verloren.")
          .arg(FLogName, LinesText(FInPhase));
  FInPhase = 0;
  FBeginTold = false;
  return Text;
}
