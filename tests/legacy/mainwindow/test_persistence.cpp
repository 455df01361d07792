// The state kept in the INI file: targets, table layout, chart and filter.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QSplitter>
#include <QTableView>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>

#include "IniFile.h"
#include "QtPrinters.h"
#include "TempConfig.h"
#include "TestWindow.h"
#include "uMain.h"

namespace {

// Every window is created before the test writes its INI file, so that the
// start-up itself finds no file; LoadState is then called the way the
// start-up calls it.
class Persistence : public ::testing::Test {
 protected:
  // LastPrompts points to the prompts of the window created last, and only as long as that window
  // lives.
  std::unique_ptr<TfrmMain> NewWindow() {
    auto Prompts = std::make_unique<TScriptedPrompts>();
    LastPrompts = Prompts.get();
    return std::make_unique<TfrmMain>(QStringList{}, std::move(Prompts));
  }

  // Replaces the whole file. A failed ASSERT_TRUE leaves only this helper, not the calling test,
  // and it compiles only because the function returns void.
  void WriteIni(const QByteArray& Content) {
    QFile F(TfrmMain::IniPath());
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Content);
  }

  // A missing file gives an empty array, so it cannot be told apart from an empty file here.
  QByteArray ReadBytes() {
    QFile F(TfrmMain::IniPath());
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
  }
  // As text, so that a failure shows it readably.
  QString ReadIni() { return QString::fromUtf8(ReadBytes()); }

  TTempConfig Config;
  TScriptedPrompts* LastPrompts = nullptr;
};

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

// Anzahl=4 makes sections 1 to 4 count. Sections 1, 3 and 4 exist and become the ids 1, 2 and 3,
// so after loading the id no longer matches the section number. The address is trimmed, the name
// is not. A port outside the range turns the target into an ICMP one instead of rejecting it.
TEST_F(Persistence, LoadsTargetsRenumberedWithTheirKindsAndStates) {
  auto W = NewWindow();
  WriteIni(ThreeTargets);
  W->LoadState();

  ASSERT_EQ(W->FTargets.size(), 3u);  // section 2 missing, 5 beyond Anzahl
  const TTarget& A = *W->FTargets[0];
  EXPECT_EQ(A.Id, 1);
  EXPECT_EQ(A.Address, "127.0.0.1");
  EXPECT_EQ(A.Name, QString::fromUtf8("Prüfstand Süd – Halle ß"));
  EXPECT_EQ(A.Kind, ckTcp);
  EXPECT_EQ(A.Port, 443);
  EXPECT_TRUE(A.Active);
  EXPECT_EQ(A.State, tsStopped);

  const TTarget& B = *W->FTargets[1];
  EXPECT_EQ(B.Id, 2);
  EXPECT_EQ(B.Kind, ckIcmp) << "port 70000 is out of range";
  EXPECT_FALSE(B.Active);
  EXPECT_EQ(B.State, tsPaused);

  const TTarget& C = *W->FTargets[2];
  EXPECT_EQ(C.Id, 3);
  EXPECT_EQ(C.Address, "localhost");
  EXPECT_EQ(C.Name, " ") << "the name is kept as stored";
  EXPECT_EQ(C.Kind, ckIcmp) << "port -1 is out of range";

  EXPECT_EQ(W->FById.size(), 3);
  EXPECT_EQ(W->FById.value(2), W->FTargets[1].get());
  // Holds the last id given out, not the next free one: the next target gets ++FNextId, which is
  // 4.
  EXPECT_EQ(W->FNextId, 3);
}

