// Records, display texts, date-times, the text and CSV routines and the
// monitoring settings.
#include "uMonitor.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileChecks.h"
#include "IniFile.h"

// Supplies what the monitoring code shares: date-times held as a count of days, display texts, CSV
// handling, batch appends to log files, and the settings with their INI form. Date-times are built
// in DateTimeFromParts and taken apart in SplitDateTime, and the other conversions go through
// these two. The text arrays are indexed by enumeration value; EventKindFromText searches one of
// them to get from a logged text back to its kind. AppendLinesUtf8 builds a batch in memory,
// writes it at once and reports failure by exception. Settings are loaded over their defaults and
// clamped last.
const std::array<const char*, 7> StateTexts{
    "Prüfe …", "Erreichbar", "Paketverlust", "Langsam",
    "AUSFALL", "Pausiert",   "Gestoppt"};

// The order must follow TEventKind: "Ausfall" stands at index 2, the value of ekDown. A new kind
// needs its text at the same position. Log lines written with an old wording read back as
// ekChanged once that wording is altered here.
const std::array<const char*, 18> EventKindTexts{
    "Überwachung gestartet",
    "Überwachung beendet",
    "Ausfall",
    "Wieder erreichbar",
    "Antwortzeit hoch",
    "Antwortzeit normal",
    "Pausiert",
    "Fortgesetzt",
    "Ziel hinzugefügt",
    "Ziel entfernt",
    "Ziel geändert",
    "Eigene Verbindung unterbrochen",
    "Eigene Verbindung wieder da",
    "ICMP nicht verfügbar",
    "Adresse geändert",
    "Namensauflösung gescheitert",
    "Namensauflösung wieder möglich",
    "Namensauflösung gestört"};

const std::array<const char*, 2> CheckKindTexts{"ICMP (Ping)", "TCP-Port"};

// --- Date-times -------------------------------------------------------------

namespace {
// Julian day number of 30 December 1899, day 0 of the date-time count. A
// constant, not a computed static, so that other files' start-up code may
// already convert date-times.
constexpr qint64 DayZeroJulianDay = 2415019;
}  // namespace

// 31 December 1899 at 18:00 is one day after day 0 and gives 1 + 64800000 / 86400000 = 1.75.
TDateTime DateTimeFromParts(const QDate& Date, const QTime& Time) {
  const double Days = double(Date.toJulianDay() - DayZeroJulianDay);
  return Days + Time.msecsSinceStartOfDay() / MSecsPerDay;
}

TDateTime DateTimeFromQt(const QDateTime& Value) {
  // A value in UTC or another zone is converted first, because the day count holds local
  // wall-clock time.
  const QDateTime Local = Value.toLocalTime();
  return DateTimeFromParts(Local.date(), Local.time());
}

void SplitDateTime(TDateTime Value, QDate& Date, QTime& Time) {
  // Floor rather than truncation keeps the fraction at 0 or above for days before day 0: -0.25
  // splits into day -1 and 0.75, that is 29 December 1899, 18:00.
  const double WholeDays = std::floor(Value);
  // A day fraction is seldom exact in a double, so truncation could lose a millisecond; rounding
  // restores it.
  qint64 MSecs = std::llround((Value - WholeDays) * MSecsPerDay);
  qint64 Day = static_cast<qint64>(WholeDays) + DayZeroJulianDay;
  if (MSecs >= qint64(MSecsPerDay)) {  // rounding reached the next midnight
    // Day 1.9999999999 comes to 86399999.99 ms and rounds to 86400000, which is no valid time of
    // day; it becomes day 2 at 00:00.
    MSecs -= qint64(MSecsPerDay);
    ++Day;
  }
  Date = QDate::fromJulianDay(Day);
  Time = QTime::fromMSecsSinceStartOfDay(int(MSecs));
}

QDateTime DateTimeToQt(TDateTime Value) {
  QDate Date;
  QTime Time;
  SplitDateTime(Value, Date, Time);
  // This builds a local date-time, so Qt consults the time zone and may move a time that falls
  // into a daylight-saving gap. Code that needs just the digits can use SplitDateTime instead.
  return QDateTime(Date, Time);
}

TDateTime Now() { return DateTimeFromQt(QDateTime::currentDateTime()); }

