// The outage log and the raw-data files: line formats, appending with its
// failure and retry, the midnight split, the clean-up of old raw data and
// reading the log back at start.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TempConfig.h"

#include "uMain.h"
#include "uPingTools.h"

namespace {

// Runs the logging code against real files in a temporary folder and compares them byte for byte.
// The plain routines that format a line and parse its time come first, then a fixture with a
// window whose log folder can be blocked by a regular file to force write errors. Outage events go
// into FEvents and to the file at once, or wait in FPendingLogLines after a failure; probe results
// wait in FRawBuf until FlushRaw. That flush also retries waiting outage lines and starts the
// daily clean-up of raw data. The last tests read the outage log back into FEvents.
QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

// Expected once at the start of a file, before the header; later appends must not repeat either of
// them.
const QByteArray Bom("\xEF\xBB\xBF");
const QByteArray OutageHeader =
    "Zeit;Ziel;Adresse;Ereignis;Dauer;Dauer (s);Details\r\n";
const QByteArray RawHeader =
    "Zeit;Ziel;Adresse;IP-Adresse;Ergebnis;Antwortzeit (ms);Details\r\n";

// A file that cannot be opened gives an empty array, just as an empty file does. Comparisons with
// an expected header still fail in that case.
QByteArray ReadAll(const QString& Path) {
  QFile F(Path);
  if (!F.open(QIODevice::ReadOnly)) return {};
  return F.readAll();
}

// Creates the parent folders and replaces old content. A failed ASSERT leaves only this function,
// not the calling test, and needs the return type void.
void WriteAll(const QString& Path, const QByteArray& Bytes) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(F.write(Bytes), Bytes.size());
}

// TDateTime counts days, with the time of day as the fraction, so adding 1 to a result gives the
// same time on the next day.
TDateTime At(int Y, int M, int D, int H, int Mi, int S, int Ms = 0) {
  return DateTimeFromQt(QDateTime(QDate(Y, M, D), QTime(H, Mi, S, Ms)));
}

// Takes the duration in seconds and stores it in days. A negative value becomes exactly -1 for "no
// duration", while 0 stays a real duration of zero seconds.
TMonEvent Event(TDateTime Time, TEventKind Kind, const QString& Target,
                const QString& Address, double DurationSec,
                const QString& Details) {
  TMonEvent E;
  E.Time = Time;
  E.Kind = Kind;
  E.Target = Target;
  E.Address = Address;
  E.Duration = DurationSec < 0 ? -1 : DurationSec / SecsPerDay;
  E.Details = Details;
  return E;
}

// --- Plain routines ---------------------------------------------------------

TEST(EventToCsv, Lines) {
  // Only the seconds column is unquoted. 125 gives "2 min 05 s" and 125, and 0 gives "0 s" and 0;
  // only a negative duration leaves both columns without content.
  const TDateTime T = At(2026, 12, 17, 9, 41, 5);
  const struct {
    TMonEvent E;
    const char* Line;
  } Cases[] = {
      {Event(T, ekUp, "Router Halle 2", "192.168.1.1", 125, "seit 09:39"),
       "\"17.12.2026 09:41:05\";\"Router Halle 2\";\"192.168.1.1\";"
       "\"Wieder erreichbar\";\"2 min 05 s\";125;\"seit 09:39\""},
      // No duration: column 5 is two quotes, column 6 is empty.
      {Event(T, ekDown, "A", "10.0.0.1", -1, ""),
       "\"17.12.2026 09:41:05\";\"A\";\"10.0.0.1\";\"Ausfall\";\"\";;\"\""},
      // Quote and semicolon inside a field.
      {Event(T, ekAdded, U("Büro \"Nord\"; 1"), "h:80", -1, "TCP 80"),
       "\"17.12.2026 09:41:05\";\"Büro \"\"Nord\"\"; 1\";\"h:80\";"
       "\"Ziel hinzugefügt\";\"\";;\"TCP 80\""},
      // Whole seconds round half to even.
      {Event(T, ekNormal, "B", "b", 2.5, ""),
       "\"17.12.2026 09:41:05\";\"B\";\"b\";\"Antwortzeit normal\";\"2 s\";2;"
       "\"\""},
      {Event(T, ekNormal, "B", "b", 3.5, ""),
       "\"17.12.2026 09:41:05\";\"B\";\"b\";\"Antwortzeit normal\";\"4 s\";4;"
       "\"\""},
      {Event(T, ekStop, "Alle Ziele", "", 0, ""),
       "\"17.12.2026 09:41:05\";\"Alle Ziele\";\"\";\"Überwachung beendet\";"
       "\"0 s\";0;\"\""},
  };
  for (const auto& C : Cases) EXPECT_EQ(EventToCsv(C.E), U(C.Line));
}