TEST_F(Persistence, SaveRenumbersTargetsAndKeepsForeignSections) {
  auto W = NewWindow();
  WriteIni(ThreeTargets +
           "[ziel.9]\r\nAdresse=127.0.0.9\r\n"
           "[Ziele]\r\nAnzahl=4\r\n");
  W->LoadState();
  W->SaveState();

  const TMemIniFile Ini(TfrmMain::IniPath());
  // Three targets were loaded, so the stored count drops from 4 to 3, and the former section 3 is
  // written as Ziel.2.
  EXPECT_EQ(Ini.ReadInteger("Ziele", "Anzahl", -1), 3);
  EXPECT_EQ(Ini.ReadString("Ziel.1", "Adresse", ""), "127.0.0.1");
  EXPECT_EQ(Ini.ReadString("Ziel.1", "Bezeichnung", ""),
            QString::fromUtf8("Prüfstand Süd – Halle ß"));
  EXPECT_EQ(Ini.ReadInteger("Ziel.1", "TcpPort", -1), 443);
  EXPECT_EQ(Ini.ReadString("Ziel.2", "Adresse", ""), "127.0.0.3");
  // The stored 70000 was refused on loading, and an ICMP target is written with port 0.
  EXPECT_EQ(Ini.ReadInteger("Ziel.2", "TcpPort", -1), 0);
  EXPECT_EQ(Ini.ReadString("Ziel.2", "Aktiv", ""), "0");
  EXPECT_EQ(Ini.ReadString("Ziel.3", "Adresse", ""), "localhost");
  EXPECT_FALSE(Ini.SectionExists("Ziel.5")) << "beyond Anzahl: dropped";
  EXPECT_EQ(Ini.ReadString("Hersteller", "Web", ""), "https://www.example.com");
  // The erasing prefix is case-sensitive; this one is no target section.
  EXPECT_EQ(Ini.ReadString("ziel.9", "Adresse", ""), "127.0.0.9");
  EXPECT_EQ(Ini.ReadString("Darstellung", "Skin", ""),
            SkinStoredName(CurrentSkin()));
  EXPECT_EQ(Ini.ReadString("Ueberwachung", "Autostart", ""), "0");

  // Read as raw bytes, because the byte-order mark and the line ends would not show through the
  // parsed file.
  const QByteArray Bytes = ReadBytes();
  EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF")) << "byte-order mark";
  // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
  // and the "f" of "fstand" is one.
  EXPECT_TRUE(
      Bytes.contains("\r\nBezeichnung=Pr\xC3\xBC"
                     "fstand S"));
}

// Both windows are built before the file exists, so the second one gets its state from LoadState
// alone. They have the same size and are shown, so that the splitter has a real height to save and
// restore.
TEST_F(Persistence, RoundTripThroughASecondWindow) {
  auto First = NewWindow();
  auto Second = NewWindow();
  for (TfrmMain* W : {First.get(), Second.get()}) {
    W->resize(1180, 760);
    W->show();
  }
  WriteIni(ThreeTargets);
  First->LoadState();
  // Column 5, descending, differs from the start values -1 and ascending, so the second window can
  // only have it from the file.
  First->FSortCol = 5;
  First->FSortAsc = false;
  First->SaveState();
  const QString Saved = ReadIni();

  Second->LoadState();
  ASSERT_EQ(Second->FTargets.size(), First->FTargets.size());
  for (size_t I = 0; I < First->FTargets.size(); ++I) {
    const TTarget& A = *First->FTargets[I];
    const TTarget& B = *Second->FTargets[I];
    EXPECT_EQ(B.Address, A.Address);
    EXPECT_EQ(B.Name, A.Name);
    EXPECT_EQ(B.Kind, A.Kind);
    EXPECT_EQ(B.Port, A.Port);
    EXPECT_EQ(B.Active, A.Active);
  }
  EXPECT_EQ(Second->FSortCol, 5);
  EXPECT_FALSE(Second->FSortAsc);
  EXPECT_EQ(Second->FSettings.AutoStart, First->FSettings.AutoStart);
  EXPECT_EQ(Second->findChild<QSplitter*>("spChart")->sizes().value(1), 250);
  EXPECT_TRUE(Second->findChild<QCheckBox*>("chkOnlyOutages")->isChecked());

  // Comparing the whole text also covers keys that are not checked one by one above.
  Second->SaveState();
  EXPECT_EQ(ReadIni(), Saved) << "saving unchanged state writes the same";
}

