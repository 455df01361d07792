// The raw-data files: paths and line formats, the lines of applied results
// written once per batch through the session with the midnight split, the
// failure and the bounded retry, and the daily clean-up of old files.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "QtPrinters.h"
#include "TestSession.h"

#include "FileSink.h"
#include "RawDataLog.h"

namespace {

// Feeds probe results to a TRawDataLog, directly or through a session's ApplyResults, and compares
// queued lines, bytes of the day files and folder contents with what is expected. A result becomes
// a line when it is buffered and reaches its file on a flush. Expected bytes therefore come from
// the pending entries before the flush, or from a second log that buffers the same results without
// flushing. The exact text of a line is pinned in Formats; the other tests check order, day and
// place. The clean-up is called with a fixed day first, then driven by the session's clock.
QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

const QByteArray Bom("\xEF\xBB\xBF");
const QByteArray RawHeader =
    "Zeit;Ziel;Adresse;IP-Adresse;Ergebnis;Antwortzeit (ms);Details\r\n";

// Id and Gen are copied from the target because a session drops results whose pair does not match
// one of its targets. IP is a plain number with the first octet on top, 0 standing for no address,
// and failures pass an RTT of -1.
TProbeResult Result(const TTarget& T, TDateTime Time, bool Ok, double Rtt,
                    uint32_t IP, const QString& Info) {
  TProbeResult R;
  R.Id = T.Id;
  R.Gen = T.Gen;
  R.Time = Time;
  R.Ok = Ok;
  R.RTT = Rtt;
  R.IP = IP;
  R.Info = Info;
  return R;
}

QByteArray Lines(const QList<TRawEntry>& Entries) {
  QByteArray Bytes;
  for (const TRawEntry& E : Entries) Bytes += E.Line.toUtf8() + "\r\n";
  return Bytes;
}

// A target of its own, for the raw-data buffer alone.
struct TOneTarget {
  TTargetList List;
  // T is bound while the struct is built, so List must stay declared above it.
  TTarget& T = List.Create("127.0.0.1", "", ckIcmp, 0, true, tsUnknown, 0);
};

TEST(RawDataPaths, OneFilePerCalendarDay) {
  EXPECT_EQ(RawLogPathIn("/var/log/zentrovia",
                         LocalTime(2026, 12, 17, 23, 59, 59, 999)),
            "/var/log/zentrovia/Rohdaten/Rohdaten_2026-12-17.csv");
  TTestSession S;
  S.Open();
  TMonSettings Settings = S->Settings();
  Settings.LogDir = "/var/log/zentrovia";
  S->SetSettings(Settings);
  EXPECT_EQ(S->RawLogPath(LocalTime(2026, 12, 17, 23, 59, 59, 999)),
            "/var/log/zentrovia/Rohdaten/Rohdaten_2026-12-17.csv");
  EXPECT_EQ(S->RawLogPath(LocalTime(2027, 1, 1, 0, 0, 0)),
            "/var/log/zentrovia/Rohdaten/Rohdaten_2027-01-01.csv");
}

TEST(RawDataLines, Formats) {
  TOneTarget One;
  const TTarget& T = One.T;
  const TDateTime Time = LocalTime(2026, 12, 17, 9, 41, 5, 250);
  // The target has no name, so its address fills both of the first two columns. Times are rounded
  // to one decimal with a comma: 12.34 gives 12,3 and 0.04 gives 0,0. The number 0x7FC81E05 splits
  // into 7F, C8, 1E and 05, which is 127.200.30.5. An IP of 0 and the time of a failed probe leave
  // their columns empty, and a quote inside the details is doubled.
  const struct {
    TProbeResult R;
    const char* Line;
  } Cases[] = {
      {Result(T, Time, true, 12.34, 0x7F000001, ""),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.0.0.1;OK;"
       "12,3;\"\""},
      {Result(T, Time, true, 0.04, 0x7F000001, ""),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.0.0.1;OK;"
       "0,0;\"\""},
      {Result(T, Time, true, 1234.56, 0x7F000001, ""),  // no group separator
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.0.0.1;OK;"
       "1234,6;\"\""},
      {Result(T, Time, true, 7, 0x7FC81E05, ""),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.200.30.5;"
       "OK;7,0;\"\""},
      {Result(T, Time, true, 7, 0x7F0A0064, ""),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.10.0.100;"
       "OK;7,0;\"\""},
      {Result(T, Time, false, -1, 0, U("Name nicht auflösbar")),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";;keine "
       "Antwort;;\"Name nicht auflösbar\""},
      {Result(T, Time, false, -1, 0x7F000001, U("Zeitüberschreitung \"x\"")),
       "\"17.12.2026 09:41:05.250\";\"127.0.0.1\";\"127.0.0.1\";127.0.0.1;"
       "keine Antwort;;\"Zeitüberschreitung \"\"x\"\"\""},
  };
  for (const auto& C : Cases) {
    TRawDataLog Raw(NoFiles());
    Raw.Buffer(T, C.R);
    ASSERT_EQ(Raw.Pending().size(), 1);
    EXPECT_EQ(Raw.Pending()[0].Line, U(C.Line));
    EXPECT_EQ(Raw.Pending()[0].Day, QDate(2026, 12, 17).toJulianDay());
  }
}

// Lines are written into the folder in force when they are written, also
// those queued while another one was.
TEST(RawDataLines, GoToTheFolderInForceWhenWritten) {
  QTemporaryDir Dir;
  TOneTarget One;
  TRawDataLog Raw(DiskFiles());
  const TDateTime Time = LocalTime(2026, 12, 17, 10, 0, 0);
  Raw.Buffer(One.T, Result(One.T, Time, true, 1, 0x7F000001, ""));
  Raw.Buffer(One.T, Result(One.T, Time, true, 2, 0x7F000001, ""));
  const QByteArray Expected = Bom + RawHeader + Lines(Raw.Pending());
  // The folder does not exist yet; the flush has to create it and Rohdaten below it. An empty
  // return text means success.
  EXPECT_TRUE(Raw.Flush(Dir.path() + "/anderswo").isEmpty());
  EXPECT_TRUE(Raw.Pending().isEmpty());
  EXPECT_EQ(
      ReadFileBytes(Dir.path() + "/anderswo/Rohdaten/Rohdaten_2026-12-17.csv"),
      Expected);
}

TEST(RawDataLines, PendingLinesAreBounded) {
  QTemporaryDir Dir;
  const QString Blocked = Dir.path() + "/blockiert";
  ASSERT_TRUE(WriteFileBytes(Blocked, "kein Ordner"));
  TOneTarget One;
  TRawDataLog Raw(DiskFiles());
  const TDateTime Time = LocalTime(2026, 12, 17, 10, 0, 0);
  // Ten lines more than the queue keeps. TDateTime counts days, so the division spaces the results
  // one millisecond apart and gives them different lines, which lets the check below tell which
  // ones were dropped.
  for (int I = 0; I < 100010; ++I)
    Raw.Buffer(One.T, Result(One.T, Time + I / MSecsPerDay, true, 1, 0, ""));
  // Of 100010 lines the 10 oldest go, so the entry at index 10 must come first afterwards. It can
  // be read here because the queue is cut on the failed flush, not while buffering.
  const QString Oldest = Raw.Pending()[10].Line;
  EXPECT_FALSE(Raw.Flush(Blocked).isEmpty());
  ASSERT_EQ(Raw.Pending().size(), 100000);
  EXPECT_EQ(Raw.Pending().first().Line, Oldest);
}

// --- Through the session -----------------------------------------------------

class RawDataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    S.Open();
    TMonSettings Settings = S->Settings();
    Settings.LogDir = S.Folder() + "/logs/neu";
    Settings.RawLog = true;
    S->SetSettings(Settings);
    // T points into the session's own list and stays good while the target is not removed.
    // Monitoring is not started in these tests; ApplyResults takes the results all the same.
    T = &S->StartingTargets().Create("127.0.0.1", "", ckIcmp, 0, true,
                                     tsStopped, S.Clock.Now());
  }
  QString Folder() const { return S->Settings().LogDir + "/Rohdaten/"; }
  // A regular file where the log folder must be: no folder can be made
  // there, whoever runs the test.
  void BlockLogDir() {
    ASSERT_TRUE(WriteFileBytes(S->Settings().LogDir, "kein Ordner"));
  }
  void UnblockLogDir() { ASSERT_TRUE(QFile::remove(S->Settings().LogDir)); }

  TTestSession S;
  TTarget* T = nullptr;
};