TEST(ParseLogTime, Table) {
  const struct {
    const char* Text;
    bool Ok;
    // The defaults let the rejected cases leave out the date, which is not compared for them.
    int Y = 0, M = 0, D = 0, H = 0, Mi = 0, S = 0;
  } Cases[] = {
      {"17.12.2026 09:41:05", true, 2026, 12, 17, 9, 41, 5},
      {"01.01.2000 00:00:00 trailing", true, 2000, 1, 1, 0, 0, 0},
      {"29.02.2024 23:59:59", true, 2024, 2, 29, 23, 59, 59},
      {"17/12/2026-09.41.05", true, 2026, 12, 17, 9, 41, 5},  // separators free
      {"17.12.2026 09:41:0", false},                          // too short
      {"29.02.2025 10:00:00", false},                         // no such day
      {"17.13.2026 10:00:00", false},
      {"17.12.2026 24:00:00", false},
      {"17.12.2026 10:60:00", false},
      {"Zeit;Ziel;Adresse;Ereignis", false},  // the header line
      {"", false},
  };
  for (const auto& C : Cases) {
    // A value that no accepted case expects, so a parser that returned true without setting Time
    // would be noticed.
    TDateTime Time = -5;
    EXPECT_EQ(ParseLogTime(U(C.Text), Time), C.Ok) << C.Text;
    if (!C.Ok) continue;
    EXPECT_DOUBLE_EQ(Time, At(C.Y, C.M, C.D, C.H, C.Mi, C.S)) << C.Text;
  }
}

// --- Writing and reading with a window --------------------------------------

class LogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is taken before the window receives ownership of the prompts; it is valid
    // only as long as W lives.
    auto P = std::make_unique<TScriptedPrompts>();
    Prompts = P.get();
    W = std::make_unique<TfrmMain>(QStringList{}, std::move(P));
    // Neither "logs" nor "neu" exists yet, so the first write has to create both levels, and a
    // missing "logs" proves that nothing was written.
    W->FSettings.LogDir = Dir.path() + "/logs/neu";
    // The tests count events from zero, so whatever the window's construction left in the list is
    // removed.
    W->FEvents.clear();
    W->FEventsDirty = false;
  }

  // A regular file where the log folder must be: no folder can be made
  // there, whoever runs the test (permissions do not stop root).
  void BlockLogDir() { WriteAll(W->FSettings.LogDir, "kein Ordner"); }
  void UnblockLogDir() { ASSERT_TRUE(QFile::remove(W->FSettings.LogDir)); }

  // Registers the target the way the window looks it up: FTargets owns it, FById only points to
  // it. The map entry must be made before the move, which empties T. The returned reference stays
  // valid because the object itself does not move.
  TTarget& AddIcmpTarget(const QString& Address) {
    auto T = std::make_unique<TTarget>();
    T->Id = ++W->FNextId;
    T->Address = Address;
    T->Kind = ckIcmp;
    TTarget& Ref = *T;
    W->FById.insert(T->Id, T.get());
    W->FTargets.push_back(std::move(T));
    return Ref;
  }

  // The IP is a number with the first octet in the highest byte: 0x7FC81E05 is written as
  // 127.200.30.5. Rtt is in milliseconds and goes in unchanged.
  static TProbeResult Result(TDateTime Time, bool Ok, double Rtt, uint32_t IP,
                             const QString& Info) {
    TProbeResult R;
    R.Time = Time;
    R.Ok = Ok;
    R.RTT = Rtt;
    R.IP = IP;
    R.Info = Info;
    return R;
  }

  TTempConfig Config;
  QTemporaryDir Dir;
  TScriptedPrompts* Prompts = nullptr;
  // Declared after Config and Dir so that it is destroyed before them, while both folders still
  // exist.
  std::unique_ptr<TfrmMain> W;
};