// The table has 15 columns, so 14 is the highest index and 20 is cut to it. -1 is the start value
// of the sort column: -7 is raised to it, and text that is no number falls back to it.
TEST_F(Persistence, SortColumnIsForcedIntoRange) {
  const struct {
    const char* Value;
    int Expected;
  } Cases[] = {{"20", 14}, {"-7", -1}, {"3", 3}, {"abc", -1}};
  for (const auto& Case : Cases) {
    auto W = NewWindow();
    WriteIni(QByteArray("[Tabellen]\r\nZieleSortSpalte=") + Case.Value);
    W->LoadState();
    EXPECT_EQ(W->FSortCol, Case.Expected) << Case.Value;
  }
}

TEST_F(Persistence, MissingFileLeavesDefaults) {
  auto W = NewWindow();
  ASSERT_FALSE(QFile::exists(TfrmMain::IniPath()));
  W->LoadState();
  EXPECT_TRUE(W->FTargets.empty());
  EXPECT_EQ(W->FSortCol, -1);
  EXPECT_TRUE(W->FSortAsc);
  EXPECT_FALSE(QFile::exists(TfrmMain::IniPath())) << "loading writes nothing";
}

TEST_F(Persistence, DemoModeNeitherReadsNorWrites) {
  auto W = NewWindow();
  WriteIni(ThreeTargets);
  W->FDemo = true;
  // Whatever the window holds already must stay; LoadState may neither add nor replace a target.
  const size_t Before = W->FTargets.size();
  W->LoadState();
  EXPECT_EQ(W->FTargets.size(), Before);
  // Emptied by hand so that a save, if it took place, would change the file. FById and FView hold
  // raw pointers into FTargets and have to be cleared along with it.
  W->FTargets.clear();
  W->FById.clear();
  W->FView.clear();
  W->SaveState();
  EXPECT_EQ(ReadIni(), QString::fromUtf8(ThreeTargets));
}

// A write that fails halfway (here: the file-size limit of the process, which
// also holds for root) leaves the old file whole and shows nothing.
TEST_F(Persistence, FailedSaveKeepsTheOldFileAndIsSilent) {
  auto W = NewWindow();
  WriteIni(ThreeTargets);
  W->LoadState();
  // Fifty more targets push the new content far beyond the limit of 256 bytes set below.
  for (int I = 0; I < 50; ++I) {
    auto T = std::make_unique<TTarget>();
    T->Id = ++W->FNextId;
    T->Address = QStringLiteral("127.0.1.%1").arg(I + 1);
    W->FById.insert(T->Id, T.get());
    W->FTargets.push_back(std::move(T));
  }

  rlimit Old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
  // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with an error instead.
  const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit Small = Old;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
  // without special rights.
  Small.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  W->SaveState();
  // Both settings apply to the whole process, so they are put back before the checks and before
  // the second save.
  setrlimit(RLIMIT_FSIZE, &Old);
  std::signal(SIGXFSZ, OldHandler);

  EXPECT_EQ(ReadIni(), QString::fromUtf8(ThreeTargets));
  EXPECT_TRUE(LastPrompts->Messages.isEmpty());

  // The 3 loaded and 50 added targets are still in memory, which gives 53.
  W->SaveState();  // the next save tries again
  EXPECT_EQ(TMemIniFile(TfrmMain::IniPath()).ReadInteger("Ziele", "Anzahl", 0),
            53);
}

}  // namespace

// --- Through real starts: the window reads the file while it is built ------