TEST_F(RawDataFiles, EachBatchIsWrittenAtOnceAndSplitAtMidnight) {
  const TProbeResult Late =
      Result(*T, LocalTime(2026, 12, 17, 23, 59, 59, 800), true, 1, 0, "");
  const TProbeResult Early =
      Result(*T, LocalTime(2026, 12, 18, 0, 0, 0, 100), true, 2, 0, "");
  TRawDataLog Expected(NoFiles());
  Expected.Buffer(*T, Late);
  Expected.Buffer(*T, Early);

  // No FlushLogs call follows: the batch itself has to bring both lines to disk, 300 milliseconds
  // apart but in two files, each with its own byte-order mark and header.
  S->ApplyResults({Late, Early});
  EXPECT_TRUE(S->RawData().Pending().isEmpty());
  EXPECT_EQ(ReadFileBytes(Folder() + "Rohdaten_2026-12-17.csv"),
            Bom + RawHeader + Lines({Expected.Pending()[0]}));
  EXPECT_EQ(ReadFileBytes(Folder() + "Rohdaten_2026-12-18.csv"),
            Bom + RawHeader + Lines({Expected.Pending()[1]}));
  EXPECT_TRUE(S.Statuses.isEmpty());
}

TEST_F(RawDataFiles, NothingIsWrittenWithTheSettingOff) {
  TMonSettings Settings = S->Settings();
  Settings.RawLog = false;
  S->SetSettings(Settings);
  S->ApplyResults({S.Result(*T, true), S.Result(*T, false)});
  EXPECT_TRUE(S->RawData().Pending().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Folder()));
}