TEST_F(LogFiles, Paths) {
  W->FSettings.LogDir = "/var/log/zentrovia";
  EXPECT_EQ(W->OutageLogPath(), "/var/log/zentrovia/Ausfallprotokoll.csv");
  // One millisecond before midnight still belongs to the old day: the time is cut off, not
  // rounded.
  EXPECT_EQ(W->RawLogPath(At(2026, 12, 17, 23, 59, 59, 999)),
            "/var/log/zentrovia/Rohdaten/Rohdaten_2026-12-17.csv");
  EXPECT_EQ(W->RawLogPath(At(2027, 1, 1, 0, 0, 0)),
            "/var/log/zentrovia/Rohdaten/Rohdaten_2027-01-01.csv");
}

TEST_F(LogFiles, FirstEventCreatesFolderAndFileWithHeader) {
  const TDateTime T = At(2026, 12, 17, 9, 41, 5);
  const QList<TMonEvent> Events{Event(T, ekDown, "A", "1.2.3.4", -1, "x"),
                                Event(T, ekUp, "A", "1.2.3.4", 65, "")};
  W->RecordEvents(Events);
  W->RecordEvents({});  // nothing to do
  // The file exists by now, so this call appends one line and no second header.
  W->RecordEvents({Event(T, ekSlow, "B", "b", -1, "")});

  QByteArray Expected = Bom + OutageHeader;
  for (const TMonEvent& E : Events + QList{Event(T, ekSlow, "B", "b", -1, "")})
    Expected += EventToCsv(E).toUtf8() + "\r\n";
  EXPECT_EQ(ReadAll(W->OutageLogPath()), Expected);
  EXPECT_EQ(W->FEvents.size(), 3);
  EXPECT_TRUE(W->FEventsDirty);
}

TEST_F(LogFiles, GlobalAndTargetEventsCarryNowAndNoDuration) {
  TTarget& T = AddIcmpTarget("127.0.0.1");
  // Now is read before and after the calls, and the event's time must lie between the two.
  const TDateTime Before = Now();
  W->AddGlobalEvent(ekStart, "Alle Ziele", "", "2 aktive Ziele");
  W->AddTargetEvent(&T, ekPaused, "");
  ASSERT_EQ(W->FEvents.size(), 2);
  const TMonEvent& G = W->FEvents[0];
  EXPECT_EQ(G.Kind, ekStart);
  EXPECT_EQ(G.Target, "Alle Ziele");
  EXPECT_EQ(G.Address, "");
  EXPECT_EQ(G.Details, "2 aktive Ziele");
  EXPECT_LT(G.Duration, 0);
  EXPECT_GE(G.Time, Before);
  EXPECT_LE(G.Time, Now());
  const TMonEvent& E = W->FEvents[1];
  EXPECT_EQ(E.Kind, ekPaused);
  EXPECT_EQ(E.Target, T.DisplayName());
  EXPECT_EQ(E.Address, T.AddressText());
  EXPECT_LT(E.Duration, 0);
  EXPECT_TRUE(
      ReadAll(W->OutageLogPath()).endsWith(EventToCsv(E).toUtf8() + "\r\n"));
}

