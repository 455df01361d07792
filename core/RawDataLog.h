#pragma once
// The raw data: with the setting on, one line per applied probe result in a
// file per calendar day, "<LogDir>/Rohdaten/Rohdaten_yyyy-mm-dd.csv";
// buffered for one update cycle and written in one append per file. Files
// older than the keep period are deleted once a day.

#include <QDate>
#include <QList>
#include <QString>

#include "DateTime.h"
#include "LogBacklog.h"
#include "MonitorRecords.h"
#include "Target.h"

class TFileSink;

// The file of the day of Time in LogDir.
QString RawLogPathIn(const QString& LogDir, TDateTime Time);
extern const char* const RawLogHeader;

// One raw-data line waiting to be written, with the day whose file it
// belongs to; the folder is the one in force when it is written.
struct TRawEntry {
  int64_t Day = 0;  // Julian day
  QString Line;
};

class TRawDataLog {
 public:
  static constexpr qsizetype MaxPendingLines = 100000;

  explicit TRawDataLog(TFileSink& Files) : FFiles(Files) {}

  // Queues the line of one applied result for the file of its own day.
  void Buffer(const TTarget& T, const TProbeResult& R);
  // Writes the queued lines into the files of LogDir, the folder in force
  // now (also for lines queued while another one was), in order, one
  // append per run of lines of one day and at most AppendPieceLines lines.
  // An append that fails stays queued with everything after it and goes
  // first next time (the oldest dropped and counted beyond
  // MaxPendingLines). Empty on success, else the status text.
  QString Flush(const QString& LogDir);
  const QList<TRawEntry>& Pending() const { return FBuf; }
  // Lines dropped beyond MaxPendingLines since the start.
  int64_t DroppedLines() const { return FDrops.Total(); }
  // Once when lines begin to be dropped, once when all are written again.
  QString TakeDropNotice() {
    return FDrops.TakeNotice(FBuf.isEmpty(), MaxPendingLines);
  }
  // Drops the queued lines (raw data switched off).
  void Clear() { FBuf.clear(); }
  // The clean-up runs at the first call and then at the first call of each
  // new calendar day of Now.
  void PruneOnceADay(const QString& LogDir, int32_t KeepDays, TDateTime Now);
  // Deletes the raw-data files of LogDir dated before Today − KeepDays;
  // nothing for KeepDays ≤ 0. Only names the program writes itself count
  // ("Rohdaten_yyyy-mm-dd.csv", letter case as written). Stops silently at
  // a file it cannot delete.
  static void Prune(const QString& LogDir, int32_t KeepDays,
                    const QDate& Today);

 private:
  void AppendTimeCell(QString& Line, TDateTime Time) const;

  TFileSink& FFiles;
  QList<TRawEntry> FBuf;
  TBacklogDrops FDrops{QStringLiteral("Rohdaten")};
  int32_t FCleanupDay = 0;
  // Taken once per batch rather than for each of up to 2000 raw-data lines
  // a tick.
  QChar FTimeSep;
};