namespace {

QList<int> Widths(const QTableView* Grid) {
  QList<int> Result;
  const QHeaderView* Header = Grid->horizontalHeader();
  for (int N = 0; N < Header->count(); ++N)
    Result.append(Header->sectionSize(N));
  return Result;
}

// The chart is the second pane of the splitter; its size is its height in pixels.
int ChartHeight(const TTestWindow& W) {
  return W.Ui().spChart->sizes().value(1);
}

TEST(PersistenceAtStart, LayoutSurvivesARestart) {
  TTestWindow W;
  W->show();
  W.Ui().edAddress->setText("127.0.0.1");
  W.Ui().edName->setText(QString::fromUtf8("Übergabe Nord"));
  W->btnAddClick();
  // Otherwise the reopened window could start monitoring its stored target, and the last check
  // expects no run.
  W->FSettings.AutoStart = false;
  W.Ui().sgTargets->horizontalHeader()->resizeSection(0, 150);
  W.Ui().sgEvents->horizontalHeader()->resizeSection(2, 222);
  W->FSortCol = 4;
  W->FSortAsc = false;
  // A height of 300 and range 3 differ from the 210 and 1 of a fresh window, so defaults cannot
  // pass for restored values.
  W.Ui().spChart->setSizes({200, 300});
  W.Ui().cbRange->setCurrentIndex(3);
  W.Ui().chkOnlyOutages->setChecked(true);
  const QList<int> TargetWidths = Widths(W.Ui().sgTargets);
  const QList<int> EventWidths = Widths(W.Ui().sgEvents);
  ASSERT_EQ(TargetWidths.size(), 15);
  ASSERT_EQ(EventWidths.size(), 6);

  W.Reopen();
  W->show();
  ASSERT_EQ(W->FTargets.size(), 1u);
  EXPECT_EQ(W->FTargets[0]->Name, QString::fromUtf8("Übergabe Nord"));
  EXPECT_EQ(Widths(W.Ui().sgTargets), TargetWidths);
  EXPECT_EQ(Widths(W.Ui().sgEvents), EventWidths);
  EXPECT_EQ(W->FSortCol, 4);
  EXPECT_FALSE(W->FSortAsc);
  EXPECT_EQ(ChartHeight(W), 300);
  EXPECT_EQ(W.Ui().cbRange->currentIndex(), 3);
  EXPECT_TRUE(W.Ui().chkOnlyOutages->isChecked());
  EXPECT_FALSE(W->FRunning);
}

// The chart height is kept within 100 to 600 and the range index within 0 to 4. Column widths are
// judged one by one, so a bad entry leaves its column at the default without affecting its
// neighbours.
TEST(PersistenceAtStart, StoredLayoutValuesAreCheckedOnLoad) {
  TTestWindow Defaults;
  const QList<int> Default = Widths(Defaults.Ui().sgTargets);
  const QList<int> DefaultEvents = Widths(Defaults.Ui().sgEvents);

  const struct {
    const char* Tables;
    int Chart;
    int Range;
  } Cases[] = {
      {"DiagrammHoehe=50\r\nDiagrammZeitraum=7", 100, 4},
      {"DiagrammHoehe=900\r\nDiagrammZeitraum=-2", 600, 0},
      {"DiagrammHoehe=333\r\nDiagrammZeitraum=2", 333, 2},
  };
  for (const auto& C : Cases) {
    // Of the sixteen widths, only entries 0, 4 and 6 are taken over: 120, 300.4 rounded to 300,
    // and 1999. Text, an empty entry, 15.5, 2001 and the eight ones leave the default.
    TTestWindow W({}, QStringLiteral("[Tabellen]\r\n") + C.Tables +
                          "\r\nZieleBreiten=120,abc,,15.5,300.4,2001,1999" +
                          ",1,1,1,1,1,1,1,1,99\r\nProtokollBreiten=x,55\r\n");
    W->resize(1180, 1200);  // room for the highest band
    W->show();
    EXPECT_EQ(ChartHeight(W), C.Chart) << C.Tables;
    EXPECT_EQ(W.Ui().cbRange->currentIndex(), C.Range) << C.Tables;

    QList<int> Expected = Default;
    Expected[0] = 120;
    Expected[4] = 300;
    Expected[6] = 1999;  // 2001 is too wide, 1999 just narrow enough
    EXPECT_EQ(Widths(W.Ui().sgTargets), Expected)
        << "the 16th entry has no column";
    QList<int> ExpectedEvents = DefaultEvents;
    // The "x" keeps the first column as it was, and columns without an entry keep their default
    // too.
    ExpectedEvents[1] = 55;
    EXPECT_EQ(Widths(W.Ui().sgEvents), ExpectedEvents);
  }
}

}  // namespace