TEST_F(LogFiles, EventListIsTrimmedInSteps) {
  const TDateTime T = At(2026, 12, 17, 9, 0, 0);
  QList<TMonEvent> Many;
  for (int I = 0; I < 6000; ++I)
    Many.append(Event(T, ekChanged, QString::number(I), "", -1, ""));
  W->RecordEvents(Many);
  // The list may grow to 6000 entries. One more cuts it to the newest 5000: of the events 0 to
  // 6000 the first 1001 go, and "1001" becomes the oldest. Trimming in steps avoids moving the
  // list on each new event.
  EXPECT_EQ(W->FEvents.size(), 6000);  // not above 6000 yet
  W->RecordEvents({Event(T, ekChanged, "6000", "", -1, "")});
  ASSERT_EQ(W->FEvents.size(), 5000);
  EXPECT_EQ(W->FEvents.first().Target, "1001");
  EXPECT_EQ(W->FEvents.last().Target, "6000");
}

TEST_F(LogFiles, DemoModeWritesNoFile) {
  // From here on each way to the disk is tried: an outage event, a raw line with its flush, and
  // the command that would create and open the folder. The event still enters the list in memory.
  W->FDemo = true;
  W->RecordEvents({Event(Now(), ekStart, "Alle Ziele", "", -1, "")});
  TTarget& T = AddIcmpTarget("127.0.0.1");
  W->FSettings.RawLog = true;
  W->BufferRaw(&T, Result(Now(), true, 1, 0x7F000001, ""));
  W->FlushRaw();
  W->btnOpenLogDirClick();
  EXPECT_EQ(W->FEvents.size(), 1);
  EXPECT_FALSE(QFileInfo::exists(Dir.path() + "/logs"));
  EXPECT_TRUE(Prompts->Opened.isEmpty());
}

// A log that cannot be written: status message, events kept, lines written
// once, in order, as soon as writing works again.
TEST_F(LogFiles, FailedOutageLinesAreWrittenLaterOnce) {
  const TDateTime T = At(2026, 12, 17, 9, 0, 0);
  const TMonEvent E1 = Event(T, ekDown, "A", "a", -1, "1");
  const TMonEvent E2 = Event(T, ekDown, "B", "b", -1, "2");
  const TMonEvent E3 = Event(T, ekUp, "A", "a", 30, "3");
  BlockLogDir();
  W->RecordEvents({E1});
  EXPECT_TRUE(W->FStatusMsg.startsWith(
      U("Ausfallprotokoll konnte nicht geschrieben werden: ")))
      << W->FStatusMsg.toStdString();
  // While the first line is still waiting, the second one joins it; the events themselves are in
  // the list in spite of the failure.
  W->RecordEvents({E2});
  EXPECT_EQ(W->FPendingLogLines.size(), 2);
  EXPECT_EQ(W->FEvents.size(), 2);

  W->FlushRaw();  // the batch's retry fails too and keeps them
  EXPECT_EQ(W->FPendingLogLines.size(), 2);

  UnblockLogDir();
  // Writes the waiting lines before its own, so the file keeps the order E1, E2, E3.
  W->RecordEvents({E3});
  EXPECT_TRUE(W->FPendingLogLines.isEmpty());
  const QByteArray Expected = Bom + OutageHeader + EventToCsv(E1).toUtf8() +
                              "\r\n" + EventToCsv(E2).toUtf8() + "\r\n" +
                              EventToCsv(E3).toUtf8() + "\r\n";
  EXPECT_EQ(ReadAll(W->OutageLogPath()), Expected);
  // Nothing is waiting any more, so a further flush must leave the file as it is and not write a
  // line twice.
  W->FlushRaw();
  EXPECT_EQ(ReadAll(W->OutageLogPath()), Expected);
}

// The next batch writes lines left over, without waiting for a new event.
TEST_F(LogFiles, FailedOutageLinesAreRetriedByTheNextBatch) {
  const TMonEvent E =
      Event(At(2026, 12, 17, 9, 0, 0), ekDown, "A", "a", -1, "");
  BlockLogDir();
  W->RecordEvents({E});
  UnblockLogDir();
  // No raw line is buffered; the flush still has to take care of the waiting outage lines.
  W->FlushRaw();
  EXPECT_TRUE(W->FPendingLogLines.isEmpty());
  EXPECT_EQ(ReadAll(W->OutageLogPath()),
            Bom + OutageHeader + EventToCsv(E).toUtf8() + "\r\n");
}

