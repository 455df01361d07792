// The outage log: its line format, appending through the session with the
// failure and the retry of lines that could not be written, the event list
// in memory, and reading the log back at start.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "QtPrinters.h"
#include "TestSession.h"

#include "AppPaths.h"
#include "FileSink.h"
#include "OutageLog.h"

namespace {

QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

// These three bytes are the UTF-8 byte order mark. The file tests compare raw bytes, so they
// expect it exactly once, ahead of the header, however often lines were appended.
const QByteArray Bom("\xEF\xBB\xBF");
// Seven column names, matching the seven fields of an event's line. It ends in CRLF, as each line
// in the file does.
const QByteArray OutageHeader =
    "Zeit;Ziel;Adresse;Ereignis;Dauer;Dauer (s);Details\r\n";

// Builds an event from a duration in seconds, since the tables and expected lines count in seconds
// while TMonEvent holds days.
TMonEvent Event(TDateTime Time, TEventKind Kind, const QString& Target,
                const QString& Address, double DurationSec,
                const QString& Details) {
  TMonEvent E;
  E.Time = Time;
  E.Kind = Kind;
  E.Target = Target;
  E.Address = Address;
  // Zero is a real duration and is written as "0 s"; only a value below zero becomes -1, the mark
  // for none. 125 seconds become 125 / SecsPerDay.
  E.Duration = DurationSec < 0 ? -1 : DurationSec / SecsPerDay;
  E.Details = Details;
  return E;
}

// The expected bytes come from EventToCsv itself, so the file tests prove which lines are written,
// how often and in what order. The format of a single line is pinned only by the literal lines in
// the test below.
QByteArray LogLines(const QList<TMonEvent>& Events) {
  QByteArray Bytes;
  for (const TMonEvent& E : Events) Bytes += EventToCsv(E).toUtf8() + "\r\n";
  return Bytes;
}

// --- Plain routines ---------------------------------------------------------

TEST(EventToCsv, Lines) {
  const TDateTime T = LocalTime(2026, 12, 17, 9, 41, 5);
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
  // The expected line has no line end: EventToCsv gives the bare fields, and CRLF is added by
  // whoever writes the file.
  for (const auto& C : Cases) EXPECT_EQ(EventToCsv(C.E), U(C.Line));
}

// The rows show a text read by position: 19 characters are needed and what follows them is
// ignored. "-027" fills the four places of the year and would convert to a number, so it has to be
// refused by range.
TEST(ParseLogTime, Table) {
  const struct {
    const char* Text;
    bool Ok;
    // The zeros let rejected rows stop after Ok; their date parts are not looked at.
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
      // Years the log can hold: four digits, from 1 on (no year 0 or before).
      {"01.02.-027 00:00:00", false},
      {"01.02.0000 00:00:00", false},
      {"01.01.0001 00:00:00", true, 1, 1, 1, 0, 0, 0},
      {"", false},
  };
  for (const auto& C : Cases) {
    // A start value of its own, so that a row accepted without Time being set fails the comparison
    // below.
    TDateTime Time = -5;
    EXPECT_EQ(ParseLogTime(U(C.Text), Time), C.Ok) << C.Text;
    // For a rejected text only the return value counts; what Time holds then is left open.
    if (!C.Ok) continue;
    EXPECT_DOUBLE_EQ(Time, LocalTime(C.Y, C.M, C.D, C.H, C.Mi, C.S)) << C.Text;
  }
}

TEST(EventFromCsv, DurationOnlyFromSecondsTheLogCanHold) {
  // Column 6 as a spreadsheet or a cut line may leave it: a count of
  // seconds that does not fit 32 bits is no duration (it would overflow
  // when shown), nor is a negative one.
  const struct {
    // Put into column 6 as it stands. 2147483647 is the largest signed 32-bit number and still
    // counts, one more does not; "1e3" is refused because only a plain whole number is taken.
    const char* Seconds;
    double Days;  // negative: no duration
  } Cases[] = {
      {"125", 125 / SecsPerDay},
      {"0", 0},
      {"2147483647", 2147483647 / SecsPerDay},
      {"", -1},
      {"-5", -1},
      {"2147483648", -1},
      {"9223372036854775807", -1},
      {"1e3", -1},
  };
  for (const auto& C : Cases) {
    // Column 5, the duration as text, stays empty in each row, so a duration that is read can only
    // have come from column 6.
    const QString Line =
        QStringLiteral(
            "\"17.12.2026 09:41:05\";\"x\";\"y\";\"Ausfall\";\"\";") +
        QLatin1String(C.Seconds) + QStringLiteral(";\"\"");
    TMonEvent E;
    // A useless count of seconds costs the event its duration, not the whole line: parsing still
    // succeeds.
    ASSERT_TRUE(EventFromCsv(Line, E)) << C.Seconds;
    if (C.Days < 0) {
      EXPECT_LT(E.Duration, 0) << C.Seconds;
      continue;
    }
    EXPECT_DOUBLE_EQ(E.Duration, C.Days) << C.Seconds;
    // The largest accepted count must also survive being shown, which is the reason for the limit.
    EXPECT_FALSE(FormatDuration(E.Duration).isEmpty());
  }
}

TEST(EventFromCsv, ControlCharactersInTheTextsBecomeBlanks) {
  // As a spreadsheet may save a field: a tab and a line break inside
  // quotes, a carriage return after the last one. What is read is what the
  // writer would write.
  TMonEvent E;
  ASSERT_TRUE(EventFromCsv(
      QStringLiteral("\"17.12.2026 09:41:05\";\"Router\tHalle\";\"10.0.0.1"
                     "\";\"Ausfall\";\"\";;\"Zeit\r\nüberschreitung\"\r"),
      E));
  EXPECT_EQ(E.Target, "Router Halle");
  EXPECT_EQ(E.Address, "10.0.0.1");
  // Each control character becomes one blank and none is dropped: CR and LF give the two blanks in
  // the middle, and the CR after the closing quote gives the one at the end.
  EXPECT_EQ(E.Details, U("Zeit  überschreitung "));
  // Writing the blanked texts and reading them again must change nothing more, or a log would
  // drift with each pass.
  TMonEvent Back;
  ASSERT_TRUE(EventFromCsv(EventToCsv(E), Back));
  EXPECT_EQ(Back.Target, E.Target);
  EXPECT_EQ(Back.Details, E.Details);
}

TEST(OutageLogPath, IsTheFileInTheLogFolder) {
  EXPECT_EQ(OutageLogPathIn("/var/log/zentrovia"),
            "/var/log/zentrovia/Ausfallprotokoll.csv");
  // The session's path follows the folder in its settings at once, without reopening. The folder
  // need not exist, as the path is only put together here.
  TTestSession S;
  S.Open();
  TMonSettings Settings = S->Settings();
  Settings.LogDir = "/var/log/zentrovia";
  S->SetSettings(Settings);
  EXPECT_EQ(S->OutageLogPath(), "/var/log/zentrovia/Ausfallprotokoll.csv");
}

TEST(OutageLogList, IsTrimmedInSteps) {
  // With NoFiles() the log writes nothing, so the folder passed to Record below is never made and
  // only the list in memory is tested.
  TOutageLog Log(NoFiles());
  const TDateTime T = LocalTime(2026, 12, 17, 9, 0, 0);
  QList<TMonEvent> Many;
  for (int I = 0; I < 6000; ++I)
    Many.append(Event(T, ekChanged, QString::number(I), "", -1, ""));
  Log.Record(Many, "/nirgends");
  EXPECT_EQ(Log.Events().size(), 6000);  // not above 6000 yet
  // The 6001st event sets off the cut down to 5000. That drops 1001 events, numbers 0 to 1000, so
  // the list now begins with 1001. Cutting in steps spares moving the list at each new event.
  Log.Record({Event(T, ekChanged, "6000", "", -1, "")}, "/nirgends");
  ASSERT_EQ(Log.Events().size(), 5000);
  EXPECT_EQ(Log.Events().first().Target, "1001");
  EXPECT_EQ(Log.Events().last().Target, "6000");
}

// --- Writing through the session --------------------------------------------

// A session whose log folder does not exist yet.
void OpenOnNewLogFolder(TTestSession& S) {
  S.Open();
  TMonSettings Settings = S->Settings();
  // Two levels are missing, "logs" and "neu", so the first write has to create the whole path.
  Settings.LogDir = S.Folder() + "/logs/neu";
  S->SetSettings(Settings);
  // Opening and changing settings may already have been counted; from here on the counters hold
  // only what the test itself causes.
  S.EventChanges = 0;
  S.Statuses.clear();
}

// A regular file where the log folder must be: no folder can be made there,
// whoever runs the test (permissions do not stop root).
void BlockLogDir(const TTestSession& S) {
  // ASSERT_TRUE needs a function returning void and on failure leaves only this helper, not the
  // test that called it.
  ASSERT_TRUE(WriteFileBytes(S->Settings().LogDir, "kein Ordner"));
}
// Afterwards there is neither file nor folder at that path, so the next write must still create
// the folder.
void UnblockLogDir(const TTestSession& S) {
  ASSERT_TRUE(QFile::remove(S->Settings().LogDir));
}

// Each test gets a fresh session on a log folder of its own. LogBytes reads the whole file
// undecoded, so byte order mark, header and line ends are compared too.
class OutageLogFile : public ::testing::Test {
 protected:
  void SetUp() override { OpenOnNewLogFolder(S); }
  QByteArray LogBytes() const { return ReadFileBytes(S->OutageLogPath()); }

