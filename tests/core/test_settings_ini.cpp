// Monitoring settings and the in-memory INI file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "QtPrinters.h"

#include "IniFile.h"
#include "uMonitor.h"
#include "uPingTools.h"

namespace {

// EXPECT_TRUE is used because ASSERT_TRUE only works in functions that return void. The QFile
// destructor closes F on return, so the content is flushed before a caller opens the path.
QString WriteIni(const QTemporaryDir& Dir, const QByteArray& Content) {
  const QString Path = Dir.path() + "/Zentrovia.ini";
  QFile F(Path);
  EXPECT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Content);
  return Path;
}

// The temporary folder and its file are gone once this returns; the settings survive because they
// are returned by value. Tests recognise "/default/log" as the fallback for the log folder.
TMonSettings Load(const QByteArray& Content) {
  QTemporaryDir Dir;
  TMemIniFile Ini(WriteIni(Dir, Content));
  TMonSettings S;
  S.LoadFromIni(Ini, "/default/log");
  return S;
}

TEST(Settings, MissingSectionsGiveDefaults) {
  // The only section present is unrelated, so every figure below comes from the defaults.
  const TMonSettings S = Load("[Andere]\nx=1\n");
  EXPECT_EQ(S.IntervalSec, 1);
  EXPECT_EQ(S.TimeoutMs, 1000);
  EXPECT_EQ(S.FailCount, 3);
  EXPECT_EQ(S.RecoverCount, 2);
  EXPECT_EQ(S.WarnMs, 0);
  EXPECT_TRUE(S.AutoStart);
  EXPECT_TRUE(S.Beep);
  EXPECT_FALSE(S.BringToFront);
  EXPECT_FALSE(S.RawLog);
  EXPECT_EQ(S.RawKeepDays, 30);
  EXPECT_EQ(S.LogDir, "/default/log");
}

TEST(Settings, ValuesAreClampedOrFallBack) {
  // The member pointer lets one table check different int fields. A number outside the range moves
  // to the nearest limit (99999 seconds becomes 3600), while text that is no number gives the
  // default ("abc" leaves FailCount at 3). $A and 0x0B are read as hexadecimal 10 and 11, and
  // section and key match without regard to case.
  const struct {
    const char* Ini;
    int TMonSettings::*Field;
    int Expected;
  } Cases[] = {
      {"[Ueberwachung]\nIntervallSek=0", &TMonSettings::IntervalSec, 1},
      {"[Ueberwachung]\nIntervallSek=99999", &TMonSettings::IntervalSec, 3600},
      {"[Ueberwachung]\nTimeoutMs=50", &TMonSettings::TimeoutMs, 100},
      {"[Ueberwachung]\nWarnungAbMs=-5", &TMonSettings::WarnMs, 0},
      {"[Protokoll]\nRohdatenTage=5000", &TMonSettings::RawKeepDays, 3650},
      {"[Ueberwachung]\nAusfallNach=abc", &TMonSettings::FailCount, 3},
      {"[Ueberwachung]\nAusfallNach=$A", &TMonSettings::FailCount, 10},
      {"[ueberwachung]\nausfallnach=0x0B", &TMonSettings::FailCount, 11},
      {"[Ueberwachung]\nErreichbarNach=  7", &TMonSettings::RecoverCount, 7},
      {"[Ueberwachung]\nVerlaufTage=7", &TMonSettings::HistoryDays, 7},
      {"[Ueberwachung]\nVerlaufTage=30", &TMonSettings::HistoryDays, 7},
      {"[Ueberwachung]\nVerlaufTage=0", &TMonSettings::HistoryDays, 1},
      {"[Andere]\nx=1", &TMonSettings::HistoryDays, 1},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Load(C.Ini).*C.Field, C.Expected) << C.Ini;
}

TEST(Settings, BooleansAndFolder) {
  EXPECT_FALSE(Load("[Benachrichtigung]\nSignalton=0").Beep);
  // Any number other than 0 counts as true. "ja" is no number, and the true expected for it equals
  // the default of Beep.
  EXPECT_TRUE(Load("[Benachrichtigung]\nSignalton=2").Beep);
  EXPECT_TRUE(Load("[Benachrichtigung]\nSignalton=ja").Beep);
  // A folder made only of blanks falls back to the default, but blanks around a real path are
  // kept.
  EXPECT_EQ(Load("[Protokoll]\nOrdner=   ").LogDir, "/default/log");
  EXPECT_EQ(Load("[Protokoll]\nOrdner= /x y ").LogDir, " /x y ");
}