TEST_F(LogFiles, PendingOutageLinesAreBounded) {
  const TDateTime T = At(2026, 12, 17, 9, 0, 0);
  QList<TMonEvent> Many;
  for (int I = 0; I < 10050; ++I)
    Many.append(Event(T, ekChanged, QString::number(I), "", -1, ""));
  BlockLogDir();
  W->RecordEvents(Many);
  // After the failed write only the newest 10000 lines stay, 50 to 10049. The limit does not cut a
  // write that succeeds: the next event brings 10001 lines into the file.
  EXPECT_EQ(W->FPendingLogLines.size(), 10000);
  UnblockLogDir();
  W->RecordEvents({Event(T, ekChanged, "neu", "", -1, "")});
  const QList<QByteArray> Lines = ReadAll(W->OutageLogPath()).split('\n');
  // Each line ends in a line break, so the split yields an empty piece after the last one. Index 0
  // is the header, which puts line "50" at index 1 and "neu" at 10001.
  ASSERT_EQ(Lines.size(), 1 + 10001 + 1);    // header, lines, empty rest
  EXPECT_TRUE(Lines[1].contains("\"50\""));  // the oldest 50 are dropped
  EXPECT_TRUE(Lines[10000].contains("\"10049\""));
  EXPECT_TRUE(Lines[10001].contains("\"neu\""));
}

TEST_F(LogFiles, RawLineFormats) {
  TTarget& T = AddIcmpTarget("127.0.0.1");
  const TDateTime Time = At(2026, 12, 17, 9, 41, 5, 250);
  // The time has one decimal and a comma whatever its size: 12.34 becomes 12,3 and 1234.56 becomes
  // 1234,6. Without an answer that column stays empty, and an IP of 0 leaves the address column
  // empty too. IP, result and time are unquoted.
  const struct {
    TProbeResult R;
    const char* Line;
  } Cases[] = {
      {Result(Time, true, 12.34, 0x7F000001, ""),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.0.0.1;OK;"
       "12,3;\"\""},
      {Result(Time, true, 0.04, 0x7F000001, ""),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.0.0.1;OK;"
       "0,0;\"\""},
      {Result(Time, true, 1234.56, 0x7F000001, ""),  // never a group separator
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.0.0.1;OK;"
       "1234,6;\"\""},
      {Result(Time, true, 7, 0x7FC81E05, ""),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.200.30.5;"
       "OK;7,0;\"\""},
      {Result(Time, true, 7, 0x7F0A0064, ""),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.10.0.100;"
       "OK;7,0;\"\""},
      {Result(Time, false, -1, 0, U("Name nicht auflösbar")),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";;keine "
       "Antwort;;\"Name nicht auflösbar\""},
      {Result(Time, false, -1, 0x7F000001, U("Zeitüberschreitung \"x\"")),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.0.0.1;"
       "keine Antwort;;\"Zeitüberschreitung \"\"x\"\"\""},
  };
  for (const auto& C : Cases) {
    W->FRawBuf.clear();
    W->BufferRaw(&T, C.R);
    ASSERT_EQ(W->FRawBuf.size(), 1);
    EXPECT_EQ(W->FRawBuf[0].Line, U(C.Line));
    // The day in the file name comes from the probe's own time, not from the moment of buffering.
    EXPECT_EQ(W->FRawBuf[0].FileName, W->RawLogPath(Time));
  }
}

TEST_F(LogFiles, RawDataFollowsAChangedLogFolder) {
  TTarget& T = AddIcmpTarget("127.0.0.1");
  const TDateTime Time = At(2026, 12, 17, 10, 0, 0);
  W->BufferRaw(&T, Result(Time, true, 1, 0x7F000001, ""));
  W->FSettings.LogDir = Dir.path() + "/anderswo";
  W->BufferRaw(&T, Result(Time, true, 1, 0x7F000001, ""));
  ASSERT_EQ(W->FRawBuf.size(), 2);
  // The file name is fixed when a line is buffered. A line taken before the folder changed still
  // goes to the old folder, later ones go to the new one.
  EXPECT_EQ(W->FRawBuf[1].FileName,
            Dir.path() + "/anderswo/Rohdaten/Rohdaten_2026-12-17.csv");
  EXPECT_NE(W->FRawBuf[0].FileName, W->FRawBuf[1].FileName);
}