  TTestSession S;
};

TEST_F(OutageLogFile, FirstEventCreatesFolderAndFileWithHeader) {
  const TDateTime T = LocalTime(2026, 12, 17, 9, 41, 5);
  const QList<TMonEvent> Events{Event(T, ekDown, "A", "1.2.3.4", -1, "x"),
                                Event(T, ekUp, "A", "1.2.3.4", 65, "")};
  const TMonEvent Slow = Event(T, ekSlow, "B", "b", -1, "");
  S->RecordEvents(Events);
  // An empty batch must not signal a change: three calls, but EventChanges is 2 below.
  S->RecordEvents({});  // nothing to do
  S->RecordEvents({Slow});

  EXPECT_EQ(LogBytes(), Bom + OutageHeader + LogLines(Events + QList{Slow}));
  EXPECT_EQ(S->Events().size(), 3);
  EXPECT_EQ(S.EventChanges, 2);
  EXPECT_TRUE(S.Statuses.isEmpty());
}

TEST_F(OutageLogFile, GlobalAndTargetEventsCarryTheClocksTimeAndNoDuration) {
  TTarget& T = S->StartingTargets().Create("127.0.0.1", "", ckIcmp, 0, true,
                                           tsStopped, S.Clock.Now());
  // Moves the clock away from the target's creation time, so the events can only match Clock.Now()
  // if they took the time when they were added.
  S.Clock.AdvanceSeconds(42);
  S->AddGlobalEvent(ekStart, "Alle Ziele", "", "2 aktive Ziele");
  S->AddTargetEvent(T, ekPaused, "");
  ASSERT_EQ(S->Events().size(), 2);
  const TMonEvent& G = S->Events()[0];
  EXPECT_EQ(G.Kind, ekStart);
  EXPECT_EQ(G.Target, "Alle Ziele");
  EXPECT_EQ(G.Address, "");
  EXPECT_EQ(G.Details, "2 aktive Ziele");
  EXPECT_LT(G.Duration, 0);
  EXPECT_DOUBLE_EQ(G.Time, S.Clock.Now());
  const TMonEvent& E = S->Events()[1];
  EXPECT_EQ(E.Kind, ekPaused);
  EXPECT_EQ(E.Target, T.DisplayName());
  EXPECT_EQ(E.Address, T.AddressText());
  EXPECT_LT(E.Duration, 0);
  EXPECT_DOUBLE_EQ(E.Time, S.Clock.Now());
  EXPECT_EQ(LogBytes(), Bom + OutageHeader + LogLines({G, E}));
  EXPECT_EQ(S.EventChanges, 2);
}

// A log that cannot be written: status message, events kept, lines written
// once, in order, as soon as writing works again.
TEST_F(OutageLogFile, FailedLinesAreWrittenLaterOnce) {
  const TDateTime T = LocalTime(2026, 12, 17, 9, 0, 0);
  const TMonEvent E1 = Event(T, ekDown, "A", "a", -1, "1");
  const TMonEvent E2 = Event(T, ekDown, "B", "b", -1, "2");
  const TMonEvent E3 = Event(T, ekUp, "A", "a", 30, "3");
  BlockLogDir(S);
  S->RecordEvents({E1});
  ASSERT_EQ(S.Statuses.size(), 1);
  EXPECT_TRUE(S.Statuses[0].startsWith(
      U("Ausfallprotokoll konnte nicht geschrieben werden: ")))
      << S.Statuses[0].toStdString();
  // The earlier line waits already, so two are pending now. A later batch must join behind it, not
  // replace it.
  S->RecordEvents({E2});
  EXPECT_EQ(S->OutageLog().PendingLines().size(), 2);
  EXPECT_EQ(S->Events().size(), 2);
  EXPECT_EQ(S.EventChanges, 2) << "the list changes even when the file fails";

  S->FlushLogs();  // the retry fails too and keeps them
  EXPECT_EQ(S->OutageLog().PendingLines().size(), 2);

  UnblockLogDir(S);
  // A new event also takes the waiting lines along, and ahead of itself: the file must read E1,
  // E2, E3.
  S->RecordEvents({E3});
  EXPECT_TRUE(S->OutageLog().PendingLines().isEmpty());
  const QByteArray Expected = Bom + OutageHeader + LogLines({E1, E2, E3});
  EXPECT_EQ(LogBytes(), Expected);
  // With nothing pending a flush adds nothing; a line kept after its successful write would show
  // up twice here.
  S->FlushLogs();
  EXPECT_EQ(LogBytes(), Expected);
}

// Lines left over need not wait for a new event: the next batch of results
// and the end of the program write them.
TEST(OutageLogRetry, TheNextBatchAndTheEndWriteLinesLeftOver) {
  const struct {
    const char* What;
    // Lambdas without captures convert to this plain function pointer, so each one gets its
    // session as a parameter.
    void (*Retry)(TTestSession&);
  } Cases[] = {
      {"a batch of results",
       [](TTestSession& S) {
         const TTarget& T = S->Targets().At(0);
         S->ApplyResults({S.Result(T, true)});
       }},
      {"the end", [](TTestSession& S) { S->Finish(); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestSession S;
    OpenOnNewLogFolder(S);
    // The batch case needs a target to have a result for; the other case simply carries it along.
    S->StartingTargets().Create("127.0.0.1", "", ckIcmp, 0, true, tsStopped,
                                S.Clock.Now());
    const TMonEvent E =
        Event(LocalTime(2026, 12, 17, 9, 0, 0), ekDown, "A", "a", -1, "");
    BlockLogDir(S);
    S->RecordEvents({E});
    UnblockLogDir(S);
    C.Retry(S);
    EXPECT_TRUE(S->OutageLog().PendingLines().isEmpty());
    // The file holds E alone, so the successful result for the stopped target must not log an
    // event of its own.
    EXPECT_EQ(ReadFileBytes(S->OutageLogPath()),
              Bom + OutageHeader + LogLines({E}));
  }
}

TEST_F(OutageLogFile, PendingLinesAreBounded) {
  const TDateTime T = LocalTime(2026, 12, 17, 9, 0, 0);
  QList<TMonEvent> Many;
  for (int I = 0; I < 10050; ++I)
    Many.append(Event(T, ekChanged, QString::number(I), "", -1, ""));
  BlockLogDir(S);
  S->RecordEvents(Many);
  // 10050 lines fail to be written and 10000 are kept. The bound stops a log that stays unwritable
  // from filling the memory.
  EXPECT_EQ(S->OutageLog().PendingLines().size(), 10000);
  UnblockLogDir(S);
  S->RecordEvents({Event(T, ekChanged, "neu", "", -1, "")});
  const QList<QByteArray> Lines = LogBytes().split('\n');
  // The 10000 kept lines and the new one make 10001: the bound limits what waits, not what one
  // write may hold. The last CRLF leaves an empty piece after the split.
  ASSERT_EQ(Lines.size(), 1 + 10001 + 1);    // header, lines, empty rest
  EXPECT_TRUE(Lines[1].contains("\"50\""));  // the oldest 50 are dropped
  EXPECT_TRUE(Lines[10000].contains("\"10049\""));
  EXPECT_TRUE(Lines[10001].contains("\"neu\""));
}

// The demo shows what it would log but writes nothing, not even a folder.
TEST(DemoSessionFiles, NothingIsWrittenAndNoFolderOpened) {
  QTemporaryDir Dir;
  TMonitorSession Demo(DemoSessionSetup());
  TMonSettings Settings = Demo.Settings();
  Settings.LogDir = Dir.path() + "/logs";
  // Turns on the raw data log as well, so that the result applied below would have something to
  // write there.
  Settings.RawLog = true;
  Demo.SetSettings(Settings);
  Demo.Load();
  Demo.RecordEvents(
      {Event(Demo.Clock().Now(), ekStart, "Alle Ziele", "", -1, "")});
  const TTarget& T = Demo.StartingTargets().Create(
      "127.0.0.1", "", ckIcmp, 0, true, tsUnknown, Demo.Clock().Now());
  TProbeResult R;
  R.Id = T.Id;
  R.Gen = T.Gen;
  R.Time = Demo.Clock().Now();
  R.Ok = true;
  R.RTT = 1;
  R.IP = 0x7F000001;
  Demo.ApplyResults({R});
  Demo.FlushLogs();
  EXPECT_EQ(Demo.Events().size(), 1);
  // Lines of the demo must not count as failed writes either, or they would pile up waiting for a
  // retry.
  EXPECT_TRUE(Demo.OutageLog().PendingLines().isEmpty());
  EXPECT_TRUE(Demo.RawData().Pending().isEmpty());
  EXPECT_TRUE(Demo.LogFolderToOpen().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Dir.path() + "/logs"));
}

TEST(LogFolderToOpen, IsCreatedFirstAndGivenAsAPlainPath) {
  TTestSession S;
  S.Open();
  TMonSettings Settings = S->Settings();
  // "b" is never created: the path is reduced to "/a/c" first, and only that folder is made.
  Settings.LogDir = S.Folder() + "/a/b/../c";
  S->SetSettings(Settings);
  EXPECT_EQ(S->LogFolderToOpen(), S.Folder() + "/a/c");
  EXPECT_TRUE(QFileInfo(S.Folder() + "/a/c").isDir());
}

// --- Reading back at start ---------------------------------------------------

TEST(OutageLogAtStart, TheNewest5000LinesOfALongLog) {
  TTestSession S;
  QByteArray Bytes = Bom + OutageHeader;
  const TDateTime T = LocalTime(2026, 12, 17, 0, 0, 0);
  for (int I = 0; I < 20000; ++I) {
    // Every third event has a duration of as many seconds as its number. 15000 divides by three
    // and 15001 does not, so the first two events read back cover both cases.
    TMonEvent E = Event(T + I / SecsPerDay, ekDown, QString::number(I), "a",
                        I % 3 == 0 ? I : -1, "d");
    QString Line = EventToCsv(E);
    // An event text that is not known. Number 19990 lands at index 4990, as the list begins at
    // 15000, and is kept as ekChanged instead of being dropped.
    if (I == 19990) Line.replace("\"Ausfall\"", "\"Unbekannt\"");
    Bytes += Line.toUtf8() + "\r\n";
  }
  // Must be in place before Open, which is when the log is read.
  ASSERT_TRUE(WriteFileBytes(OutageLogPathIn(S.LogDir()), Bytes));
  S.Open();
  const QList<TMonEvent>& Events = S->Events();
  ASSERT_EQ(Events.size(), 5000);
  EXPECT_GE(S.EventChanges, 1);
  const TMonEvent& First = Events.first();
  EXPECT_EQ(First.Target, "15000");
  EXPECT_EQ(First.Kind, ekDown);
  EXPECT_DOUBLE_EQ(First.Time, T + 15000 / SecsPerDay);
  EXPECT_DOUBLE_EQ(First.Duration, 15000 / SecsPerDay);
  EXPECT_LT(Events[1].Duration, 0);
  EXPECT_EQ(Events[4990].Kind, ekChanged);
  EXPECT_EQ(Events.last().Target, "19999");
}

TEST(OutageLogAtStart, ReadsBackWhatItWrote) {
  TTestSession S;
  S.Open();
  const TDateTime T = LocalTime(2026, 12, 17, 9, 41, 5);
  const QList<TMonEvent> Events{
      Event(T, ekUp, U("Büro \"Nord\"; Halle"), "h:443", 125, U("a;\"b\"")),
      Event(T, ekStop, "Alle Ziele", "", -1, U("vom Anwender gestoppt"))};
  S->RecordEvents(Events);
  // Lines that do not parse are skipped; extra fields are ignored.
  AppendLinesUtf8(S->OutageLogPath(), "",
                  {"kaputt", "\"99.99.2026 00:00:00\";a;b;Ausfall;;;x",
                   EventToCsv(Events[0]) + ";\"zuviel\""});
  S.Reopen();
  // Five lines are in the file: the two recorded ones and three appended by hand. The broken one
  // and the one with an impossible date drop out; the copy with an extra field stays, as index 2.
  ASSERT_EQ(S->Events().size(), 3);
  for (int I : {0, 2}) {
    const TMonEvent& E = S->Events()[I];
    EXPECT_EQ(E.Target, Events[0].Target);
    EXPECT_EQ(E.Address, "h:443");
    EXPECT_EQ(E.Kind, ekUp);
    EXPECT_DOUBLE_EQ(E.Duration, 125 / SecsPerDay);
    EXPECT_EQ(E.Details, Events[0].Details);
    EXPECT_DOUBLE_EQ(E.Time, T);
  }
  EXPECT_EQ(S->Events()[1].Kind, ekStop);
  EXPECT_LT(S->Events()[1].Duration, 0);
}

TEST(OutageLogAtStart, MissingOrUnreadableLogLeavesNoEvents) {
  QTemporaryDir Dir;
  TOutageLog Log(NoFiles());
  // NoFiles() keeps this event in memory only. Load then finds no file and must empty the list,
  // not leave the old event in it.
  Log.Record({Event(Now(), ekStart, "x", "", -1, "")}, Dir.path());
  Log.Load(Dir.path());
  EXPECT_TRUE(Log.Events().isEmpty());
  // mkpath makes a folder with the log's own name, so the path exists but cannot be read as a
  // file.
  QDir().mkpath(OutageLogPathIn(Dir.path()));  // a folder is no file
  Log.Load(Dir.path());
  EXPECT_TRUE(Log.Events().isEmpty());
}

TEST(OutageLogAtStart, AShortLogWithoutLineBreakAtTheEnd) {
  QTemporaryDir Dir;
  const TMonEvent E =
      Event(LocalTime(2026, 1, 2, 3, 4, 5), ekSlow, "x", "y", -1, "");
  ASSERT_TRUE(WriteFileBytes(OutageLogPathIn(Dir.path()),
                             Bom + OutageHeader + EventToCsv(E).toUtf8()));
  // NoFiles() holds back writing only; Load still reads the real file.
  TOutageLog Log(NoFiles());
  Log.Load(Dir.path());
  ASSERT_EQ(Log.Events().size(), 1);
  EXPECT_EQ(Log.Events()[0].Kind, ekSlow);
}

}  // namespace
