// The outage log: the event list, the file format both ways and the read of
// the newest lines at start.
#include "OutageLog.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <cerrno>

#include "CsvCells.h"
#include "DateTime.h"
#include "FileChecks.h"
#include "FileSink.h"
#include "MonitorRecords.h"
#include "TextFormat.h"

const char* const OutageLogHeader =
    "Zeit;Ziel;Adresse;Ereignis;Dauer;Dauer (s);Details";

namespace {

// The event list is trimmed in steps, not at every event.
constexpr qsizetype EventsTrimAbove = 6000;
constexpr qsizetype EventsKeep = 5000;

// Start-up reads the outage log from its end; a sane log has its newest
// 5000 lines in a few megabytes. The byte cap only bounds memory for a file
// whose lines are absurdly long or that has no line breaks at all.
constexpr qsizetype LoadLines = 5000;
constexpr qint64 LoadBlockBytes = 256 * 1024;
constexpr qint64 LoadMaxBytes = 64 * 1024 * 1024;

// Writes Value with Width digits (leading zeros) at Out; returns the end.
char16_t* PutDigits(char16_t* Out, int Value, int Width) {
  for (int I = Width - 1; I >= 0; --I, Value /= 10)
    Out[I] = char16_t(u'0' + Value % 10);
  return Out + Width;
}

QString EventKindText(TEventKind Kind) {
  const size_t Index = Kind < EventKindTexts.size() ? Kind : ekChanged;
  return QString::fromUtf8(EventKindTexts[Index]);
}

template <typename T>
void DropOldest(QList<T>& List, qsizetype Keep) {
  if (List.size() > Keep) List.remove(0, List.size() - Keep);
}

// The newest MaxLines lines of a file, read backwards in blocks so that
// start-up costs the same for a small log and a huge one. A partial first
// line (cut by the block boundary) is dropped; a byte-order mark at the very
// start is skipped. False when the file cannot be read.
bool ReadTailLines(const QString& FileName, qsizetype MaxLines,
                   QStringList& Lines, QString& Reason) {
  QFile File;
  if (!OpenRegularFileForReading(FileName, File, Reason)) return false;
  const qint64 Size = File.size();
  QList<QByteArray> Blocks;  // newest block first
  qint64 Pos = Size;
  qint64 LineBreaks = 0;
  // One line break more than lines wanted marks where the first whole one
  // begins (a trailing line break only ends the last line).
  while (Pos > 0 && LineBreaks <= MaxLines && Size - Pos < LoadMaxBytes) {
    const qint64 Len = qMin(LoadBlockBytes, Pos);
    Pos -= Len;
    QByteArray Block;
    if (File.seek(Pos)) Block = File.read(Len);
    if (Block.size() != Len) {
      Reason = SystemErrorText(EIO);
      return false;
    }
    LineBreaks += Block.count('\n');
    Blocks.append(std::move(Block));
  }
  QByteArray Tail;
  Tail.reserve(Size - Pos);
  for (auto It = Blocks.crbegin(); It != Blocks.crend(); ++It) Tail += *It;
  if (Pos > 0) {
    const qsizetype FirstBreak = Tail.indexOf('\n');
    Tail = FirstBreak < 0 ? QByteArray() : Tail.mid(FirstBreak + 1);
  } else if (Tail.startsWith("\xEF\xBB\xBF")) {
    Tail.remove(0, 3);
  }
  Lines = QString::fromUtf8(Tail).split(QLatin1Char('\n'));
  if (!Lines.isEmpty() && Lines.last().isEmpty()) Lines.removeLast();
  for (QString& Line : Lines)
    if (Line.endsWith(QLatin1Char('\r'))) Line.chop(1);
  DropOldest(Lines, MaxLines);
  return true;
}

}  // namespace

QString OutageLogPathIn(const QString& LogDir) {
  return QDir(LogDir).filePath(QStringLiteral("Ausfallprotokoll.csv"));
}

QString LogTimeText(TDateTime Value, bool WithMSecs, QChar Separator) {
  QString Text;
  Text.reserve(23);
  AppendLogTime(Text, Value, WithMSecs, Separator);
  return Text;
}

void AppendLogTime(QString& Text, TDateTime Value, bool WithMSecs,
                   QChar Separator) {
  QDate Date;
  QTime Time;
  SplitDateTime(Value, Date, Time);
  int Year = 0, Month = 0, Day = 0;
  Date.getDate(&Year, &Month, &Day);  // one calendar conversion for all three
  const int Ms = Time.msecsSinceStartOfDay();
  // Put together on the stack and appended at once: this runs for each of
  // up to 2000 raw-data lines a second.
  char16_t Digits[23];
  char16_t* Out = PutDigits(Digits, Day, 2);
  *Out++ = u'.';
  Out = PutDigits(Out, Month, 2);
  *Out++ = u'.';
  Out = PutDigits(Out, Year, 4);
  *Out++ = u' ';
  Out = PutDigits(Out, Ms / 3600000, 2);
  *Out++ = Separator.unicode();
  Out = PutDigits(Out, Ms / 60000 % 60, 2);
  *Out++ = Separator.unicode();
  Out = PutDigits(Out, Ms / 1000 % 60, 2);
  if (WithMSecs) {
    *Out++ = u'.';
    Out = PutDigits(Out, Ms % 1000, 3);
  }
  Text.append(QStringView(Digits, Out - Digits));
}