TEST_F(LogFiles, RawDataSplitsAtMidnight) {
  TTarget& T = AddIcmpTarget("127.0.0.1");
  const TProbeResult Late =
      Result(At(2026, 12, 17, 23, 59, 59, 800), true, 1, 0x7F000001, "");
  const TProbeResult Early =
      Result(At(2026, 12, 18, 0, 0, 0, 100), true, 2, 0x7F000001, "");
  W->BufferRaw(&T, Late);
  W->BufferRaw(&T, Early);
  // Copied before the flush, which empties the buffer.
  const QString LateLine = W->FRawBuf[0].Line, EarlyLine = W->FRawBuf[1].Line;
  W->FlushRaw();
  EXPECT_TRUE(W->FRawBuf.isEmpty());
  const QString Folder = W->FSettings.LogDir + "/Rohdaten/";
  // The two probes are 300 ms apart, yet one flush spreads them over two files, each with its own
  // byte order mark and header.
  EXPECT_EQ(ReadAll(Folder + "Rohdaten_2026-12-17.csv"),
            Bom + RawHeader + LateLine.toUtf8() + "\r\n");
  EXPECT_EQ(ReadAll(Folder + "Rohdaten_2026-12-18.csv"),
            Bom + RawHeader + EarlyLine.toUtf8() + "\r\n");
}

TEST_F(LogFiles, FailedRawLinesStayPendingAndAreWrittenOnce) {
  TTarget& T = AddIcmpTarget("127.0.0.1");
  const TDateTime Day = At(2026, 12, 17, 10, 0, 0);
  BlockLogDir();
  W->BufferRaw(&T, Result(Day, true, 1, 0x7F000001, ""));
  W->BufferRaw(&T, Result(Day + 1, true, 2, 0x7F000001, ""));  // next day
  const QString First = W->FRawBuf[0].Line, Second = W->FRawBuf[1].Line;
  W->FlushRaw();
  EXPECT_TRUE(W->FStatusMsg.startsWith(
      U("Rohdaten konnten nicht geschrieben werden: ")))
      << W->FStatusMsg.toStdString();
  // Neither day's file could be written, so the lines of both stay in the buffer.
  EXPECT_EQ(W->FRawBuf.size(), 2);

  UnblockLogDir();
  W->BufferRaw(&T, Result(Day + 1, false, -1, 0, "x"));
  const QString Third = W->FRawBuf[2].Line;
  W->FlushRaw();
  EXPECT_TRUE(W->FRawBuf.isEmpty());
  EXPECT_EQ(ReadAll(W->RawLogPath(Day)),
            Bom + RawHeader + First.toUtf8() + "\r\n");
  // The line that had failed comes before the one added since, and the header appears once.
  EXPECT_EQ(
      ReadAll(W->RawLogPath(Day + 1)),
      Bom + RawHeader + Second.toUtf8() + "\r\n" + Third.toUtf8() + "\r\n");
}

TEST_F(LogFiles, PendingRawLinesAreBounded) {
  TTarget& T = AddIcmpTarget("127.0.0.1");
  BlockLogDir();
  const TDateTime Time = At(2026, 12, 17, 10, 0, 0);
  // The times are 1 ms apart, so each line is unique and the comparison below can tell which ones
  // were dropped.
  for (int I = 0; I < 100010; ++I)
    W->BufferRaw(&T, Result(Time + I / MSecsPerDay, true, 1, 0, ""));
  // Buffering alone does not trim. Of 100010 lines the failed flush drops the oldest 10, so the
  // line now at index 10 must become the first.
  const QString Oldest = W->FRawBuf[10].Line;
  W->FlushRaw();
  ASSERT_EQ(W->FRawBuf.size(), 100000);
  EXPECT_EQ(W->FRawBuf.first().Line, Oldest);
}

