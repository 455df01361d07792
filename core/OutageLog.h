#pragma once
// The outage log: every event of the program, kept in memory for the log
// view (oldest first) and appended to the file "Ausfallprotokoll.csv", a
// ";"-separated UTF-8 file that the program only ever appends to. At start
// the newest 5000 lines are read back.

#include <QList>
#include <QString>
#include <QStringList>

#include "DateTime.h"
#include "LogBacklog.h"
#include "MonitorRecords.h"

class TFileSink;

// "<LogDir>/Ausfallprotokoll.csv".
QString OutageLogPathIn(const QString& LogDir);
// The file's header line.
extern const char* const OutageLogHeader;

// One outage-log line without line end (7 fields, ";"-separated).
QString EventToCsv(const TMonEvent& E);
// The event of one outage-log line; false for a line to skip (fewer than
// seven fields or no valid time in the first).
bool EventFromCsv(const QString& Line, TMonEvent& E);
// "dd.mm.yyyy hh:mm:ss" of a log line; false when it is no valid date-time.
bool ParseLogTime(const QString& Text, TDateTime& Time);
// "dd.mm.yyyy hh:mm:ss" with the given time separator, optionally followed
// by ".zzz" milliseconds; counted, not formatted through the locale.
QString LogTimeText(TDateTime Value, bool WithMSecs, QChar Separator);
// The same appended to Text (a line being built), without a string of its
// own.
void AppendLogTime(QString& Text, TDateTime Value, bool WithMSecs,
                   QChar Separator);

class TOutageLog {
 public:
  // Lines kept for a later append while the file cannot be written.
  static constexpr qsizetype MaxPendingLines = 10000;

  explicit TOutageLog(TFileSink& Files) : FFiles(Files) {}

  // Oldest first; after growing past 6000 the newest 5000 remain.
  const QList<TMonEvent>& Events() const { return FEvents; }
  // Adds the events to the list and appends their lines to the log in
  // LogDir, after the lines of earlier failed appends, in order and in
  // appends of at most AppendPieceLines lines. Empty on success, else the
  // status text that says why it failed; the lines not written then stay
  // pending (the oldest dropped and counted beyond MaxPendingLines).
  QString Record(const QList<TMonEvent>& Events, const QString& LogDir);
  // Tries the pending lines again; same result as Record.
  QString WritePending(const QString& LogDir);
  const QStringList& PendingLines() const { return FPendingLines; }
  // Lines dropped beyond MaxPendingLines since the start.
  int64_t DroppedLines() const { return FDrops.Total(); }
  // Once when lines begin to be dropped, once when all are written again.
  QString TakeDropNotice() {
    return FDrops.TakeNotice(FPendingLines.isEmpty(), MaxPendingLines);
  }
  // Replaces the list by the events of the newest 5000 lines of the log in
  // LogDir; a missing or unreadable file leaves the list empty. Empty, or
  // the status text that says why the log could not be read (it is no
  // regular file, access is denied).
  QString Load(const QString& LogDir);

 private:
  TFileSink& FFiles;
  QList<TMonEvent> FEvents;
  QStringList FPendingLines;
  TBacklogDrops FDrops{QStringLiteral("Ausfallprotokoll")};
};
