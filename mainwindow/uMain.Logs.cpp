// Event recording, the outage log and the raw-data files: both file formats,
// writer and reader, and the daily clean-up of old raw data.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <cmath>

#include "uMain.h"
#include "uPingTools.h"

namespace {

const QString OutageLogHeader =
    QStringLiteral("Zeit;Ziel;Adresse;Ereignis;Dauer;Dauer (s);Details");
const QString RawLogHeader = QStringLiteral(
    "Zeit;Ziel;Adresse;IP-Adresse;Ergebnis;Antwortzeit (ms);Details");
// Raw data of a day: <log folder>/Rohdaten/Rohdaten_yyyy-mm-dd.csv.
const QString RawFolder = QStringLiteral("Rohdaten");
const QString RawFilePrefix = QStringLiteral("Rohdaten_");

// The event list is trimmed in steps, not at every event.
constexpr qsizetype EventsTrimAbove = 6000;
constexpr qsizetype EventsKeep = 5000;
// Lines kept for a later append while a log file cannot be written.
constexpr qsizetype MaxPendingLogLines = 10000;
constexpr qsizetype MaxPendingRawLines = 100000;

// Start-up reads the outage log from its end; a sane log has its newest
// 5000 lines in a few megabytes. The byte cap only bounds memory for a file
// whose lines are absurdly long or that has no line breaks at all.
constexpr qsizetype LoadLines = 5000;
constexpr qint64 LoadBlockBytes = 256 * 1024;
constexpr qint64 LoadMaxBytes = 64 * 1024 * 1024;

QDate DayOf(TDateTime Value) {
  QDate Date;
  QTime Time;
  SplitDateTime(Value, Date, Time);
  return Date;
}

void AppendDigits(QString& Text, int Value, int Width) {
  char Digits[12];
  for (int I = Width - 1; I >= 0; --I, Value /= 10)
    Digits[I] = char('0' + Value % 10);
  Text.append(QLatin1StringView(Digits, Width));
}

// "dd.mm.yyyy hh:mm:ss" with the regional time separator, optionally with
// ".zzz" milliseconds.
QString LogTimeText(TDateTime Value, bool WithMSecs,
                    QChar Separator = TimeSeparator()) {
  QDate Date;
  QTime Time;
  SplitDateTime(Value, Date, Time);
  const int Ms = Time.msecsSinceStartOfDay();
  QString Text;
  Text.reserve(23);
  AppendDigits(Text, Date.day(), 2);
  Text += QLatin1Char('.');
  AppendDigits(Text, Date.month(), 2);
  Text += QLatin1Char('.');
  AppendDigits(Text, Date.year(), 4);
  Text += QLatin1Char(' ');
  AppendDigits(Text, Ms / 3600000, 2);
  Text += Separator;
  AppendDigits(Text, Ms / 60000 % 60, 2);
  Text += Separator;
  AppendDigits(Text, Ms / 1000 % 60, 2);
  if (WithMSecs) {
    Text += QLatin1Char('.');
    AppendDigits(Text, Ms % 1000, 3);
  }
  return Text;
}

QString EventKindText(TEventKind Kind) {
  const size_t Index = Kind < EventKindTexts.size() ? Kind : ekChanged;
  return QString::fromUtf8(EventKindTexts[Index]);
}

// The response time with one decimal and always a comma, whatever the
// regional settings say: the raw-data files are read by scripts.
QString RawRttText(double Rtt) {
  return QString::number(Rtt, 'f', 1)
      .replace(QLatin1Char('.'), QLatin1Char(','));
}

int DigitsOrZero(const QString& Text) {
  bool Ok = false;
  const int Value = Text.toInt(&Ok);
  return Ok ? Value : 0;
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
                   QStringList& Lines) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) return false;
  const qint64 Size = File.size();
  QList<QByteArray> Blocks;  // newest block first
  qint64 Pos = Size;
  qint64 LineBreaks = 0;
  // One line break more than lines wanted marks where the first whole one
  // begins (a trailing line break only ends the last line).
  while (Pos > 0 && LineBreaks <= MaxLines && Size - Pos < LoadMaxBytes) {
    const qint64 Len = qMin(LoadBlockBytes, Pos);
    Pos -= Len;
    if (!File.seek(Pos)) return false;
    QByteArray Block = File.read(Len);
    if (Block.size() != Len) return false;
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

bool EventFromCsv(const QString& Line, TMonEvent& E) {
  const QStringList Fields = SplitCsvLine(Line, QLatin1Char(';'));
  if (Fields.size() < 7 || !ParseLogTime(Fields[0], E.Time)) return false;
  E.Target = Fields[1];
  E.Address = Fields[2];
  EventKindFromText(Fields[3], E.Kind);  // unknown text gives ekChanged
  bool IsNumber = false;
  const qint64 Seconds = Fields[5].toLongLong(&IsNumber);
  E.Duration = IsNumber ? double(Seconds) / SecsPerDay : -1;
  E.Details = Fields[6];
  return true;
}

}  // namespace

