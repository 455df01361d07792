// What the session keeps in the INI file: the settings, the target list and
// the layout of the window that shows it, beside sections of others; the
// bytes of a new file; a failed save; the demo, which keeps nothing.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "QtPrinters.h"
#include "TempConfig.h"
#include "TestSession.h"

#include "AppPaths.h"
#include "DemoSource.h"
#include "IniFile.h"

namespace {

// Opens a session on an INI text the test has written, or on none, and checks what it holds in
// memory and what Save puts back. The file must be written before Open, which is when it is read.
// ThreeTargets is the shared input: a target list with a gap, ports out of range and sections that
// belong to others. Saved files are read back key by key through TMemIniFile, or as bytes where
// encoding and section order count. The last tests make a save fail and run the demo, which must
// leave the disk untouched.
QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

// Autostart is off in every file here: nothing of these tests is probed.
const QByteArray ThreeTargets =
    "[Ueberwachung]\r\nAutostart=0\r\n"
    "[Ziele]\r\nAnzahl=4\r\n"
    "[Ziel.1]\r\nAdresse=  127.0.0.1  \r\n"
    "Bezeichnung=Prüfstand Süd – Halle ß\r\nTcpPort=443\r\nAktiv=1\r\n"
    "[Ziel.3]\r\nAdresse=127.0.0.3\r\nTcpPort=70000\r\nAktiv=0\r\n"
    "[Ziel.4]\r\nAdresse=localhost\r\nBezeichnung= \r\nTcpPort=-1\r\n"
    "[Ziel.5]\r\nAdresse=127.0.0.5\r\n"
    "[Hersteller]\r\nWeb=https://www.example.com\r\n"
    "[Tabellen]\r\nDiagrammHoehe=250\r\nNurAusfaelle=1\r\n";

// As text, so that a failure shows it readably.
QString IniText(const TTestSession& S) {
  return QString::fromUtf8(S.IniBytes());
}

TEST(SessionIni, LoadsTargetsRenumberedWithTheirKindsAndStates) {
  TTestSession S;
  S.WriteIni(QString::fromUtf8(ThreeTargets));
  S.Open();

  const TTargetList& Targets = S->Targets();
  ASSERT_EQ(Targets.Count(), 3);  // section 2 missing, 5 beyond Anzahl
  // Sections 1, 3 and 4 become the ids 1, 2 and 3 in that order. The address loses the blanks
  // around it, unlike the name of the third target below.
  const TTarget& A = Targets.At(0);
  EXPECT_EQ(A.Id, 1);
  EXPECT_EQ(A.Address, "127.0.0.1");
  EXPECT_EQ(A.Name, U("Prüfstand Süd – Halle ß"));
  // The file has no key for the kind: a port in range makes a TCP check, and without one the
  // target is checked by ICMP.
  EXPECT_EQ(A.Kind, ckTcp);
  EXPECT_EQ(A.Port, 443);
  EXPECT_TRUE(A.Active);
  // Loaded but not running: this active target is stopped, while the one with Aktiv=0 is paused
  // from the start.
  EXPECT_EQ(A.State, tsStopped);

  const TTarget& B = Targets.At(1);
  EXPECT_EQ(B.Id, 2);
  EXPECT_EQ(B.Kind, ckIcmp) << "port 70000 is out of range";
  EXPECT_FALSE(B.Active);
  EXPECT_EQ(B.State, tsPaused);

  const TTarget& C = Targets.At(2);
  EXPECT_EQ(C.Id, 3);
  EXPECT_EQ(C.Address, "localhost");
  EXPECT_EQ(C.Name, " ") << "the name is kept as stored";
  EXPECT_EQ(C.Kind, ckIcmp) << "port -1 is out of range";

  EXPECT_EQ(Targets.ById(2), &Targets.At(1));
  const auto Added = S->AddTargets({"127.0.0.7"}, "", ckIcmp, 0, "");
  EXPECT_EQ(Added.LastAddedId, 4) << "ids go on after the loaded ones";
}

TEST(SessionIni, AHugeCountVisitsOnlyTheSectionsThatExistInNumberOrder) {
  // "Anzahl" as a hand edit may leave it: the sections are not searched for
  // one by one up to two billion.
  TTestSession S;
  // Section names match in either case, so ziel.3 counts, but the number must be written plainly:
  // 07 and -1 are passed over. Targets come in the order of their numbers, not of the file, so the
  // one written first ends up last.
  S.WriteIni(
      "[Ueberwachung]\r\nAutostart=0\r\n"
      "[Ziele]\r\nAnzahl=2147483647\r\n"
      "[Ziel.2147483647]\r\nAdresse=127.0.0.9\r\n"
      "[ziel.3]\r\nAdresse=127.0.0.3\r\n"
      "[Ziel.07]\r\nAdresse=127.0.0.7\r\n"
      "[Ziel.-1]\r\nAdresse=127.0.0.8\r\n"
      "[Ziel.1]\r\nAdresse=127.0.0.1\r\n");
  S.Open();
  QStringList Addresses;
  for (const auto& T : S->Targets().Items()) Addresses.append(T->Address);
  EXPECT_EQ(Addresses, (QStringList{"127.0.0.1", "127.0.0.3", "127.0.0.9"}));
}

TEST(SessionIni, SaveRenumbersTargetsAndKeepsForeignSections) {
  TTestSession S;
  // Two additions. The section ziel.9 lies beyond Anzahl, so it is not loaded, yet it must survive
  // the save although Ziel.5 does not. The second [Ziele] section must not bring the old count
  // back: Anzahl has to read 3 afterwards.
  S.WriteIni(QString::fromUtf8(ThreeTargets +
                               "[ziel.9]\r\nAdresse=127.0.0.9\r\n"
                               "[Ziele]\r\nAnzahl=4\r\n"));
  S.Open();
  S->Save();

  const TMemIniFile Ini(S.IniPath());
  // The default of -1 cannot come from a good save, so a missing key fails here too.
  EXPECT_EQ(Ini.ReadInteger("Ziele", "Anzahl", -1), 3);
  EXPECT_EQ(Ini.ReadString("Ziel.1", "Adresse", ""), "127.0.0.1");
  EXPECT_EQ(Ini.ReadString("Ziel.1", "Bezeichnung", ""),
            U("Prüfstand Süd – Halle ß"));
  EXPECT_EQ(Ini.ReadInteger("Ziel.1", "TcpPort", -1), 443);
  EXPECT_EQ(Ini.ReadString("Ziel.2", "Adresse", ""), "127.0.0.3");
  // The port 70000 was refused on loading, which left an ICMP target, and that is stored with port
  // 0.
  EXPECT_EQ(Ini.ReadInteger("Ziel.2", "TcpPort", -1), 0);
  EXPECT_EQ(Ini.ReadString("Ziel.2", "Aktiv", ""), "0");
  EXPECT_EQ(Ini.ReadString("Ziel.3", "Adresse", ""), "localhost");
  EXPECT_FALSE(Ini.SectionExists("Ziel.5")) << "beyond Anzahl: dropped";
  EXPECT_EQ(Ini.ReadString("Hersteller", "Web", ""), "https://www.example.com");
  // The erasing prefix is case-sensitive; this one is no target section.
  EXPECT_EQ(Ini.ReadString("ziel.9", "Adresse", ""), "127.0.0.9");
  // Without a window the stored layout is written back as it was read.
  EXPECT_EQ(Ini.ReadString("Darstellung", "Skin", ""), "Dunkel");
  EXPECT_EQ(Ini.ReadString("Tabellen", "DiagrammHoehe", ""), "250");
  EXPECT_EQ(Ini.ReadString("Tabellen", "NurAusfaelle", ""), "1");
  EXPECT_EQ(Ini.ReadString("Ueberwachung", "Autostart", ""), "0");

  const QByteArray Bytes = S.IniBytes();
  EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF")) << "byte-order mark";
  // The literal is split after \xBC because the f that follows is a hex digit and would be read as
  // part of the escape.
  EXPECT_TRUE(
      Bytes.contains("\r\nBezeichnung=Pr\xC3\xBC"
                     "fstand S"));
}

// The first save of a new file: the skin, the settings, the targets, the
// tables.
TEST(SessionIni, BytesOfANewFile) {
  TTestSession S;
  S.Open();
  TViewState V;
  V.Skin = "Hell";
  V.TargetWidths = {120, 160};
  V.EventWidths = {130, 55};
  V.SortColumn = 5;
  V.SortAscending = false;
  V.ChartHeight = 250;
  V.ChartRange = 2;
  V.OnlyOutages = true;
  S->SetViewState(V);
  // Targets are put straight into the list, since AddTargets would save by itself and the file
  // must not exist before the Save below.
  S->StartingTargets().Create("127.0.0.1", U("Prüfstand Süd"), ckIcmp, 0, true,
                              tsStopped, S.Clock.Now());
  S->StartingTargets().Create("localhost", "", ckTcp, 443, false, tsPaused,
                              S.Clock.Now());
  ASSERT_FALSE(QFile::exists(S.IniPath()));
  S->Save();

  // Keys not set by the test carry their defaults. Order, blank lines between sections and empty
  // values such as Wartung= are part of the expectation, so a new setting has to be added here at
  // its place.
  const QString Expected =
      U("[Darstellung]\r\nSkin=Hell\r\n\r\n"
        "[Ueberwachung]\r\nIntervallSek=1\r\nTimeoutMs=1000\r\n"
        "AusfallNach=3\r\nErreichbarNach=2\r\nWarnungAbMs=0\r\n"
        "Autostart=1\r\nPfadPruefenMin=10\r\nAdresseHaltenMin=60\r\n"
        "VerlaufTage=1\r\n"
        "UnstabilWechsel=5\r\nUnstabilMinuten=10\r\nWartung=\r\n\r\n"
        "[Benachrichtigung]\r\nSignalton=1\r\nFensterNachVorne=0\r\n"
        "Desktopbenachrichtigung=1\r\nSchliessenInInfobereich=0\r\n\r\n"
        "[Protokoll]\r\nRohdaten=0\r\nRohdatenTage=30\r\nOrdner=") +
      S.LogDir() +
      U("\r\n\r\n"
        "[Ziele]\r\nAnzahl=2\r\n\r\n"
        "[Ziel.1]\r\nAdresse=127.0.0.1\r\nBezeichnung=Prüfstand Süd\r\n"
        "TcpPort=0\r\nAktiv=1\r\n\r\n"
        "[Ziel.2]\r\nAdresse=localhost\r\nBezeichnung=\r\nTcpPort=443\r\n"
        "Aktiv=0\r\n\r\n"
        "[Tabellen]\r\nZieleBreiten=120,160\r\nProtokollBreiten=130,55\r\n"
        "ZieleSortSpalte=5\r\nZieleSortAufsteigend=0\r\nDiagrammHoehe=250\r\n"
        "DiagrammZeitraum=2\r\nNurAusfaelle=1\r\n\r\n");
  const QByteArray Bytes = S.IniBytes();
  EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF")) << "byte-order mark";
  // The text without the three bytes of the mark is compared first for a readable failure, then
  // the whole file byte by byte.
  EXPECT_EQ(QString::fromUtf8(Bytes.mid(3)), Expected);
  EXPECT_EQ(Bytes, "\xEF\xBB\xBF" + Expected.toUtf8());

  // Every later save writes the target sections anew, behind the others.
  S->Save();
  EXPECT_EQ(
      TMemIniFile(S.IniPath()).ReadSections(),
      (QStringList{"Darstellung", "Ueberwachung", "Benachrichtigung",
                   "Protokoll", "Ziele", "Tabellen", "Ziel.1", "Ziel.2"}));
}

TEST(SessionIni, RoundTripThroughASecondSession) {
  TTestSession S;
  S.WriteIni(QString::fromUtf8(ThreeTargets));
  S.Open();
  TMonSettings Settings = S->Settings();
  Settings.IntervalSec = 5;
  Settings.WarnMs = 250;
  Settings.RawLog = true;
  Settings.LogDir = S.Folder() + "/anderswo";
  S->ApplySettings(Settings);
  TViewState Layout = S->ViewState();
  Layout.SortColumn = 5;
  Layout.SortAscending = false;
  S->SetViewState(Layout);
  S->Save();
  const QString Saved = IniText(S);
  QList<QStringList> Before;
  // Copied out as text, so that nothing points into the first session after Reopen.
  for (const auto& T : S->Targets().Items())
    Before.append({T->Address, T->Name, T->CheckText(),
                   T->Active ? "aktiv" : "pausiert"});

  S.Reopen();
  QList<QStringList> After;
  for (const auto& T : S->Targets().Items())
    After.append({T->Address, T->Name, T->CheckText(),
                  T->Active ? "aktiv" : "pausiert"});
  EXPECT_EQ(After, Before);
  EXPECT_EQ(S->Settings().IntervalSec, 5);
  EXPECT_EQ(S->Settings().WarnMs, 250);
  EXPECT_TRUE(S->Settings().RawLog);
  EXPECT_FALSE(S->Settings().AutoStart);
  EXPECT_EQ(S->Settings().LogDir, S.Folder() + "/anderswo");
  EXPECT_EQ(S->ViewState().SortColumn, 5);
  EXPECT_FALSE(S->ViewState().SortAscending);
  // This value and the next come from ThreeTargets and are not touched above: they must pass
  // through loading and saving unharmed.
  EXPECT_EQ(S->ViewState().ChartHeight, 250);
  EXPECT_TRUE(S->ViewState().OnlyOutages);

  S->Save();
  EXPECT_EQ(IniText(S), Saved) << "saving unchanged state writes the same";
}

TEST(SessionIni, StoredLayoutNumbersAreForcedIntoRange) {
  // Holds the place of a width that was refused, so that the widths after it stay with their
  // columns.
  constexpr int No = TViewState::NoWidth;
  const struct {
    const char* Tables;
    int Sort;
    int Chart;
    int Range;
    QList<int> Widths = {};
  } Cases[] = {
      {"ZieleSortSpalte=40\r\nDiagrammHoehe=50\r\nDiagrammZeitraum=7",
       TargetColumnCount - 1, 100, 4},
      {"ZieleSortSpalte=-7\r\nDiagrammHoehe=900\r\nDiagrammZeitraum=-2", -1,
       600, 0},
      {"ZieleSortSpalte=3\r\nDiagrammHoehe=333\r\nDiagrammZeitraum=2", 3, 333,
       2},
      {"ZieleSortSpalte=abc\r\nDiagrammZeitraum=x", -1,
       TViewState::NoChartHeight, 1},
      // Widths from 20 to 2000, "." as decimal point; others leave their
      // column as it is.
      {"ZieleBreiten=120,abc,,15.5,300.4,2001,1999,20",
       -1,
       TViewState::NoChartHeight,
       1,
       {120, No, No, No, 300, No, 1999, 20}},
  };
  // Numbers outside the range go to its nearer end: height 50 becomes 100, 900 becomes 600, range
  // 7 becomes 4. Text that is no number gives the default. Widths are refused rather than clamped:
  // 2001 and 15.5 leave their columns alone, while 300.4 becomes 300.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Tables);
    TTestSession S;
    S.WriteIni(QStringLiteral("[Tabellen]\r\n") + C.Tables + "\r\n");
    S.Open();
    EXPECT_EQ(S->ViewState().SortColumn, C.Sort);
    EXPECT_EQ(S->ViewState().ChartHeight, C.Chart);
    EXPECT_EQ(S->ViewState().ChartRange, C.Range);
    EXPECT_EQ(S->ViewState().TargetWidths, C.Widths);
  }
}