QChar TimeSeparator() {
  const QString Format = QLocale().timeFormat(QLocale::ShortFormat);
  // Skips the hour and minute letters; from "HH.mm" it returns the dot.
  for (QChar C : Format)
    if (!C.isLetter() && !C.isSpace()) return C;
  return QLatin1Char(':');
}

QString FormatDateTime(const QString& Pattern, TDateTime Value) {
  QString QtPattern = Pattern;
  const QChar Sep = TimeSeparator();
  // The separator goes in between single quotes so that Qt takes it literally: with a dot, "hh:mm"
  // becomes "hh'.'mm".
  if (Sep != QLatin1Char(':'))
    QtPattern.replace(QLatin1Char(':'), QStringLiteral("'%1'").arg(Sep));
  // Formatted as UTC: the digits are the wall-clock ones either way, and a
  // UTC date-time needs no time-zone look-up (a system call) per text.
  QDate Date;
  QTime Time;
  SplitDateTime(Value, Date, Time);
  return QDateTime(Date, Time, Qt::UTC).toString(QtPattern);
}

QString FormatFixed(double Value, int Decimals) {
  QLocale Locale;
  // The option is set on a local copy, so the program's default locale stays as it is. In German
  // settings 1234.5 gives "1234,5", not "1.234,5".
  Locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return Locale.toString(Value, 'f', Decimals);
}

uint64_t TickCount64() {
  // The clock starts at the first call, and initialisation of a local static is thread-safe.
  // Counts are therefore comparable only within one process.
  static const QElapsedTimer Clock = [] {
    QElapsedTimer T;
    T.start();
    return T;
  }();
  // A monotonic count that never starts at 0, so 0 can mean "never".
  return uint64_t(Clock.elapsed()) + 1000000;
}

// --- Text routines ----------------------------------------------------------

QString FormatRtt(double Rtt) {
  if (Rtt < 0) return QStringLiteral("–");
  if (Rtt < 1) return QStringLiteral("< 1 ms");
  // The form is chosen before rounding, so 9.96 still gets its decimal and shows as 10,0 ms.
  if (Rtt < 10) return FormatFixed(Rtt, 1) + QStringLiteral(" ms");
  return FormatFixed(Rtt, 0) + QStringLiteral(" ms");
}

int64_t WholeSeconds(double Days) {
  // The product is first snapped to microseconds, so that 59.5 s given as
  // days (59.49999…) still counts as an exact half.
  const double Seconds = std::round(Days * SecsPerDay * 1e6) / 1e6;
  // In the default rounding mode halves go to the even neighbour: 59.5 gives 60 and 58.5 gives 58.
  return static_cast<int64_t>(std::nearbyint(Seconds));
}

QString FormatDuration(double Days) {
  if (Days < 0) return QString();
  // Rounding once, before the unit is chosen, lets a carry reach the larger unit: 59.6 s becomes
  // 60 and shows as "1 min 00 s", never as "60 s".
  const int64_t S = WholeSeconds(Days);
  auto Two = [](int64_t V) {
    return QStringLiteral("%1").arg(V, 2, 10, QLatin1Char('0'));
  };
  if (S < 60) return QStringLiteral("%1 s").arg(S);
  if (S < 3600)
    return QStringLiteral("%1 min %2 s").arg(S / 60).arg(Two(S % 60));
  if (S < 86400)
    return QStringLiteral("%1 h %2 min")
        .arg(S / 3600)
        .arg(Two((S % 3600) / 60));
  // 90000 s is 1 day with 3600 s left, shown as "1 T 01 h".
  return QStringLiteral("%1 T %2 h")
      .arg(S / 86400)
      .arg(Two((S % 86400) / 3600));
}

QString CsvQuote(const QString& Text) {
  QString Result;
  Result.reserve(Text.size() + 2);
  Result += QLatin1Char('"');
  // Line breaks pass through unchanged, so text for a format with one record per line must go
  // through BlankControlChars first.
  for (QChar C : Text) {
    if (C == QLatin1Char('"')) Result += QLatin1Char('"');
    Result += C;
  }
  Result += QLatin1Char('"');
  return Result;
}

bool HasControlChars(const QString& Text) {
  for (const QChar C : Text)
    if (C.unicode() < 32 || C.unicode() == 127) return true;
  return false;
}

QString BlankControlChars(const QString& Text) {
  if (!HasControlChars(Text)) return Text;
  QString Result = Text;
  // Each control character becomes one blank, so the length stays the same and CR LF turns into
  // two blanks. Writing through the reference detaches Result from Text, which keeps its content.
  for (QChar& C : Result)
    if (C.unicode() < 32 || C.unicode() == 127) C = QLatin1Char(' ');
  return Result;
}