QString EventToCsv(const TMonEvent& E) {
  // One event, one line: a line break in a text would split it, and the
  // event would be lost when the log is read back.
  const bool HasDuration = E.Duration >= 0;
  // Column 6 is a count the program measured, never negative, so no cell
  // of its own ever begins like a formula.
  const QStringList Fields{
      CsvCell(LogTimeText(E.Time, false, TimeSeparator())),
      CsvCell(BlankControlChars(E.Target)),
      CsvCell(BlankControlChars(E.Address)),
      CsvCell(EventKindText(E.Kind)),
      CsvCell(HasDuration ? FormatDuration(E.Duration) : QString()),
      HasDuration ? QString::number(WholeSeconds(E.Duration)) : QString(),
      CsvCell(BlankControlChars(E.Details))};
  return Fields.join(QLatin1Char(';'));
}

bool EventFromCsv(const QString& Line, TMonEvent& E) {
  const QStringList Fields = SplitCsvLine(Line, QLatin1Char(';'));
  if (Fields.size() < 7 || !ParseLogTime(Fields[0], E.Time)) return false;
  // Text that enters loses its control characters, as the writer's does: a
  // spreadsheet may have left a tab or a line break inside a quoted field.
  E.Target = BlankControlChars(UnguardCsvFormula(Fields[1]));
  E.Address = BlankControlChars(UnguardCsvFormula(Fields[2]));
  EventKindFromText(Fields[3], E.Kind);  // unknown text gives ekChanged
  // Whole seconds in 32 bits, as written; a larger count is no duration the
  // program could have measured, and would overflow when shown.
  bool IsNumber = false;
  const int Seconds = Fields[5].toInt(&IsNumber);
  E.Duration = IsNumber && Seconds >= 0 ? double(Seconds) / SecsPerDay : -1;
  E.Details = BlankControlChars(UnguardCsvFormula(Fields[6]));
  return true;
}

bool ParseLogTime(const QString& Text, TDateTime& Time) {
  if (Text.size() < 19) return false;
  int Parts[6];
  const int Starts[6] = {0, 3, 6, 11, 14, 17};
  const int Lengths[6] = {2, 2, 4, 2, 2, 2};
  for (int I = 0; I < 6; ++I) {
    bool Ok = false;
    Parts[I] = Text.mid(Starts[I], Lengths[I]).toInt(&Ok);
    if (!Ok) return false;
  }
  // Qt's calendar knows years before 1; the log's four digits do not, and
  // such a time could not be written again.
  const QDate Date(Parts[2], Parts[1], Parts[0]);
  const QTime Clock(Parts[3], Parts[4], Parts[5]);
  if (Parts[2] < 1 || !Date.isValid() || !Clock.isValid()) return false;
  // Not through QDateTime: a wall-clock time inside a daylight-saving gap
  // must not move.
  Time = DateTimeFromParts(Date, Clock);
  return true;
}

QString TOutageLog::Record(const QList<TMonEvent>& Events,
                           const QString& LogDir) {
  if (Events.isEmpty()) return {};
  for (const TMonEvent& E : Events) {
    FEvents.append(E);
    FPendingLines.append(EventToCsv(E));
  }
  if (FEvents.size() > EventsTrimAbove) DropOldest(FEvents, EventsKeep);
  return WritePending(LogDir);
}

QString TOutageLog::WritePending(const QString& LogDir) {
  if (FPendingLines.isEmpty()) return {};
  // Lines of earlier failed appends go first; a failed append leaves no
  // part of itself in the file, so nothing is ever written twice.
  QString Failure;
  qsizetype Written = 0;
  while (Written < FPendingLines.size()) {
    const QStringList Piece = FPendingLines.mid(Written, AppendPieceLines);
    try {
      FFiles.AppendLines(OutageLogPathIn(LogDir),
                         QString::fromUtf8(OutageLogHeader), Piece);
    } catch (const std::exception& Error) {
      Failure = QStringLiteral(
                    "Ausfallprotokoll konnte nicht geschrieben "
                    "werden: ") +
                QString::fromUtf8(Error.what());
      break;
    }
    Written += Piece.size();
  }
  FPendingLines.remove(0, Written);
  FDrops.Cap(FPendingLines, MaxPendingLines);
  return Failure;
}

QString TOutageLog::Load(const QString& LogDir) {
  FEvents.clear();
  const QString FileName = OutageLogPathIn(LogDir);
  if (!QFileInfo::exists(FileName)) return {};
  QStringList Lines;
  QString Reason;
  if (!ReadTailLines(FileName, LoadLines, Lines, Reason))
    return QStringLiteral("Ausfallprotokoll kann nicht gelesen werden: %1 (%2)")
        .arg(QDir::toNativeSeparators(FileName), Reason);
  FEvents.reserve(Lines.size());
  for (const QString& Line : Lines) {
    TMonEvent E;
    if (EventFromCsv(Line, E)) FEvents.append(std::move(E));
  }
  return {};
}
