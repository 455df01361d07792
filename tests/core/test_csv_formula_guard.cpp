// CSV files that cannot carry formulas: a cell that a spreadsheet would
// evaluate gets a leading apostrophe in every file the program writes, and
// the program's own readers (the outage log at start, the import) take it
// off again.
#include <QFile>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "QtPrinters.h"
#include "TestSession.h"

#include "CsvCells.h"
#include "CsvExchange.h"
#include "OutageLog.h"

namespace {

QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

TEST(CsvFormulaGuard, FormulaStartsGetAnApostropheAndComeBack) {
  const struct {
    const char* Text;
    const char* Written;
  } Cases[] = {
      {"=HYPERLINK(\"http://x\";\"Details\")",
       "'=HYPERLINK(\"http://x\";\"Details\")"},
      {"=1+2", "'=1+2"},
      {"+49 30 1234567", "'+49 30 1234567"},
      {"-Backup", "'-Backup"},
      {"-1", "'-1"},
      {"@SUMME(A1)", "'@SUMME(A1)"},
      {"\tTab", "'\tTab"},
      {"\rWagenrücklauf", "'\rWagenrücklauf"},
      // Apostrophes in front of such a character count, so that reading
      // takes off exactly the one the writer added.
      {"'=x", "''=x"},
      {"''-x", "'''-x"},
      // Everything else as it is.
      {"'s Hertogenbosch", "'s Hertogenbosch"},
      {"'", "'"},
      {"", ""},
      {"Router Halle 2", "Router Halle 2"},
      {"192.168.1.1", "192.168.1.1"},
      {"2 min 05 s", "2 min 05 s"},
      {" =x", " =x"},
      {"a=b", "a=b"},
      {"–", "–"},  // the en dash of a missing value is no minus
      {"\"", "\""},
      {"=\"\"", "'=\"\""},
      {"a\"b\"", "a\"b\""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(GuardCsvFormula(U(C.Text)), U(C.Written));
    EXPECT_EQ(UnguardCsvFormula(U(C.Written)), U(C.Text));
    EXPECT_EQ(CsvCell(U(C.Text)), CsvQuote(U(C.Written)));
    QString Line = U("12;");
    AppendCsvCell(Line, U(C.Text));
    EXPECT_EQ(Line, U("12;") + CsvQuote(U(C.Written)));
  }
}

// Every field of every line of a CSV file the program wrote, unquoted.
QStringList CellsOf(const QString& Path) {
  QString Text = QString::fromUtf8(ReadFileBytes(Path));
  if (Text.startsWith(QChar(0xFEFF))) Text.remove(0, 1);
  QStringList Cells;
  for (const QString& Line :
       Text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
    Cells += SplitCsvLine(Line, QLatin1Char(';'));
  return Cells;
}

bool StartsFormula(const QString& Cell) {
  return !Cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(Cell[0]);
}

class FormulaNames : public ::testing::Test {
 protected:
  void SetUp() override {
    S.Open();
    TMonSettings Settings = S->Settings();
    Settings.RawLog = true;
    S->SetSettings(Settings);
    for (int I = 0; I < Names.size(); ++I)
      S->AddTargets({QStringLiteral("127.0.0.%1").arg(I + 1)}, Names[I], ckIcmp,
                    0, QString());
  }

  // Names as an imported list or a hand-edited INI file may bring them.
  const QStringList Names{
      U("=HYPERLINK(\"http://example.com\";\"Details\")"),
      U("-Backup"),
      U("+49 Zentrale"),
      U("@Wartung"),
      U("'=schon geschützt"),
      U("'s Hertogenbosch"),
      U("10.0.0.1 Drucker"),  // a name may begin with a digit
  };
  TTestSession S;
};

TEST_F(FormulaNames, NoFileTheProgramWritesStartsACellWithAFormula) {
  S->StartMonitoring();
  QList<TProbeResult> Results;
  for (const auto& T : S->Targets().Items())
    Results.append(S.Result(*T, false, -1, U("-Fehler =1+2")));
  Results.append(S.Result(S->Targets().At(0), true, 0));  // 0,0 ms
  S.Queue(Results);
  S->Tick();
  S->StopMonitoring(U("=Grund"));
  S->FlushLogs();
  const QString TargetList = S.Folder() + "/ziele.csv";
  S->ExportTargetList(TargetList);
  const QString Table = S.Folder() + "/tabelle.csv";
  ASSERT_TRUE(S->ExportTable(Table, {{"Ziel", "Wert"}, {"=1+2", "-5"}}).Ok());

  for (const QString& Path :
       {S->OutageLogPath(), S->RawLogPath(S.Clock.Now()), TargetList, Table}) {
    SCOPED_TRACE(Path.toStdString());
    const QStringList Cells = CellsOf(Path);
    ASSERT_GE(Cells.size(), 4);
    for (const QString& Cell : Cells)
      EXPECT_FALSE(StartsFormula(Cell)) << Cell.toStdString();
  }
  // The program's own numbers stay plain numbers.
  EXPECT_TRUE(ReadFileBytes(S->RawLogPath(S.Clock.Now())).contains(";OK;0,0;"));
}

TEST_F(FormulaNames, LogAtStartAndImportGiveTheNamesBack) {
  S.Reopen();
  QStringList Logged;
  for (const TMonEvent& E : S->Events())
    if (E.Kind == ekAdded) Logged.append(E.Target);
  EXPECT_EQ(Logged, Names);

  const QString FileName = S.Folder() + "/ziele.csv";
  S->ExportTargetList(FileName);
  TTestSession Other;
  Other.Open();
  Other->ImportTargets(FileName);
  QStringList Imported;
  for (const auto& T : Other->Targets().Items()) Imported.append(T->Name);
  EXPECT_EQ(Imported, Names);
}

TEST(CsvFormulaGuard, ImportTakesASpreadsheetsGuardOff) {
  TImportLine Line;
  ASSERT_TRUE(ParseImportLine(U("'-router;'=Name;TCP 22"), Line));
  EXPECT_EQ(Line.Address, "-router");  // and is then refused as an address
  EXPECT_EQ(Line.Name, "=Name");
  ASSERT_TRUE(ParseImportLine(U("host;'s Hertogenbosch"), Line));
  EXPECT_EQ(Line.Name, "'s Hertogenbosch");
  // A name is trimmed, also where the guard stood before a tab.
  ASSERT_TRUE(ParseImportLine(U("host; '\t Name ;ICMP"), Line));
  EXPECT_EQ(Line.Name, "Name");
}

TEST(CsvFormulaGuard, DurationsInTheLogAreNeverNegative) {
  TMonEvent E;
  E.Time = LocalTime(2026, 12, 17, 9, 41, 5);
  E.Kind = ekUp;
  E.Target = "x";
  for (const double Days : {0.0, -0.0, 1e-9}) {
    E.Duration = Days;
    EXPECT_TRUE(EventToCsv(E).contains(";\"0 s\";0;")) << Days;
  }
}

}  // namespace