QString ShownText(const QString& Text, qsizetype MaxChars) {
  // The mark is added after MaxChars characters: with the default of 256, a text of 300 comes out
  // 257 long.
  return Text.size() <= MaxChars ? Text
                                 : Text.left(MaxChars) + QStringLiteral("…");
}

// One pass with a single flag. With ';' as separator, the line a;"b;""c" gives the two fields a
// and b;"c. A quote left open takes the rest of the line into the last field.
QStringList SplitCsvLine(const QString& Line, QChar Separator) {
  QStringList Fields;
  QString Field;
  bool InQuotes = false;
  const qsizetype N = Line.size();
  for (qsizetype I = 0; I < N; ++I) {
    const QChar C = Line[I];
    if (InQuotes) {
      if (C == QLatin1Char('"')) {
        // Inside quotes a doubled quote stands for one quote character; the extra step skips its
        // second half, which would otherwise end the quoted part.
        if (I + 1 < N && Line[I + 1] == QLatin1Char('"')) {
          Field += C;
          ++I;
        } else {
          InQuotes = false;
        }
      } else {
        Field += C;
      }
    } else if (C == QLatin1Char('"')) {
      InQuotes = true;
    } else if (C == Separator) {
      Fields.append(Field);
      Field.clear();
    } else {
      Field += C;
    }
  }
  // The last field has no separator after it. This also gives an empty line its one empty field,
  // and "a;" a second, empty one.
  Fields.append(Field);
  return Fields;
}

namespace {

[[noreturn]] void ThrowWriteError(const QString& FileName,
                                  const QString& Reason) {
  // The exception carries the message as UTF-8 bytes, so whoever shows what() must decode it as
  // UTF-8.
  throw EFileWriteError(QStringLiteral("%1: %2")
                            .arg(QDir::toNativeSeparators(FileName), Reason)
                            .toStdString());
}

// Whether the last byte of a file that is not empty is a line end; a log
// that another program or a crash left without one must not glue the next
// line onto its last. A file opened for writing only cannot be asked.
bool EndsWithLineEnd(int Fd, off_t Size) {
  char Last = '\n';
  // The size test comes first because an empty file has no last byte to read. If the read fails,
  // Last keeps its preset and the answer is yes, so no extra line end is written.
  return Size == 0 || pread(Fd, &Last, 1, Size - 1) != 1 || Last == '\n';
}

}  // namespace

void AppendLinesUtf8(const QString& FileName, const QString& Header,
                     const QStringList& Lines) {
  if (Lines.isEmpty()) return;
  const QFileInfo Info(FileName);
  if (!QDir().mkpath(Info.absolutePath()))
    throw EFileWriteError(
        QStringLiteral("Ordner %1 kann nicht angelegt werden")
            .arg(QDir::toNativeSeparators(Info.absolutePath()))
            .toStdString());
  // Must be asked before the open below, which creates a missing file. It decides whether a failed
  // write may delete the file.
  const bool Existed = Info.exists();  // follows a symbolic link

  QString Reason;
  int Fd = OpenRegularFile(FileName, O_RDWR | O_APPEND | O_CREAT, 0666, Reason);
  // Reading serves just the look at the last byte. A log that may be written but not read is
  // therefore opened again for writing alone.
  if (Fd < 0 && Reason == SystemErrorText(EACCES))
    Fd = OpenRegularFile(FileName, O_WRONLY | O_APPEND | O_CREAT, 0666, Reason);
  if (Fd < 0) ThrowWriteError(FileName, Reason);
  struct stat Stat {};
  fstat(Fd, &Stat);
  // The length before this append decides whether the file is begun, whether its last line must be
  // ended first, and where a failed write is cut back to.
  const off_t OldSize = Stat.st_size;
  // An empty file is begun like a new one.
  const bool IsNew = OldSize == 0;

  const QLatin1StringView LineEnd("\r\n");
  qsizetype Size = 2 + Header.size() + 2;
  for (const QString& Line : Lines) Size += Line.size() + 2;
  QString Text;
  Text.reserve(Size);  // 2000 raw-data lines a second: one allocation
  if (!EndsWithLineEnd(Fd, OldSize)) Text += LineEnd;
  if (IsNew && !Header.isEmpty()) Text += Header + LineEnd;
  for (const QString& Line : Lines) {
    Text += Line;
    Text += LineEnd;
  }
  QByteArray Bytes = Text.toUtf8();
  // The mark is put before the encoded bytes, ahead of the header. No line end can precede it, as
  // EndsWithLineEnd says yes for an empty file.
  if (IsNew) Bytes.prepend("\xEF\xBB\xBF");

  // One write of the whole batch; a short one (disk full) is cut off again,
  // so that no broken line stays in the file and the caller may write the
  // same lines again later.
  if (!WriteAll(Fd, Bytes)) {
    // Saved at once, because ftruncate and close may overwrite errno before the message is built.
    const int Error = errno;
    // Should the cut fail, the next append starts on a line of its own.
    [[maybe_unused]] const int Cut = ftruncate(Fd, OldSize);
    close(Fd);
    // Removes only a file that this call created; one that was there before stays, even when
    // empty.
    if (!Existed) QFile::remove(FileName);
    ThrowWriteError(FileName, SystemErrorText(Error));
  }
  // The system may report a delayed write error only on closing, so the result counts as part of
  // the write.
  if (close(Fd) != 0) ThrowWriteError(FileName, SystemErrorText(errno));
}

