// The raw-data files: the line of one result, the buffer written once per
// update cycle, and the daily clean-up of old files.
#include "RawDataLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

#include "CsvCells.h"
#include "DateTime.h"
#include "FileSink.h"
#include "IPv4Text.h"
#include "MonitorRecords.h"
#include "OutageLog.h"
#include "Target.h"
#include "TextFormat.h"

const char* const RawLogHeader =
    "Zeit;Ziel;Adresse;IP-Adresse;Ergebnis;Antwortzeit (ms);Details";

namespace {

// Raw data of a day: <log folder>/Rohdaten/Rohdaten_yyyy-mm-dd.csv.
const QString RawFolder = QStringLiteral("Rohdaten");
const QString RawFilePrefix = QStringLiteral("Rohdaten_");

QDate DayOf(TDateTime Value) {
  QDate Date;
  QTime Time;
  SplitDateTime(Value, Date, Time);
  return Date;
}

// The response time with one decimal and always a comma, whatever the
// regional settings say: the raw-data files are read by scripts.
QString RawRttText(double Rtt) {
  // Never "-0,0": the cell stays a plain number for a spreadsheet.
  return QString::number(Rtt > 0 ? Rtt : 0.0, 'f', 1)
      .replace(QLatin1Char('.'), QLatin1Char(','));
}

QString RawFilePathIn(const QString& LogDir, const QDate& Day) {
  return QDir(LogDir).filePath(RawFolder + QLatin1Char('/') + RawFilePrefix +
                               Day.toString(QStringLiteral("yyyy-MM-dd")) +
                               QStringLiteral(".csv"));
}

// The day of a file name the program writes itself, letter case as written;
// an invalid QDate for any other name (other case, other suffix, a date
// that does not exist).
QDate DayOfRawFileName(const QString& Name) {
  static const QRegularExpression Pattern(
      QStringLiteral("^Rohdaten_([0-9]{4})-([0-9]{2})-([0-9]{2})\\.csv$"));
  const QRegularExpressionMatch Match = Pattern.match(Name);
  if (!Match.hasMatch()) return {};
  return QDate(Match.captured(1).toInt(), Match.captured(2).toInt(),
               Match.captured(3).toInt());
}

}  // namespace

QString RawLogPathIn(const QString& LogDir, TDateTime Time) {
  return RawFilePathIn(LogDir, DayOf(Time));
}

void TRawDataLog::Buffer(const TTarget& T, const TProbeResult& R) {
  if (FTimeSep.isNull()) FTimeSep = TimeSeparator();
  // Built in place: 2000 lines a second are most of what the window's thread
  // does. The unquoted cells are the program's own: an address, a word, and
  // a response time that an answered probe never has below 0.
  QString Line;
  Line.reserve(160);
  AppendTimeCell(Line, R.Time);
  Line += QLatin1Char(';');
  AppendCsvCell(Line, BlankControlChars(T.DisplayName()));
  Line += QLatin1Char(';');
  AppendCsvCell(Line, BlankControlChars(T.AddressText()));
  Line += QLatin1Char(';');
  if (const TIpAddress Probed = R.ProbedAddress(); Probed.IsV4())
    AppendIpText(Line, Probed.V4());
  else
    Line += Probed.Text();
  Line += R.Ok ? QStringLiteral(";OK;") : QStringLiteral(";keine Antwort;");
  if (R.Ok) Line += RawRttText(R.RTT);
  Line += QLatin1Char(';');
  AppendCsvCell(Line, BlankControlChars(R.Info));
  FBuf.append({DayOf(R.Time).toJulianDay(), std::move(Line)});
}

// The time cell: digits, points, a blank and the time separator, which
// never start a formula, so it is quoted as it is built.
void TRawDataLog::AppendTimeCell(QString& Line, TDateTime Time) const {
  if (FTimeSep == QLatin1Char('"')) {
    AppendCsvCell(Line, LogTimeText(Time, true, FTimeSep));
    return;
  }
  Line += QLatin1Char('"');
  AppendLogTime(Line, Time, true, FTimeSep);
  Line += QLatin1Char('"');
}

QString TRawDataLog::Flush(const QString& LogDir) {
  FTimeSep = QChar();  // the next batch follows a changed locale
  QString Failure;
  qsizetype Written = 0;
  QStringList Piece;
  while (Written < FBuf.size()) {
    const int64_t Day = FBuf[Written].Day;
    Piece.clear();
    for (qsizetype I = Written; I < FBuf.size() && FBuf[I].Day == Day &&
                                Piece.size() < AppendPieceLines;
         ++I)
      Piece.append(FBuf[I].Line);
    const QString FileName = RawFilePathIn(LogDir, QDate::fromJulianDay(Day));
    try {
      FFiles.AppendLines(FileName, QString::fromUtf8(RawLogHeader), Piece);
    } catch (const std::exception& Error) {
      Failure = QStringLiteral("Rohdaten konnten nicht geschrieben werden: ") +
                QString::fromUtf8(Error.what());
      break;
    }
    Written += Piece.size();
  }
  if (Written == FBuf.size())
    FBuf.clear();
  else
    FBuf.remove(0, Written);
  FDrops.Cap(FBuf, MaxPendingLines);
  return Failure;
}

void TRawDataLog::PruneOnceADay(const QString& LogDir, int32_t KeepDays,
                                TDateTime Now) {
  const auto Today = static_cast<int32_t>(std::floor(Now));
  if (Today == FCleanupDay) return;
  FCleanupDay = Today;
  Prune(LogDir, KeepDays, DayOf(Now));
}

void TRawDataLog::Prune(const QString& LogDir, int32_t KeepDays,
                        const QDate& Today) {
  if (KeepDays <= 0) return;
  const QDir Folder(QDir(LogDir).filePath(RawFolder));
  if (!Folder.exists()) return;
  const QDate Oldest = Today.addDays(-KeepDays);
  const QFileInfoList Files = Folder.entryInfoList(
      {RawFilePrefix + QStringLiteral("*")}, QDir::Files | QDir::CaseSensitive);
  for (const QFileInfo& File : Files) {
    const QDate Day = DayOfRawFileName(File.fileName());
    if (!Day.isValid() || Day >= Oldest) continue;
    // A file held open elsewhere ends the clean-up; tomorrow's tries again.
    if (!QFile::remove(File.filePath())) return;
  }
}
