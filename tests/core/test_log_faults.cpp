// The log files under conditions the user does not see coming: a raw-data
// folder that fails and is then replaced, a log whose last line has no line
// end, a log folder renamed in letter case only, foreign files beside the
// raw data.
#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

#include "AppendLines.h"
#include "QtPrinters.h"
#include "RawDataLog.h"
#include "TestSession.h"

namespace {

// Opened without text mode, so line ends and the byte-order mark reach the comparisons byte for
// byte. A missing file reads as empty.
QByteArray ReadAll(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Makes the parent folders first and replaces what the file held. The ASSERT leaves only this
// helper, so the calling test goes on after a failure here.
void MakeFile(const QString& Path, const QByteArray& Content = {}) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(Content);
}

// A session with raw data on, one target, a run going, and its raw data in
// a folder that cannot be made (a file stands where it should be).
class RawFolder : public testing::Test {
 protected:
  void SetUp() override {
    // The file has to be there before the session opens. It blocks the folder for root too, which
    // a mere lack of write permission would not.
    MakeFile(Blocked());
    S.WriteIni("[Protokoll]\r\nRohdaten=1\r\nOrdner=" + Blocked() +
               "\r\n[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\nAdresse=127.0.0.1\r\n");
    S.Open();
    S->StartMonitoring();
    for (int I = 0; I < 3; ++I) Check();
    ASSERT_EQ(S->RawData().Pending().size(), 3);
  }
  QString Blocked() const { return S.Folder() + "/blockiert"; }
  // The clock moves before the result is made, so successive checks carry different times. Each is
  // a success of 2 ms, found in the raw data as ";OK;2,0;".
  void Check() {
    S.Clock.AdvanceSeconds(1);
    S->ApplyResults({S.Result(S->Targets().At(0), true, 2)});
  }
  TMonSettings WithFolder(const QString& Folder, bool Raw) const {
    TMonSettings Changed = S->Settings();
    Changed.LogDir = Folder;
    Changed.RawLog = Raw;
    return Changed;
  }
  // Counts over all status messages gathered so far, so a test compares the number before and
  // after a step.
  int RawFailures() const {
    return int(S.Statuses.filter("Rohdaten konnten nicht").size());
  }
  TTestSession S;
};

TEST_F(RawFolder, PendingLinesGoToTheFolderInForce) {
  const QString Working = S.Folder() + "/neu";
  S->ApplySettings(WithFolder(Working, true));
  Check();
  EXPECT_TRUE(S->RawData().Pending().isEmpty());
  // The three lines of the failing folder, then the new one, in order.
  const QList<QByteArray> Lines =
      ReadAll(S->RawLogPath(S.Clock.Now())).split('\n');
  // Splitting at the line feeds gives the header, three old lines, one new line and the empty rest
  // after the last line end: 1 + 3 + 1 + 1 = 6. The indexing below relies on this size.
  ASSERT_EQ(Lines.size(), 6)
      << ReadAll(S->RawLogPath(S.Clock.Now())).constData();
  EXPECT_TRUE(Lines[0].startsWith("\xEF\xBB\xBFZeit;"));
  for (int I = 1; I <= 4; ++I) EXPECT_TRUE(Lines[I].contains(";OK;2,0;"));
}

TEST_F(RawFolder, SwitchingRawDataOffClearsItsError) {
  const int Before = RawFailures();
  // Without an earlier failure, the unchanged count at the end would prove nothing.
  ASSERT_GT(Before, 0);
  // The folder stays blocked, so only switching raw data off can account for the silence that
  // follows. The waiting lines are discarded, which leaves the later flush nothing to write.
  S->ApplySettings(WithFolder(Blocked(), false));
  EXPECT_TRUE(S->RawData().Pending().isEmpty());
  Check();
  S->FlushLogs();
  EXPECT_EQ(RawFailures(), Before);
}

TEST(LogLineEnd, AnAppendAfterALineWithoutLineEndStartsANewLine) {
  TTestSession S;
  const QString Log = S.LogDir() + "/Ausfallprotokoll.csv";
  MakeFile(Log,
           "\xEF\xBB\xBFZeit;Ziel;Adresse;Ereignis;Dauer;Dauer (s);Details\r\n"
           "\"01.02.2026 10:00:00\";\"A\";\"10.0.0.1\";\"Ausfall\";\"\";;\"x\""
           "\r\n\"01.02.2026 10:05:00\";\"B\";\"10.0");  // cut by a crash
  S.Open();
  // Only the complete row of A counts as an event; the row of B breaks off inside its address.
  ASSERT_EQ(S->Events().size(), 1);
  S->AddTargets({"127.0.0.1"}, "Neu", ckIcmp, 0, "127.0.0.1");
  S.Reopen();
  // The event of the added target is read back as a row of its own. Had it been joined to the half
  // row of B, it would have been lost with it.
  ASSERT_EQ(S->Events().size(), 2);
  EXPECT_EQ(S->Events()[1].Kind, ekAdded);
  EXPECT_EQ(S->Events()[1].Target, "Neu");
  EXPECT_TRUE(ReadAll(Log).contains("\"10.0\r\n\""));
}

// A bare line feed already counts as a line end, so nothing is put in before "x". The header "H"
// and the byte-order mark are written only if the file is empty.
TEST(LogLineEnd, AppendLinesUtf8) {
  const struct {
    const char* What;
    QByteArray Before;
    QByteArray After;
  } Cases[] = {
      {"line end present", "a\r\n", "a\r\nx\r\n"},
      {"no line end", "a", "a\r\nx\r\n"},
      {"only a line feed", "a\n", "a\nx\r\n"},
      {"an empty file begins like a new one", "", "\xEF\xBB\xBFH\r\nx\r\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("log.csv");
    MakeFile(Path, C.Before);
    AppendLinesUtf8(Path, "H", {"x"});
    EXPECT_EQ(ReadAll(Path), C.After);
  }
}

// Folders are told apart by what they are on disk, not by their spelling: a link or a trailing
// slash is no change, while another letter case names a different folder on a case-sensitive file
// system.
TEST(LogFolderChange, ComparedAsTheFileSystemDoes) {
  const struct {
    const char* What;
    const char* NewFolder;  // relative to the session's folder
    bool Told;
  } Cases[] = {
      {"letter case only", "/protokoll", true},
      {"the same folder", "/Protokoll", false},
      {"the same with a trailing slash", "/Protokoll/", false},
      {"a link to the same folder", "/verweis", false},
      {"another folder", "/Anderer", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestSession S;
    S.Open();
    ASSERT_EQ(symlink(QFile::encodeName(S.LogDir()).constData(),
                      QFile::encodeName(S.Folder() + "/verweis").constData()),
              0);
    TMonSettings Changed = S->Settings();
    Changed.LogDir = S.Folder() + C.NewFolder;
    S->ApplySettings(Changed);
    const QString Told =
        "Einstellungen gespeichert. Neue Ereignisse werden "
        "in " +
        QDir(Changed.LogDir).filePath("Ausfallprotokoll.csv") +
        " protokolliert.";
    // The two messages differ right after "gespeichert": a full stop when the log moves, a colon
    // when it stays.
    if (C.Told)
      EXPECT_EQ(S.Statuses.last(), Told);
    else
      EXPECT_TRUE(S.Statuses.last().startsWith("Einstellungen gespeichert: "))
          << S.Statuses.last().toStdString();
  }
}

// All dates in the names lie far beyond the 30 days kept, so the name alone decides. "2001-1-011"
// has the right length but the wrong shape, and "2001-13-01" has the right shape but no such
// month.
TEST(RawCleanUp, DeletesOnlyTheNamesItWrites) {
  QTemporaryDir Dir;
  const QString Raw = Dir.filePath("Rohdaten/");
  const struct {
    const char* Name;
    bool Deleted;
  } Cases[] = {
      {"Rohdaten_2001-01-01.csv", true},
      {"rohdaten_2001-01-01.csv", false},
      {"Rohdaten_2001-01-01.CSV", false},
      {"ROHDATEN_2001-01-01.csv", false},
      {"Rohdaten_2001-01-01.csv.bak", false},
      {"Rohdaten_2001-1-011.csv", false},
      {"Rohdaten_2001-13-01.csv", false},
      {"Rohdaten_alt.csv", false},
      {"Notizen.csv", false},
  };
  for (const auto& C : Cases) MakeFile(Raw + C.Name, "x");
  // Prune is given the log folder and finds the files in its "Rohdaten" subfolder.
  TRawDataLog::Prune(Dir.path(), 30, QDate(2026, 12, 17));
  for (const auto& C : Cases)
    EXPECT_EQ(QFile::exists(Raw + C.Name), !C.Deleted) << C.Name;
}

}  // namespace
