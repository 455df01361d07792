// Control characters that reach a name or an address (a pasted line break,
// a tab, a NUL in a hand-edited INI file) become blanks wherever text
// enters, so the INI file and the logs keep one record per line; binary
// files are not imported.
#include <QFile>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "IniFile.h"
#include "QtPrinters.h"
#include "TestSession.h"

namespace {

QString WithNul(const char* Before, const char* After) {
  return QString::fromUtf8(Before) + QChar(0) + QString::fromUtf8(After);
}

// Typed or pasted names: what the session keeps, saves and logs.
TEST(ControlChars, NameSurvivesAddSaveReloadAndLogReload) {
  const struct {
    const char* What;
    QString Typed;
    QString Kept;
  } Cases[] = {
      {"line breaks that would inject a section",
       "x\r\n[Hersteller]\r\nWeb=http://example.invalid",
       "x  [Hersteller]  Web=http://example.invalid"},
      {"a lone line feed", "Router\nHalle 2", "Router Halle 2"},
      {"tab, escape and delete",
       "a\tb\x1B"
       "c\x7F",
       "a b c "},
      {"a NUL", WithNul("vor", "nach"), "vor nach"},
      {"plain text stays", "Drucker Büro", "Drucker Büro"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestSession S;
    S.Open();
    S->AddTargets({"127.0.0.1"}, C.Typed, ckIcmp, 0, "127.0.0.1");
    ASSERT_EQ(S->Targets().Count(), 1);
    EXPECT_EQ(S->Targets().At(0).Name, C.Kept);

    const TMemIniFile Ini(S.IniPath());
    EXPECT_FALSE(Ini.SectionExists("Hersteller"));
    EXPECT_EQ(Ini.ReadString("Ziel.1", "Bezeichnung", "?"), C.Kept);

    const qsizetype EventsBefore = S->Events().size();
    S.Reopen();
    ASSERT_EQ(S->Targets().Count(), 1);
    EXPECT_EQ(S->Targets().At(0).Name, C.Kept);
    // Every event came back from the log, the added one with its name.
    ASSERT_EQ(S->Events().size(), EventsBefore);
    EXPECT_EQ(S.EventsOf(ekAdded).value(0).Target, C.Kept);
  }
}

TEST(ControlChars, ChangedNameAndThePastedSourceOfAnAddAreBlanked) {
  TTestSession S;
  S.Open();
  S->AddTargets({"127.0.0.1", "127.0.0.2"}, {}, ckIcmp, 0,
                "127.0.0.1\r\n127.0.0.2");
  EXPECT_EQ(S.EventsOf(ekAdded).value(0).Address, "127.0.0.1  127.0.0.2");
  S->ChangeTarget(S->Targets().At(0).Id, "127.0.0.1", "neu\r\n[Ziele]", ckIcmp,
                  0);
  EXPECT_EQ(S->Targets().At(0).Name, "neu  [Ziele]");
  S.Reopen();
  EXPECT_EQ(S->Targets().Count(), 2);
  EXPECT_EQ(S->Targets().At(0).Name, "neu  [Ziele]");
}

TEST(ControlChars, IniWriterNeverBreaksAValue) {
  TTestSession S;
  TMemIniFile Ini(S.IniPath());
  Ini.WriteString("Hersteller", "Web", "a\r\n[Ziele]\r\nAnzahl=99");
  Ini.UpdateFile();
  const QByteArray Bytes = S.IniBytes();
  EXPECT_TRUE(Bytes.contains("Web=a  [Ziele]  Anzahl=99\r\n"))
      << Bytes.constData();
  EXPECT_FALSE(TMemIniFile(S.IniPath()).SectionExists("Ziele"));
}

// Section names and keys lose their control characters when read, as a
// save writes them: a file read, written and read again has the same
// sections and keys.
TEST(ControlChars, IniSectionsAndKeysAreReadAsASaveWritesThem) {
  TTestSession S;
  QByteArray Bytes = "[@Ziele]\r\nAn@zahl=1\r\n[@b]\r\nx=@\r\n";
  Bytes.replace('@', '\0');
  ASSERT_TRUE(WriteFileBytes(S.IniPath(), Bytes));
  const TMemIniFile Ini(S.IniPath());
  EXPECT_EQ(Ini.ReadSections(), (QStringList{"Ziele", "b"}));
  EXPECT_EQ(Ini.ReadString("Ziele", "An zahl", ""), "1");
  EXPECT_EQ(Ini.ReadString("b", "x", "-"), " ");
  Ini.UpdateFile();
  const TMemIniFile Again(S.IniPath());
  EXPECT_EQ(Again.ReadSections(), Ini.ReadSections());
  EXPECT_EQ(Again.ReadString("Ziele", "An zahl", ""), "1");
}

// NUL bytes in the INI file reach neither a probe order nor a CSV file.
TEST(ControlChars, NulInIniValuesReachNoProbeAndNoLog) {
  TTestSession S;
  // "@" stands for a NUL byte.
  QByteArray Ini =
      "[Protokoll]\r\nRohdaten=1\r\n[Ziele]\r\nAnzahl=2\r\n"
      "[Ziel.1]\r\nAdresse=127.0.0.1@\r\nBezeichnung=A@B\r\n"
      "[Ziel.2]\r\nAdresse=127.0.0.2@x\r\n";
  Ini.replace('@', '\0');
  QFile File(S.IniPath());
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(Ini);
  File.close();
  ASSERT_TRUE(S.IniBytes().contains(QByteArray("127.0.0.1\0", 10)));

  S.Open();
  ASSERT_EQ(S->Targets().Count(), 2);
  const TTarget& First = S->Targets().At(0);
  EXPECT_EQ(First.Address, "127.0.0.1");
  EXPECT_EQ(First.Name, "A B");
  // An address with a NUL inside is no address: kept, but not probed.
  const TTarget& Second = S->Targets().At(1);
  EXPECT_EQ(Second.Address, "127.0.0.2 x");
  EXPECT_FALSE(Second.Active);

  S->StartMonitoring();
  for (const TProbeJob& Job : S.Sources.Jobs)
    EXPECT_FALSE(Job.Address.contains(QChar(0))) << Job.Address.toStdString();
  EXPECT_EQ(S.Sources.Jobs.size(), 1);
  S->ApplyResults({S.Result(First, true)});
  S->StopMonitoring("vom Anwender gestoppt");
  for (const QString& Path :
       {S->OutageLogPath(), S->RawLogPath(S.Clock.Now())}) {
    QFile Log(Path);
    ASSERT_TRUE(Log.open(QIODevice::ReadOnly)) << Path.toStdString();
    EXPECT_FALSE(Log.readAll().contains('\0')) << Path.toStdString();
  }
}

TEST(BinaryImport, RefusedBeforeAnythingIsAdded) {
  const struct {
    const char* What;
    QByteArray Bytes;
    int Added;  // -1: refused as no text file
  } Cases[] = {
      {"NUL bytes", QByteArray("127.0.0.1;A\r\n\0\0\x01\x02;B\r\n", 19), -1},
      {"an escape character", "127.0.0.1;A\r\n127.0.0.2;\x1B[31mB\r\n", -1},
      {"a bell", "127.0.0.1\x07\r\n", -1},
      {"tabs and line ends are text", "127.0.0.1\tA\r\n127.0.0.2\tB\n", 2},
      {"UTF-16 with byte-order mark",
       QByteArray("\xFF\xFE"
                  "1\0"
                  "2\0"
                  "7\0"
                  ".\0"
                  "0\0"
                  ".\0"
                  "0\0"
                  ".\0"
                  "1\0"
                  "\r\0"
                  "\n\0",
                  24),
       1},
      {"Windows-1252 umlauts",
       "127.0.0.1;K\xFC"
       "che\r\n",
       1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestSession S;
    S.Open();
    const QString Path = S.Folder() + "/liste.csv";
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(C.Bytes);
    File.close();
    const TMonitorSession::TAddOutcome Outcome = S->ImportTargets(Path);
    if (C.Added < 0) {
      EXPECT_EQ(S->Targets().Count(), 0);
      EXPECT_EQ(S.Messages, QStringList{"Datei kann nicht gelesen werden: " +
                                        Path + " (keine Textdatei)"});
      EXPECT_TRUE(S.EventsOf(ekAdded).isEmpty());
    } else {
      EXPECT_EQ(Outcome.Added, C.Added);
      EXPECT_TRUE(S.Messages.isEmpty()) << S.Messages.join('|').toStdString();
    }
  }
}

}  // namespace