// Without a window nobody changes the widths; a save must not turn a
// hand-edited list into numbers.
TEST(SessionIni, ASessionWithoutWindowWritesTheStoredWidthsBackAsTheyWere) {
  TTestSession S;
  // Three of the four entries are no usable widths. Writing the list from parsed numbers would
  // lose them, so the save has to use the stored text.
  S.WriteIni(QStringLiteral("[Tabellen]\r\nZieleBreiten=120,abc,,15.5\r\n"));
  S.Open();
  S->Save();
  EXPECT_TRUE(S.IniBytes().contains("ZieleBreiten=120,abc,,15.5\r\n"))
      << S.IniBytes().toStdString();
}

TEST(SessionIni, MissingFileLeavesDefaultsAndLoadingWritesNothing) {
  TTestSession S;
  S.Open();
  EXPECT_TRUE(S->Targets().IsEmpty());
  EXPECT_EQ(S->ViewState().SortColumn, -1);
  EXPECT_TRUE(S->ViewState().SortAscending);
  EXPECT_EQ(S->ViewState().Skin, "Dunkel");
  EXPECT_EQ(S->Settings().LogDir, S.LogDir());
  EXPECT_FALSE(QFile::exists(S.IniPath())) << "loading writes nothing";
}

// A write that fails halfway (here: the file-size limit of the process,
// which also holds for root) leaves the old file whole and says nothing.
TEST(SessionIni, FailedSaveKeepsTheOldFileAndIsTold) {
  TTestSession S;
  S.WriteIni(QString::fromUtf8(ThreeTargets));
  S.Open();
  // The added targets bring the new file well beyond the 256 bytes allowed below, so the write
  // breaks off partway.
  for (int I = 0; I < 50; ++I)
    S->StartingTargets().Create(QStringLiteral("127.0.1.%1").arg(I + 1), "",
                                ckIcmp, 0, true, tsStopped, S.Clock.Now());
  {
    // The limit holds for the whole process, so it must end with this block before anything else
    // is written.
    const TFileSizeLimit Limit(256);
    S->Save();
  }
  EXPECT_EQ(IniText(S), QString::fromUtf8(ThreeTargets));
  EXPECT_TRUE(S.Messages.isEmpty());
  EXPECT_EQ(S.Statuses,
            QStringList{"Einstellungen konnten nicht gespeichert werden: " +
                        S.IniPath() + ": Datei zu groß"});

  S->Save();  // the next save tries again
  // These are the 3 targets from the file and the 50 added ones.
  EXPECT_EQ(TMemIniFile(S.IniPath()).ReadInteger("Ziele", "Anzahl", 0), 53);
}