TEST(Settings, SummaryAndRoundTrip) {
  TMonSettings S;
  S.SetDefaults("/d");
  EXPECT_EQ(
      S.Summary(),
      QString::fromUtf8("Intervall 1 s · Timeout 1000 ms · Ausfall nach 3, "
                        "OK nach 2 Prüfungen"));
  // With WarnMs at 0 the summary above has no warning part; a positive limit appends it at the
  // end.
  S.WarnMs = 250;
  EXPECT_TRUE(S.Summary().endsWith(QString::fromUtf8(" · Warnung ab 250 ms")));

  QTemporaryDir Dir;
  const QString Path = Dir.path() + "/a.ini";
  S.IntervalSec = 5;
  S.RawLog = true;
  S.LogDir = QString::fromUtf8("/tmp/Prüfung");
  {
    // The writer lives in its own scope, so the reader below is a new object and can only get the
    // values from disk, after UpdateFile has written them.
    TMemIniFile Ini(Path);
    S.SaveToIni(Ini);
    Ini.UpdateFile();
  }
  TMemIniFile Ini(Path);
  TMonSettings R;
  // The default folder differs from the saved one, so a LogDir lost on the way would show up as
  // "/other".
  R.LoadFromIni(Ini, "/other");
  EXPECT_EQ(R.IntervalSec, 5);
  EXPECT_EQ(R.WarnMs, 250);
  EXPECT_TRUE(R.RawLog);
  EXPECT_EQ(R.LogDir, S.LogDir);
}

TEST(IniFile, KeepsForeignSectionsAndWritesBomCrLf) {
  QTemporaryDir Dir;
  const QString Path = WriteIni(
      Dir,
      "\xEF\xBB\xBF[Hersteller]\r\nWeb=example.com\r\n[Ziele]\r\nAnzahl=3\r\n");
  TMemIniFile Ini(Path);
  // The first section is found although a byte order mark stands before its bracket.
  EXPECT_EQ(Ini.ReadString("hersteller", "WEB", ""), "example.com");
  // The existing key is changed in place and the file keeps its own spelling, "Ziele" and
  // "Anzahl", as the bytes checked below show.
  Ini.WriteInteger("ZIELE", "anzahl", 1);
  Ini.WriteString(QString::fromUtf8("Ziel.1"), "Bezeichnung",
                  QString::fromUtf8("Büro"));
  // Erasing a section that does not exist must leave the others as they are.
  Ini.EraseSection("nichtda");
  Ini.UpdateFile();

  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const QByteArray Bytes = F.readAll();
  EXPECT_TRUE(
      Bytes.startsWith("\xEF\xBB\xBF[Hersteller]\r\nWeb=example.com\r\n"));
  EXPECT_TRUE(Bytes.contains("[Ziele]\r\nAnzahl=1\r\n"));
  EXPECT_TRUE(Bytes.contains("Bezeichnung=B\xC3\xBCro\r\n"));
  EXPECT_FALSE(Bytes.contains("\n\n"));  // every line break is CR LF

  TMemIniFile Again(Path);
  // Sections keep their order in the file, and a new one goes to the end.
  EXPECT_EQ(Again.ReadSections(),
            (QStringList{"Hersteller", "Ziele", QString::fromUtf8("Ziel.1")}));
  EXPECT_TRUE(Again.SectionExists("ziel.1"));
  Again.EraseSection("ZIEL.1");
  EXPECT_FALSE(Again.SectionExists("Ziel.1"));
}

TEST(IniFile, FailedWriteLeavesOldFileWhole) {
  QTemporaryDir Dir;
  const QString Path = WriteIni(Dir, "[A]\r\nx=1\r\n");
  TMemIniFile Ini(Path);
  // A hundred keys need far more than the 64 bytes allowed below, so the write must fail partway.
  for (int I = 0; I < 100; ++I)
    Ini.WriteInteger("A", QStringLiteral("k%1").arg(I), I);
  {
    TFileSizeLimit Full(64);  // the new file does not fit
    EXPECT_THROW(Ini.UpdateFile(), EFileWriteError);
  }
  // Each check reads the file anew, because Ini itself still holds the new keys in memory.
  EXPECT_EQ(TMemIniFile(Path).ReadString("A", "x", ""), "1");
  EXPECT_EQ(TMemIniFile(Path).ReadString("A", "k5", "missing"), "missing");
  // The failed write must not leave a second file behind in the folder.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files),
            QStringList{"Zentrovia.ini"});
  Ini.UpdateFile();  // the next write succeeds
  EXPECT_EQ(TMemIniFile(Path).ReadInteger("A", "k99", 0), 99);
}

TEST(IntGrammar, Table) {
  // Leading blanks are accepted, but a trailing blank or a leading tab is not. 4294967296 is 2 to
  // the power of 32; it is refused although int64_t could hold it.
  const struct {
    const char* Text;
    bool Ok;
    int64_t Value;
  } Cases[] = {
      {"10", true, 10},         {"  010", true, 10}, {"+7", true, 7},
      {"-0", true, 0},          {"$0A", true, 10},   {"x1f", true, 31},
      {"0X10", true, 16},       {"-5", true, -5},    {"", false, 0},
      {"1 ", false, 0},         {"0x", false, 0},    {"abc", false, 0},
      {"4294967296", false, 0}, {"\t1", false, 0},
  };
  for (const auto& C : Cases) {
    // The start value occurs in no row, so a success that never sets V is noticed. For refused
    // text only the return value is checked.
    int64_t V = -99;
    EXPECT_EQ(TryParseIntGrammar(QString::fromUtf8(C.Text), V), C.Ok) << C.Text;
    if (C.Ok) {
      EXPECT_EQ(V, C.Value) << C.Text;
    }
  }
}

}  // namespace