// Adds helpers that fill and list the raw-data folder. The files are all created during the test,
// so a file counts as old only through the date in its name, not through its time stamp.
class RawPrune : public LogFiles {
 protected:
  QString Folder() const { return W->FSettings.LogDir + "/Rohdaten/"; }
  QString DayFile(int DaysAgo) const {
    return "Rohdaten_" +
           QDate::currentDate().addDays(-DaysAgo).toString("yyyy-MM-dd") +
           ".csv";
  }
  void Make(const QStringList& Names) {
    for (const QString& Name : Names) WriteAll(Folder() + Name, "x");
  }
  // Lists folders as well as files, so that a folder with a raw-data name shows up if it survives.
  // Sorted by name, which is why expected lists with several entries have to be sorted too.
  QStringList Left() const {
    return QDir(Folder()).entryList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  }
};

TEST_F(RawPrune, KeepsTodayAndTheKeepPeriod) {
  W->FSettings.RawKeepDays = 30;
  // A file exactly 30 days old stays and one of 31 days goes. The other names stay because they do
  // not hold a valid date in the full form: month 13, no date at all, a one-digit month, or
  // another prefix.
  const QStringList Kept{DayFile(0),
                         DayFile(30),
                         "Rohdaten_2026-13-01.csv",
                         "Rohdaten_alt.csv",
                         "Rohdaten_2020-1-01.csv",
                         "notizen.csv"};
  Make(Kept + QStringList{DayFile(31), DayFile(400)});
  // The name is valid and far too old, but it belongs to a folder, and only files are removed.
  QDir().mkpath(Folder() + "Rohdaten_2000-01-02.csv");
  W->PruneRawLogs();
  QStringList Expected = Kept + QStringList{"Rohdaten_2000-01-02.csv"};
  Expected.sort();
  EXPECT_EQ(Left(), Expected);
}

TEST_F(RawPrune, ZeroDaysKeepsForEver) {
  // 0 switches the age limit off; it does not mean "keep today only".
  W->FSettings.RawKeepDays = 0;
  Make({DayFile(5000)});
  W->PruneRawLogs();
  EXPECT_EQ(Left(), QStringList{DayFile(5000)});
}

TEST_F(RawPrune, RunsOnceADayFromTheFlush) {
  W->FSettings.RawKeepDays = 30;
  W->FSettings.RawLog = true;
  Make({DayFile(31)});
  W->FlushRaw();  // nothing buffered: still the first clean-up of the day
  EXPECT_TRUE(Left().isEmpty());
  // Holds the whole day number of the last clean-up; floor drops the time of day.
  EXPECT_EQ(W->FRawCleanupDay, int32_t(std::floor(Now())));
  Make({DayFile(32)});
  // The clean-up has already run today, so this outdated file stays for now.
  W->FlushRaw();
  EXPECT_EQ(Left(), QStringList{DayFile(32)});
  W->FSettings.RawLog = false;
  // Resetting the day makes a clean-up due again, so only the switched-off raw log can be what
  // keeps the file.
  W->FRawCleanupDay = 0;
  W->FlushRaw();
  EXPECT_EQ(Left(), QStringList{DayFile(32)});
}

TEST_F(LogFiles, LoadsTheLastLinesOfALongLog) {
  QByteArray Bytes = Bom + OutageHeader;
  const TDateTime T = At(2026, 12, 17, 0, 0, 0);
  for (int I = 0; I < 20000; ++I) {
    // Only numbers divisible by 3 get a duration. 15000, the first event loaded, has one and 15001
    // has none, so both forms are checked at the start of the list.
    TMonEvent E = Event(T + I / SecsPerDay, ekDown, QString::number(I), "a",
                        I % 3 == 0 ? I : -1, "d");
    QString Line = EventToCsv(E);
    if (I == 19990) Line.replace("\"Ausfall\"", "\"Unbekannt\"");
    Bytes += Line.toUtf8() + "\r\n";
  }
  WriteAll(W->OutageLogPath(), Bytes);
  W->LoadOutageLog();
  ASSERT_EQ(W->FEvents.size(), 5000);
  EXPECT_TRUE(W->FEventsDirty);
  const TMonEvent& First = W->FEvents.first();
  EXPECT_EQ(First.Target, "15000");
  EXPECT_EQ(First.Kind, ekDown);
  EXPECT_DOUBLE_EQ(First.Time, T + 15000 / SecsPerDay);
  EXPECT_DOUBLE_EQ(First.Duration, 15000 / SecsPerDay);
  EXPECT_LT(W->FEvents[1].Duration, 0);
  EXPECT_EQ(W->FEvents[4990].Kind, ekChanged);
  EXPECT_EQ(W->FEvents.last().Target, "19999");
}