namespace {
// Only A to Z are folded, independent of the locale; umlauts must match exactly.
QString AsciiFold(const QString& S) {
  QString R = S;
  for (QChar& C : R)
    if (C.unicode() >= 'A' && C.unicode() <= 'Z')
      C = QChar(C.unicode() + ('a' - 'A'));
  return R;
}
}  // namespace

bool EventKindFromText(const QString& Text, TEventKind& Kind) {
  // Folded once: start-up reads the kind of up to 5000 log lines.
  static const QStringList FoldedKindTexts = [] {
    QStringList Texts;
    for (const char* KindText : EventKindTexts)
      Texts.append(AsciiFold(QString::fromUtf8(KindText)));
    return Texts;
  }();
  // The position found is the enumeration value: "AUSFALL" folds to "ausfall", index 2, ekDown.
  // "Ziel geändert" and an unknown text both give ekChanged; only the return value tells them
  // apart.
  const qsizetype Index = FoldedKindTexts.indexOf(AsciiFold(Text));
  Kind = Index < 0 ? ekChanged : static_cast<TEventKind>(Index);
  return Index >= 0;
}

// --- Monitoring settings ----------------------------------------------------

namespace {
// Section and key names are part of the saved format: under a changed name, stored values are no
// longer found and the defaults apply.
const QString SecMonitor = QStringLiteral("Ueberwachung");
const QString SecNotify = QStringLiteral("Benachrichtigung");
const QString SecLog = QStringLiteral("Protokoll");

// Empty text counts as blank, and so do control characters.
bool IsBlankText(const QString& Text) {
  for (QChar C : Text)
    if (C.unicode() > 32) return false;
  return true;
}
}  // namespace

// The member initialisers in the struct are the defaults; the folder has none there and comes from
// the caller.
void TMonSettings::SetDefaults(const QString& DefaultFolder) {
  *this = TMonSettings();
  LogDir = DefaultFolder;
}

// Each value is limited on its own, so a time-out longer than the interval is allowed.
void TMonSettings::Clamp() {
  IntervalSec = std::clamp(IntervalSec, 1, 3600);
  TimeoutMs = std::clamp(TimeoutMs, 100, 10000);
  FailCount = std::clamp(FailCount, 1, 100);
  RecoverCount = std::clamp(RecoverCount, 1, 100);
  WarnMs = std::clamp(WarnMs, 0, 60000);
  RawKeepDays = std::clamp(RawKeepDays, 0, 3650);
  KeepAddressMin = std::clamp(KeepAddressMin, 0, 10080);
  HistoryDays = std::clamp(HistoryDays, 1, 7);
}