// The demo's session reads no INI file and writes none, whatever the user
// does in it; it does not even create the data folder.
TEST(SessionIni, DemoNeitherReadsNorWrites) {
  for (const bool FolderExists : {false, true}) {
    SCOPED_TRACE(FolderExists ? "beside a user's INI file" : "no data folder");
    // A new configuration folder for each pass, so the second does not see what the first one had.
    const TTempConfig Config;
    const QString IniPath = Config.AppDir() + "/Zentrovia.ini";
    if (FolderExists) {
      ASSERT_TRUE(WriteFileBytes(IniPath, ThreeTargets));
    }

    TMonitorSession Demo(DemoSessionSetup());
    StartDemo(Demo);
    Demo.Load();
    // The targets in the user's file must not appear among these.
    EXPECT_EQ(Demo.Targets().Count(), int(DemoTargets.size()));
    EXPECT_FALSE(Demo.KeepsSettings());
    // In an ordinary session a command like this one saves by itself.
    Demo.AddTargets({"127.0.0.9"}, "", ckIcmp, 0, "");
    TMonSettings Settings = Demo.Settings();
    Settings.IntervalSec = 9;
    Demo.ApplySettings(Settings);
    Demo.RemoveAllTargets();
    Demo.Save();
    EXPECT_TRUE(Demo.IniFileToOpen().isEmpty());
    Demo.StopMonitoring("Programm beendet");
    Demo.Finish();

    if (FolderExists) {
      EXPECT_EQ(ReadFileBytes(IniPath), ThreeTargets);
      // The listing would also show a temporary or second file left beside the INI file.
      EXPECT_EQ(QDir(Config.AppDir())
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                QStringList{"Zentrovia.ini"});
    } else {
      EXPECT_FALSE(QFileInfo::exists(Config.AppDir()));
    }
  }
}

}  // namespace