QString EventToCsv(const TMonEvent& E) {
  const bool HasDuration = E.Duration >= 0;
  const QStringList Fields{
      CsvQuote(LogTimeText(E.Time, false)),
      CsvQuote(E.Target),
      CsvQuote(E.Address),
      CsvQuote(EventKindText(E.Kind)),
      CsvQuote(HasDuration ? FormatDuration(E.Duration) : QString()),
      HasDuration ? QString::number(WholeSeconds(E.Duration)) : QString(),
      CsvQuote(E.Details)};
  return Fields.join(QLatin1Char(';'));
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
  const QDate Date(Parts[2], Parts[1], Parts[0]);
  const QTime Clock(Parts[3], Parts[4], Parts[5]);
  if (!Date.isValid() || !Clock.isValid()) return false;
  // Not through QDateTime: a wall-clock time inside a daylight-saving gap
  // must not move.
  Time = DateTimeFromParts(Date, Clock);
  return true;
}

QString TfrmMain::OutageLogPath() const {
  return QDir(FSettings.LogDir)
      .filePath(QStringLiteral("Ausfallprotokoll.csv"));
}

QString TfrmMain::RawLogPath(TDateTime Time) const {
  const QDate Day = DayOf(Time);
  QString Name = RawFolder + QLatin1Char('/') + RawFilePrefix;
  AppendDigits(Name, Day.year(), 4);
  Name += QLatin1Char('-');
  AppendDigits(Name, Day.month(), 2);
  Name += QLatin1Char('-');
  AppendDigits(Name, Day.day(), 2);
  Name += QStringLiteral(".csv");
  return QDir(FSettings.LogDir).filePath(Name);
}

void TfrmMain::RecordEvents(const QList<TMonEvent>& Events) {
  if (Events.isEmpty()) return;
  QStringList Lines;
  Lines.reserve(Events.size());
  for (const TMonEvent& E : Events) {
    FEvents.append(E);
    Lines.append(EventToCsv(E));
  }
  if (FEvents.size() > EventsTrimAbove) DropOldest(FEvents, EventsKeep);
  FEventsDirty = true;
  if (FDemo) return;

  FPendingLogLines += Lines;
  WritePendingLogLines();
}

void TfrmMain::WritePendingLogLines() {
  if (FPendingLogLines.isEmpty()) return;
  // Lines of earlier failed appends go first, in one write with the new
  // ones; AppendLinesUtf8 leaves no part of a failed write in the file, so
  // nothing is ever written twice.
  try {
    AppendLinesUtf8(OutageLogPath(), OutageLogHeader, FPendingLogLines);
    FPendingLogLines.clear();
  } catch (const std::exception& Error) {
    DropOldest(FPendingLogLines, MaxPendingLogLines);
    ShowStatus(QStringLiteral("Ausfallprotokoll konnte nicht geschrieben "
                              "werden: ") +
               QString::fromUtf8(Error.what()));
  }
}

void TfrmMain::AddGlobalEvent(TEventKind Kind, const QString& TargetText,
                              const QString& AddressText,
                              const QString& Details) {
  TMonEvent E;
  E.Time = Now();
  E.Kind = Kind;
  E.Target = TargetText;
  E.Address = AddressText;
  E.Duration = -1;
  E.Details = Details;
  RecordEvents({E});
}

void TfrmMain::AddTargetEvent(const TTarget* T, TEventKind Kind,
                              const QString& Details) {
  AddGlobalEvent(Kind, T->DisplayName(), T->AddressText(), Details);
}