TEST_F(RawDataFiles, FailedLinesStayPendingAndAreWrittenOnce) {
  const TDateTime Day = LocalTime(2026, 12, 17, 10, 0, 0);
  BlockLogDir();
  S->ApplyResults({Result(*T, Day, true, 1, 0x7F000001, ""),
                   Result(*T, Day + 1, true, 2, 0x7F000001, "")});  // next day
  ASSERT_EQ(S->RawData().Pending().size(), 2);
  // A copy, because the retry below empties the queue.
  const QList<TRawEntry> Failed = S->RawData().Pending();
  ASSERT_FALSE(S.Statuses.isEmpty());
  EXPECT_TRUE(
      S.Statuses.last().startsWith(U("Rohdaten konnten nicht geschrieben "
                                     "werden: ")))
      << S.Statuses.last().toStdString();

  UnblockLogDir();
  const TProbeResult Third = Result(*T, Day + 1, false, -1, 0, "x");
  TRawDataLog Expected(NoFiles());
  Expected.Buffer(*T, Third);
  // The next batch carries the retry. The first failed line goes to the file of the 17th, the
  // second to that of the 18th ahead of the new line, and comparing whole files shows that no line
  // was written twice.
  S->ApplyResults({Third});
  EXPECT_TRUE(S->RawData().Pending().isEmpty());
  EXPECT_EQ(ReadFileBytes(S->RawLogPath(Day)),
            Bom + RawHeader + Lines({Failed[0]}));
  EXPECT_EQ(ReadFileBytes(S->RawLogPath(Day + 1)),
            Bom + RawHeader + Lines({Failed[1], Expected.Pending()[0]}));
}