void TMonSettings::LoadFromIni(const TMemIniFile& Ini,
                               const QString& DefaultFolder) {
  // Must come first: the reads below pass the field's present value as the fallback for a missing
  // entry.
  SetDefaults(DefaultFolder);
  IntervalSec =
      Ini.ReadInteger(SecMonitor, QStringLiteral("IntervallSek"), IntervalSec);
  TimeoutMs =
      Ini.ReadInteger(SecMonitor, QStringLiteral("TimeoutMs"), TimeoutMs);
  FailCount =
      Ini.ReadInteger(SecMonitor, QStringLiteral("AusfallNach"), FailCount);
  RecoverCount = Ini.ReadInteger(SecMonitor, QStringLiteral("ErreichbarNach"),
                                 RecoverCount);
  WarnMs = Ini.ReadInteger(SecMonitor, QStringLiteral("WarnungAbMs"), WarnMs);
  AutoStart = Ini.ReadBool(SecMonitor, QStringLiteral("Autostart"), AutoStart);
  KeepAddressMin = Ini.ReadInteger(
      SecMonitor, QStringLiteral("AdresseHaltenMin"), KeepAddressMin);
  HistoryDays =
      Ini.ReadInteger(SecMonitor, QStringLiteral("VerlaufTage"), HistoryDays);
  Beep = Ini.ReadBool(SecNotify, QStringLiteral("Signalton"), Beep);
  BringToFront =
      Ini.ReadBool(SecNotify, QStringLiteral("FensterNachVorne"), BringToFront);
  RawLog = Ini.ReadBool(SecLog, QStringLiteral("Rohdaten"), RawLog);
  RawKeepDays =
      Ini.ReadInteger(SecLog, QStringLiteral("RohdatenTage"), RawKeepDays);
  DesktopNotify = Ini.ReadBool(
      SecNotify, QStringLiteral("Desktopbenachrichtigung"), DesktopNotify);
  CloseToTray = Ini.ReadBool(
      SecNotify, QStringLiteral("SchliessenInInfobereich"), CloseToTray);
  const QString Folder =
      Ini.ReadString(SecLog, QStringLiteral("Ordner"), QString());
  // A missing entry was read as empty text, so it takes the same path as a blank one.
  LogDir = IsBlankText(Folder) ? DefaultFolder : Folder;
  // Comes last so that it also covers numbers from the file: an IntervallSek of 0 becomes 1.
  Clamp();
}

// Sections and keys must match those in LoadFromIni, and a new setting needs a line in both.
void TMonSettings::SaveToIni(TMemIniFile& Ini) const {
  Ini.WriteInteger(SecMonitor, QStringLiteral("IntervallSek"), IntervalSec);
  Ini.WriteInteger(SecMonitor, QStringLiteral("TimeoutMs"), TimeoutMs);
  Ini.WriteInteger(SecMonitor, QStringLiteral("AusfallNach"), FailCount);
  Ini.WriteInteger(SecMonitor, QStringLiteral("ErreichbarNach"), RecoverCount);
  Ini.WriteInteger(SecMonitor, QStringLiteral("WarnungAbMs"), WarnMs);
  Ini.WriteBool(SecMonitor, QStringLiteral("Autostart"), AutoStart);
  Ini.WriteInteger(SecMonitor, QStringLiteral("AdresseHaltenMin"),
                   KeepAddressMin);
  Ini.WriteInteger(SecMonitor, QStringLiteral("VerlaufTage"), HistoryDays);
  Ini.WriteBool(SecNotify, QStringLiteral("Signalton"), Beep);
  Ini.WriteBool(SecNotify, QStringLiteral("FensterNachVorne"), BringToFront);
  Ini.WriteBool(SecNotify, QStringLiteral("Desktopbenachrichtigung"),
                DesktopNotify);
  Ini.WriteBool(SecNotify, QStringLiteral("SchliessenInInfobereich"),
                CloseToTray);
  Ini.WriteBool(SecLog, QStringLiteral("Rohdaten"), RawLog);
  Ini.WriteInteger(SecLog, QStringLiteral("RohdatenTage"), RawKeepDays);
  // The folder is written even when it is the default, so a later load keeps it although
  // DefaultFolder may have changed.
  Ini.WriteString(SecLog, QStringLiteral("Ordner"), LogDir);
}

QString TMonSettings::Summary() const {
  QString Text = QStringLiteral(
                     "Intervall %1 s · Timeout %2 ms · Ausfall nach %3, OK "
                     "nach %4 Prüfungen")
                     .arg(IntervalSec)
                     .arg(TimeoutMs)
                     .arg(FailCount)
                     .arg(RecoverCount);
  // 0 means that slowness is not checked, so the part is left out.
  if (WarnMs > 0) Text += QStringLiteral(" · Warnung ab %1 ms").arg(WarnMs);
  return Text;
}