void TfrmMain::BufferRaw(const TTarget* T, const TProbeResult& R) {
  const int64_t Day = DayOf(R.Time).toJulianDay();
  if (Day != FRawPathDay || FSettings.LogDir != FRawPathDir) {
    FRawPathDay = Day;
    FRawPathDir = FSettings.LogDir;
    FRawPath = RawLogPath(R.Time);
  }
  if (FRawTimeSep.isNull()) FRawTimeSep = TimeSeparator();
  const QStringList Fields{
      CsvQuote(LogTimeText(R.Time, true, FRawTimeSep)),
      CsvQuote(T->DisplayName()),
      CsvQuote(T->AddressText()),
      R.IP != 0 ? IpToStr(R.IP) : QString(),
      R.Ok ? QStringLiteral("OK") : QStringLiteral("keine Antwort"),
      R.Ok ? RawRttText(R.RTT) : QString(),
      CsvQuote(R.Info)};
  FRawBuf.append({FRawPath, Fields.join(QLatin1Char(';'))});
}

void TfrmMain::FlushRaw() {
  if (FDemo) {  // demo mode touches no files
    FRawBuf.clear();
    return;
  }
  // Outage-log lines left over from a failed append need not wait for the
  // next event: every batch, the stop and the close try them again.
  WritePendingLogLines();
  // Writes runs of lines for the same file, one append each. A run that
  // fails stays in the buffer with everything after it and goes first in
  // the next flush.
  qsizetype Written = 0;
  while (Written < FRawBuf.size()) {
    const QString& FileName = FRawBuf[Written].FileName;
    qsizetype RunEnd = Written;
    QStringList Lines;
    while (RunEnd < FRawBuf.size() && FRawBuf[RunEnd].FileName == FileName)
      Lines.append(FRawBuf[RunEnd++].Line);
    try {
      AppendLinesUtf8(FileName, RawLogHeader, Lines);
    } catch (const std::exception& Error) {
      ShowStatus(QStringLiteral("Rohdaten konnten nicht geschrieben werden: ") +
                 QString::fromUtf8(Error.what()));
      break;
    }
    Written = RunEnd;
  }
  if (Written == FRawBuf.size())
    FRawBuf.clear();
  else
    FRawBuf.remove(0, Written);
  DropOldest(FRawBuf, MaxPendingRawLines);
  FRawTimeSep = QChar();  // the next batch follows a changed locale

  if (!FSettings.RawLog) return;
  const auto Today = static_cast<int32_t>(std::floor(Now()));
  if (Today == FRawCleanupDay) return;
  FRawCleanupDay = Today;
  PruneRawLogs();
}

void TfrmMain::PruneRawLogs() {
  if (FSettings.RawKeepDays <= 0) return;
  const QDir Folder(QDir(FSettings.LogDir).filePath(RawFolder));
  if (!Folder.exists()) return;
  const QDate Oldest = QDate::currentDate().addDays(-FSettings.RawKeepDays);
  const QFileInfoList Files = Folder.entryInfoList(
      {RawFilePrefix + QStringLiteral("*.csv")}, QDir::Files);
  for (const QFileInfo& File : Files) {
    const QString Stamp = File.completeBaseName().mid(RawFilePrefix.size());
    if (Stamp.size() != 10) continue;
    const QDate Day(DigitsOrZero(Stamp.mid(0, 4)),
                    DigitsOrZero(Stamp.mid(5, 2)),
                    DigitsOrZero(Stamp.mid(8, 2)));
    if (!Day.isValid() || Day >= Oldest) continue;
    // A file held open elsewhere ends the clean-up; tomorrow's tries again.
    if (!QFile::remove(File.filePath())) return;
  }
}

void TfrmMain::LoadOutageLog() {
  FEvents.clear();
  const QString FileName = OutageLogPath();
  if (!QFileInfo::exists(FileName)) return;
  QStringList Lines;
  if (!ReadTailLines(FileName, LoadLines, Lines)) return;
  FEvents.reserve(Lines.size());
  for (const QString& Line : Lines) {
    TMonEvent E;
    if (EventFromCsv(Line, E)) FEvents.append(std::move(E));
  }
  FEventsDirty = true;
}

void TfrmMain::btnOpenLogDirClick() {
  if (FDemo) return;  // demo mode touches no files
  // Always an absolute local path: the folder comes from the INI file and
  // must never be taken for a link.
  const QString Folder = QDir(FSettings.LogDir).absolutePath();
  QDir().mkpath(Folder);
  FPrompts->ShellOpen(QDir::toNativeSeparators(Folder));
}
