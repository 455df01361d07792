#pragma once
// "Pfade.csv" beside the outage log: every hop of every path trace, one
// line each, in the program's CSV form (";"-separated, UTF-8 with
// byte-order mark, CR LF, formula guard). Only ever appended to; lines of a
// failed append are kept and written before the next ones.

#include <QString>
#include <QStringList>

#include "PathTrace.h"
#include "uMonitor.h"

class TFileSink;

// "<LogDir>/Pfade.csv".
QString PathLogPathIn(const QString& LogDir);
// "Zeit;Ziel;Adresse;Hop;Hop-Adresse;RTT (ms);Antworten;Anlass".
extern const char* const PathLogHeader;

// The lines of one trace: time; target; address; hop; hop address (empty
// when silent); lowest RTT in ms with one decimal (empty when silent);
// rounds answered; the reason ("Ausfall", "Prüfung", "manuell").
QStringList PathCsvLines(const TPathTrace& Trace, TDateTime Time,
                         const QString& TargetText, const QString& AddressText,
                         QChar TimeSeparator);

class TPathLog {
 public:
  static constexpr qsizetype MaxPendingLines = 10000;
  explicit TPathLog(TFileSink& Files) : FFiles(Files) {}
  // Appends the pending lines and Lines in one write; empty, or the status
  // text that says why it failed (the lines then stay pending).
  QString Append(const QStringList& Lines, const QString& LogDir);

 private:
  TFileSink& FFiles;
  QStringList FPending;
};