// --- The clean-up ------------------------------------------------------------

class RawPrune : public ::testing::Test {
 protected:
  QString Folder() const { return Dir.path() + "/Rohdaten/"; }
  static QString DayFile(const QDate& Today, int DaysAgo) {
    return "Rohdaten_" + Today.addDays(-DaysAgo).toString("yyyy-MM-dd") +
           ".csv";
  }
  void Make(const QStringList& Names) {
    for (const QString& Name : Names)
      ASSERT_TRUE(WriteFileBytes(Folder() + Name, "x"));
  }
  QStringList Left() const {
    // Folders are listed as well, so that a wrongly removed one is noticed.
    return QDir(Folder()).entryList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  }

  QTemporaryDir Dir;
  const QDate Today{2026, 3, 10};
};

TEST_F(RawPrune, KeepsTodayAndTheKeepPeriod) {
  // With 30 days to keep, the file of 8 February stays and that of 7 February is the first to go.
  // The other names hold no valid yyyy-MM-dd date (month 13, a word, a one-digit month) or lack
  // the prefix, so they must be left alone.
  const QStringList Kept{DayFile(Today, 0),         DayFile(Today, 30),
                         "Rohdaten_2026-13-01.csv", "Rohdaten_alt.csv",
                         "Rohdaten_2020-1-01.csv",  "notizen.csv"};
  Make(Kept + QStringList{DayFile(Today, 31), DayFile(Today, 400)});
  QDir().mkpath(Folder() + "Rohdaten_2000-01-02.csv");  // a folder stays
  TRawDataLog::Prune(Dir.path(), 30, Today);
  QStringList Expected = Kept + QStringList{"Rohdaten_2000-01-02.csv"};
  Expected.sort();
  EXPECT_EQ(Left(), Expected);
}

TEST_F(RawPrune, ZeroDaysKeepsForEver) {
  Make({DayFile(Today, 5000)});
  TRawDataLog::Prune(Dir.path(), 0, Today);
  EXPECT_EQ(Left(), QStringList{DayFile(Today, 5000)});
}

// The session cleans up at its first flush and then once a day by its clock,
// and only while raw data is written.
TEST_F(RawPrune, TheSessionCleansUpOnceADay) {
  TTestSession S;
  // The clock must stand on the fixture's Today, since the file names are counted from that day.
  S.Clock.Set(LocalTime(2026, 3, 10, 12, 0, 0));
  S.Open();
  TMonSettings Settings = S->Settings();
  Settings.LogDir = Dir.path();
  Settings.RawLog = true;
  Settings.RawKeepDays = 30;
  S->SetSettings(Settings);

  Make({DayFile(Today, 31)});
  S->FlushLogs();  // nothing buffered: still the first clean-up of the day
  EXPECT_TRUE(Left().isEmpty());
  // Too old as well, but it arrives after the day's clean-up and has to wait for the next one.
  Make({DayFile(Today, 32)});
  S.Clock.AdvanceSeconds(11 * 3600);  // 23:00, the same day
  S->FlushLogs();
  EXPECT_EQ(Left(), QStringList{DayFile(Today, 32)});
  S.Clock.AdvanceSeconds(5400);  // half past midnight
  S->FlushLogs();
  EXPECT_TRUE(Left().isEmpty());

  Settings.RawLog = false;
  S->SetSettings(Settings);
  Make({DayFile(Today, 40)});
  // A whole day later a clean-up would be due again, so the setting alone keeps the file.
  S.Clock.AdvanceSeconds(86400);
  S->FlushLogs();
  EXPECT_EQ(Left(), QStringList{DayFile(Today, 40)});
}

}  // namespace
