// Every path the session opens may name a pipe, a folder, a device or a
// file far too large (the user picks it, or edits the INI file). Each use
// returns at once with its message, and nothing is replaced that could not
// be read.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FileKinds.h"
#include "QtPrinters.h"
#include "TestSession.h"

namespace {

using namespace std::chrono_literals;

// A call stuck on a FIFO or device never returns by itself; the limit only
// has to leave room for a checked build on a busy machine, which reads the
// end of an oversized log in well under a second otherwise.
constexpr auto AtOnce = 5000ms;

const TFileKind AllKinds[] = {TFileKind::Regular, TFileKind::Fifo,
                              TFileKind::Folder, TFileKind::Device,
                              TFileKind::TooLarge};

// The reason a path of that kind is refused with, when it is.
QString RefusalOf(TFileKind Kind) {
  switch (Kind) {
    case TFileKind::Fifo:
    case TFileKind::Device:
      return QStringLiteral("keine normale Datei");
    case TFileKind::Folder:
      return QStringLiteral("das ist ein Ordner");
    case TFileKind::TooLarge:
      return QStringLiteral("Datei ist zu groß (höchstens 16 MB)");
    case TFileKind::Regular:
      break;
  }
  return {};
}

QString FifoOf(TFileKind Kind, const QString& Path) {
  return Kind == TFileKind::Fifo ? Path : QString();
}

bool IsKindStill(TFileKind Kind, const QString& Path) {
  struct stat Info {};
  if (stat(QFile::encodeName(Path).constData(), &Info) != 0) return false;
  switch (Kind) {
    case TFileKind::Fifo:
      return S_ISFIFO(Info.st_mode);
    case TFileKind::Folder:
      return S_ISDIR(Info.st_mode);
    case TFileKind::Device:
      return S_ISCHR(Info.st_mode);
    case TFileKind::TooLarge:
      return S_ISREG(Info.st_mode) && Info.st_size == 17 * 1024 * 1024;
    case TFileKind::Regular:
      return S_ISREG(Info.st_mode);
  }
  return false;
}

TEST(FileKinds, ImportTakesOnlyARegularFileAndSaysWhyNotAtOnce) {
  for (const TFileKind Kind : AllKinds) {
    SCOPED_TRACE(FileKindName(Kind));
    TTestSession S;
    S.Open();
    const QString Path = S.Folder() + "/liste.csv";
    ASSERT_TRUE(MakeFileKind(Kind, Path, "127.0.0.1;Schleife\r\n"));
    ASSERT_TRUE(ReturnsWithin(
        AtOnce, [&] { S->ImportTargets(Path); }, FifoOf(Kind, Path)))
        << "the import did not return";
    if (Kind == TFileKind::Regular) {
      EXPECT_EQ(S->Targets().Count(), 1);
      EXPECT_TRUE(S.Messages.isEmpty()) << S.Messages.join('|').toStdString();
      continue;
    }
    EXPECT_EQ(S->Targets().Count(), 0);
    EXPECT_EQ(S.Messages, QStringList{"Datei kann nicht gelesen werden: " +
                                      Path + " (" + RefusalOf(Kind) + ")"});
  }
}

TEST(FileKinds, OutageLogAtStartAndWhenWritten) {
  for (const TFileKind Kind : AllKinds) {
    SCOPED_TRACE(FileKindName(Kind));
    TTestSession S;
    const QString Path = S.LogDir() + "/Ausfallprotokoll.csv";
    ASSERT_TRUE(MakeFileKind(
        Kind, Path,
        "\xEF\xBB\xBFZeit;Ziel;Adresse;Ereignis;Dauer;Dauer (s);Details\r\n"
        "\"01.02.2026 "
        "10:00:00\";\"A\";\"10.0.0.1\";\"Ausfall\";\"\";;\"x\"\r\n"));
    ASSERT_TRUE(ReturnsWithin(
        AtOnce, [&] { S.Open(); }, FifoOf(Kind, Path)))
        << "the start did not return";
    ASSERT_TRUE(ReturnsWithin(
        AtOnce,
        [&] {
          S->AddTargets({"127.0.0.1"}, "Schleife", ckIcmp, 0, "127.0.0.1");
        },
        FifoOf(Kind, Path)))
        << "writing an event did not return";
    const QString Failed =
        "Ausfallprotokoll konnte nicht geschrieben werden: " + Path + ": ";
    switch (Kind) {
      case TFileKind::Regular:
        EXPECT_TRUE(S->LoadProblems().isEmpty());
        EXPECT_EQ(S->Events().size(), 2);  // the one read, the one added
        EXPECT_TRUE(S->OutageLog().PendingLines().isEmpty());
        break;
      case TFileKind::TooLarge:
        // Only the end of the log is read, however large it has grown; the
        // new event goes after it.
        EXPECT_TRUE(S->LoadProblems().isEmpty());
        EXPECT_EQ(S->Events().size(), 1);
        EXPECT_TRUE(S->OutageLog().PendingLines().isEmpty());
        EXPECT_GT(QFileInfo(Path).size(), 17 * 1024 * 1024);
        break;
      case TFileKind::Fifo:
      case TFileKind::Folder:
      case TFileKind::Device:
        EXPECT_EQ(S->LoadProblems(),
                  QStringList{"Ausfallprotokoll kann nicht gelesen werden: " +
                              Path + " (" + RefusalOf(Kind) + ")"});
        EXPECT_TRUE(S.Statuses.contains(Failed + RefusalOf(Kind)))
            << S.Statuses.join('|').toStdString();
        // Kept for a later write, once the path is a file again.
        EXPECT_EQ(S->OutageLog().PendingLines().size(), 1);
        EXPECT_TRUE(IsKindStill(Kind, Path));
        break;
    }
  }
}

TEST(FileKinds, RawDataFileOfToday) {
  for (const TFileKind Kind : AllKinds) {
    SCOPED_TRACE(FileKindName(Kind));
    TTestSession S;
    S.WriteIni(
        "[Protokoll]\r\nRohdaten=1\r\n[Ziele]\r\nAnzahl=1\r\n"
        "[Ziel.1]\r\nAdresse=127.0.0.1\r\n");
    S.Open();
    S->StartMonitoring();
    const QString Path = S->RawLogPath(S.Clock.Now());
    ASSERT_TRUE(MakeFileKind(Kind, Path, "\xEF\xBB\xBFZeit\r\n"));
    const TTarget& T = S->Targets().At(0);
    ASSERT_TRUE(ReturnsWithin(
        AtOnce, [&] { S->ApplyResults({S.Result(T, true, 2)}); },
        FifoOf(Kind, Path)))
        << "writing raw data did not return";
    if (Kind == TFileKind::Regular || Kind == TFileKind::TooLarge) {
      EXPECT_TRUE(S->RawData().Pending().isEmpty());
      continue;
    }
    EXPECT_TRUE(S.Statuses.contains(
        "Rohdaten konnten nicht geschrieben werden: " + Path + ": " +
        RefusalOf(Kind)))
        << S.Statuses.join('|').toStdString();
    EXPECT_EQ(S->RawData().Pending().size(), 1);
    EXPECT_TRUE(IsKindStill(Kind, Path));
  }
}

TEST(FileKinds, IniFileThatCannotBeReadIsNeverReplaced) {
  for (const TFileKind Kind : AllKinds) {
    SCOPED_TRACE(FileKindName(Kind));
    TTestSession S;
    const QString Path = S.IniPath();
    ASSERT_TRUE(MakeFileKind(Kind, Path,
                             "[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\n"
                             "Adresse=127.0.0.1\r\n"));
    ASSERT_TRUE(ReturnsWithin(
        AtOnce, [&] { S.Open(); }, FifoOf(Kind, Path)))
        << "the start did not return";
    ASSERT_TRUE(ReturnsWithin(
        AtOnce,
        [&] { S->AddTargets({"127.0.0.2"}, {}, ckIcmp, 0, "127.0.0.2"); },
        FifoOf(Kind, Path)))
        << "the save did not return";
    if (Kind == TFileKind::Regular) {
      EXPECT_TRUE(S->LoadProblems().isEmpty());
      EXPECT_EQ(S->Targets().Count(), 2);
      EXPECT_TRUE(S.IniBytes().contains("Adresse=127.0.0.2"));
      continue;
    }
    EXPECT_EQ(S->LoadProblems(),
              QStringList{"Einstellungsdatei kann nicht gelesen werden: " +
                          Path + " (" + RefusalOf(Kind) +
                          ") – es gelten die Vorgaben, und die Datei wird "
                          "nicht überschrieben."});
    EXPECT_EQ(S->Targets().Count(), 1);  // the one added now
    EXPECT_TRUE(S.Statuses.contains(
        "Einstellungen konnten nicht gespeichert werden: " + Path + ": " +
        RefusalOf(Kind) + " – die Datei bleibt unverändert"))
        << S.Statuses.join('|').toStdString();
    EXPECT_TRUE(IsKindStill(Kind, Path));
  }
}

// The agent reads the INI file again on SIGHUP: a file that cannot be read
// whole changes nothing, least of all empties the target list.
TEST(FileKinds, AReloadOfAnUnreadableIniFileChangesNothing) {
  for (const TFileKind Kind : AllKinds) {
    if (Kind == TFileKind::Regular) continue;
    SCOPED_TRACE(FileKindName(Kind));
    TTestSession S;
    S.WriteIni("[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\nAdresse=127.0.0.1\r\n");
    S.Open();
    ASSERT_TRUE(QFile::remove(S.IniPath()));
    ASSERT_TRUE(MakeFileKind(Kind, S.IniPath()));
    TMonitorSession::TReloadOutcome Outcome;
    ASSERT_TRUE(ReturnsWithin(
        AtOnce, [&] { Outcome = S->Reload(); }, FifoOf(Kind, S.IniPath())));
    EXPECT_FALSE(Outcome.Done);
    EXPECT_FALSE(Outcome.Failure.isEmpty());
    EXPECT_EQ(S->Targets().Count(), 1);
  }
}

}  // namespace