TEST_F(LogFiles, ReadsBackWhatItWrote) {
  const TDateTime T = At(2026, 12, 17, 9, 41, 5);
  const QList<TMonEvent> Events{
      Event(T, ekUp, U("Büro \"Nord\"; Halle"), "h:443", 125, U("a;\"b\"")),
      Event(T, ekStop, "Alle Ziele", "", -1, U("vom Anwender gestoppt"))};
  W->RecordEvents(Events);
  // Lines that do not parse are skipped; extra fields are ignored.
  AppendLinesUtf8(W->OutageLogPath(), "",
                  {"kaputt", "\"99.99.2026 00:00:00\";a;b;Ausfall;;;x",
                   EventToCsv(Events[0]) + ";\"zuviel\""});
  W->LoadOutageLog();
  // Loading replaces the list: the two recorded events are read from the file, not kept beside it.
  // With the two broken lines skipped, three remain, and 0 and 2 both come from Events[0].
  ASSERT_EQ(W->FEvents.size(), 3);
  for (int I : {0, 2}) {
    const TMonEvent& E = W->FEvents[I];
    EXPECT_EQ(E.Target, Events[0].Target);
    EXPECT_EQ(E.Address, "h:443");
    EXPECT_EQ(E.Kind, ekUp);
    EXPECT_DOUBLE_EQ(E.Duration, 125 / SecsPerDay);
    EXPECT_EQ(E.Details, Events[0].Details);
    EXPECT_DOUBLE_EQ(E.Time, T);
  }
  EXPECT_EQ(W->FEvents[1].Kind, ekStop);
  EXPECT_LT(W->FEvents[1].Duration, 0);
}

TEST_F(LogFiles, MissingOrUnreadableLogLeavesNoEvents) {
  // A leftover entry shows that loading empties the list even if there is no file to read.
  W->FEvents.append(Event(Now(), ekStart, "x", "", -1, ""));
  W->LoadOutageLog();
  EXPECT_TRUE(W->FEvents.isEmpty());
  EXPECT_FALSE(W->FEventsDirty);
  QDir().mkpath(W->OutageLogPath());  // a folder cannot be read as a file
  W->LoadOutageLog();
  EXPECT_TRUE(W->FEvents.isEmpty());
}

TEST_F(LogFiles, LoadsAShortLogWithoutLineBreakAtTheEnd) {
  const TMonEvent E = Event(At(2026, 1, 2, 3, 4, 5), ekSlow, "x", "y", -1, "");
  // The file ends right after the last field, without "\r\n"; that line still has to count.
  WriteAll(W->OutageLogPath(), Bom + OutageHeader + EventToCsv(E).toUtf8());
  W->LoadOutageLog();
  ASSERT_EQ(W->FEvents.size(), 1);
  EXPECT_EQ(W->FEvents[0].Kind, ekSlow);
}

TEST_F(LogFiles, OpenLogFolderCreatesItFirst) {
  // The path is tidied before use: "a/b/../c" is created and opened as "a/c", although "b" does
  // not exist.
  W->FSettings.LogDir = Dir.path() + "/a/b/../c";
  W->btnOpenLogDirClick();
  EXPECT_TRUE(QFileInfo(Dir.path() + "/a/c").isDir());
  EXPECT_EQ(Prompts->Opened, QStringList{Dir.path() + "/a/c"});
}

}  // namespace
