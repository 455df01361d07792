// Pfade.csv: the lines of a trace and their append.
#include "PathLog.h"

#include <QDir>

#include <exception>

#include "CsvCells.h"
#include "FileSink.h"
#include "OutageLog.h"

// Turns a finished path trace into CSV rows and appends them to a log. PathCsvLines makes one row
// per hop, and TPathLog::Append joins these rows to those still waiting from earlier calls and
// hands all of them to the file sink in one go. The waiting list shrinks only after a successful
// write or when it passes its cap.
const char* const PathLogHeader =
    "Zeit;Ziel;Adresse;Hop;Hop-Adresse;RTT (ms);Antworten;Anlass";

namespace {

// One decimal and always a comma, as in the raw data: scripts read it.
QString RttCell(double Rtt) {
  // A negative time marks a hop without one and gives an empty cell; 12.34 gives "12,3".
  if (Rtt < 0) return {};
  return QString::number(Rtt, 'f', 1)
      .replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace

QString PathLogPathIn(const QString& LogDir) {
  return QDir(LogDir).filePath(QStringLiteral("Pfade.csv"));
}

QStringList PathCsvLines(const TPathTrace& Trace, TDateTime Time,
                         const QString& TargetText, const QString& AddressText,
                         QChar TimeSeparator) {
  const QString Head =
      CsvCell(LogTimeText(Time, false, TimeSeparator)) + QLatin1Char(';') +
      CsvCell(BlankControlChars(TargetText)) + QLatin1Char(';') +
      CsvCell(BlankControlChars(AddressText)) + QLatin1Char(';');
  const QString Reason = CsvCell(TraceReasonText(Trace.Request.Reason));
  QStringList Lines;
  for (const TPathHop& H : Trace.Hops)
    Lines.append(Head + QString::number(H.Hop) + QLatin1Char(';') +
                 H.Address.Text() + QLatin1Char(';') + RttCell(H.RttMs) +
                 QLatin1Char(';') + QString::number(H.Answered) +
                 QLatin1Char(';') + Reason);
  return Lines;
}

QString TPathLog::Append(const QStringList& Lines, const QString& LogDir) {
  FPending += Lines;
  // The oldest lines go first: 9990 waiting and 30 new ones drop the first 20.
  if (FPending.size() > MaxPendingLines)
    FPending.remove(0, FPending.size() - MaxPendingLines);
  // Without a log directory the lines stay pending and no error is reported.
  if (FPending.isEmpty() || LogDir.isEmpty()) return {};
  try {
    FFiles.AppendLines(PathLogPathIn(LogDir), QString::fromUtf8(PathLogHeader),
                       FPending);
    // Reached only when AppendLines did not throw, so a failed write keeps every line for the next
    // call.
    FPending.clear();
    return {};
  } catch (const std::exception& Error) {
    return QStringLiteral("Pfadprotokoll konnte nicht geschrieben werden: ") +
           QString::fromUtf8(Error.what());
  }
}
