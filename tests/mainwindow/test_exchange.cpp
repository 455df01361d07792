// The window's side of the CSV exchange and of the log folder: the tables
// exported as they are shown, the file dialogs with their suggested names,
// the messages, and opening the log folder. The session writes and reads
// the files (see the core tests).
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CsvExchange.h"
#include "EventsModel.h"
#include "FileBytes.h"
#include "QtPrinters.h"
#include "TableExport.h"
#include "TargetsModel.h"
#include "TestWindow.h"

namespace {

// Runs the CSV export and import commands and the log folder command through the window's actions,
// with scripted answers in place of the file dialogs. A test puts a path into FileAnswers before
// it triggers the action; without one the dialog counts as cancelled. Written files are read back
// with FileLines and taken apart with Cells. The lists in Prompts grow over the life of a window,
// so later checks in a test compare totals, not just the latest command. Today supplies the date
// part of the suggested file names.
QString Today() {
  return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The lines of an export file, its byte-order mark and line ends checked.
QStringList FileLines(const QString& FileName) {
  const QByteArray Bytes = ReadFileBytes(FileName);
  // These checks are not fatal, so a wrong mark or ending is reported and the lines are still
  // returned for comparison.
  EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF")) << qPrintable(FileName);
  EXPECT_TRUE(Bytes.endsWith("\r\n")) << qPrintable(FileName);
  // Skips the three bytes of the byte-order mark, which would otherwise stick to the first
  // caption.
  QStringList Lines =
      QString::fromUtf8(Bytes.mid(3)).split(QStringLiteral("\r\n"));
  // The closing line end yields one empty piece after the last row: "a\r\nb\r\n" splits into "a",
  // "b" and "". Dropping it makes the size the number of lines.
  Lines.removeLast();
  return Lines;
}

QStringList Cells(const QString& Line) {
  return SplitCsvLine(Line, QLatin1Char(';'));
}

// A table of fixed texts, standing in for either grid.
void Fill(QStandardItemModel& Model, const QStringList& Headers,
          const QList<QStringList>& Rows) {
  // Clearing also drops the columns and captions, so both are set again before the rows go in.
  Model.clear();
  Model.setColumnCount(Headers.size());
  Model.setHorizontalHeaderLabels(Headers);
  for (const QStringList& Row : Rows) {
    QList<QStandardItem*> Items;
    // The model takes ownership of the items with appendRow, so nothing is deleted here.
    for (const QString& Text : Row) Items.append(new QStandardItem(Text));
    Model.appendRow(Items);
  }
}

TEST(ExportTable, TheShownTextsTrimmedUnderTheCaptions) {
  QStandardItemModel Shown, Captions;
  // The first model's own captions are deliberately different, which proves that the header row
  // comes from the second model.
  Fill(Shown, {"ungenutzt", "ungenutzt", "ungenutzt"},
       {{"      OK", "127.0.0.1", " 1,5 ms "},
        {"AUSFALL", "a;b", QStringLiteral("–")}});
  Fill(Captions, {"Status", "Adresse", QStringLiteral("Ø \"Antwort\"")}, {});
  // The result is plain text, not CSV yet: blanks around a cell are gone, while the semicolon and
  // the quotation marks stay as they are.
  EXPECT_EQ(ShownTableTexts(Shown, Captions),
            (QList<QStringList>{{"Status", "Adresse", "Ø \"Antwort\""},
                                {"OK", "127.0.0.1", "1,5 ms"},
                                {"AUSFALL", "a;b", QStringLiteral("–")}}));
}

TEST(ExportTable, RefusesAnEmptyTableAndKeepsQuietOnCancel) {
  TSessionWindow W;
  Trigger(*W, "actExportStatistics");
  // The refusal comes before any dialog, so the user is not asked for a name for a file that would
  // hold nothing.
  EXPECT_EQ(W.Prompts->Messages,
            QStringList{"Keine Daten zum Exportieren vorhanden."});
  EXPECT_TRUE(W.Prompts->SuggestedNames.isEmpty()) << "no file dialog";

  W.Session().AddTargets({"127.0.0.1"}, "Alpha", ckIcmp, 0, "");
  Trigger(*W, "actExportStatistics");  // no answer: cancelled
  EXPECT_EQ(W.Prompts->SuggestedNames.size(), 1);
  // Still the one message from the refusal above: cancelling adds none.
  EXPECT_EQ(W.Prompts->Messages.size(), 1);
  EXPECT_TRUE(QDir(W.S.Folder()).entryList({"*.csv"}).isEmpty());
}

TEST(ExportTable, AFailedWriteIsShownWithItsReason) {
  TSessionWindow W;
  W.Session().AddTargets({"127.0.0.1"}, "Alpha", ckIcmp, 0, "");
  // The subfolder is not there, so the write must fail; the last check makes sure that no file
  // appears all the same.
  const QString Missing = W.S.Folder() + "/fehlt/x.csv";
  W.Prompts->FileAnswers = {Missing};
  Trigger(*W, "actExportStatistics");
  EXPECT_EQ(W.Prompts->Messages,
            QStringList{"Datei konnte nicht geschrieben werden: " + Missing +
                        " (Ordner nicht vorhanden)"});
  EXPECT_FALSE(QFileInfo::exists(Missing));
}

// The statistics file holds the rows in the order the table shows them,
// under the captions without the sort mark.
TEST(ExportTables, StatisticsFileFollowsTheShownOrderWithPlainCaptions) {
  TSessionWindow W;
  W.Session().AddTargets({"127.0.0.1"}, "Alpha", ckIcmp, 0, "");
  W.Session().AddTargets({"localhost"}, "Beta", ckTcp, 22, "");
  // The first click sorts by name ascending, the second reverses it. Beta then stands before
  // Alpha, the opposite of the order in which they were added, so a file in session order would be
  // noticed.
  ClickHeader(*W, tcName);
  ClickHeader(*W, tcName);  // descending
  // Makes sure the sort mark is really in the shown caption; without it the comparison with plain
  // captions below would prove nothing.
  ASSERT_TRUE(W.Ui()
                  .sgTargets->model()
                  ->headerData(tcName, Qt::Horizontal)
                  .toString()
                  .endsWith(QStringLiteral(" ▼")));
  const QString Target = W.S.Folder() + "/statistik.csv";
  W.Prompts->FileAnswers = {Target};
  Trigger(*W, "actExportStatistics");

  EXPECT_EQ(W.Prompts->SuggestedNames,
            QStringList{"zentrovia-statistik_" + Today() + ".csv"});
  const QStringList Lines = FileLines(Target);
  // One caption line and two targets.
  ASSERT_EQ(Lines.size(), 3);
  QStringList Captions;
  // The enumerators serve as column numbers, so the expected captions come in the default column
  // order.
  for (int C = 0; C < DefaultTargetColumnCount; ++C)
    Captions.append(TargetColumnHeader(TTargetColumn(C)));
  Captions += QualityColumnCaptions();  // the link quality after them
  EXPECT_EQ(Cells(Lines[0]), Captions);
  // Fixed texts at both ends of the default columns, because captions taken from
  // TargetColumnHeader alone would follow any change in it.
  EXPECT_EQ(Cells(Lines[0]).value(0), "Status");
  EXPECT_EQ(Cells(Lines[0]).value(14), "Letzte Meldung");
  EXPECT_EQ(Cells(Lines[1]).value(tcName), "Beta");
  EXPECT_EQ(Cells(Lines[2]).value(tcName), "Alpha");
  for (int R = 1; R <= 2; ++R) {
    const QStringList Row = Cells(Lines[R]);
    EXPECT_EQ(Row.size(),
              DefaultTargetColumnCount + QualityColumnCaptions().size());
    // No check has run in this test, and the first quality column then holds a dash, not an empty
    // cell.
    EXPECT_EQ(Row.value(DefaultTargetColumnCount), QString::fromUtf8("–"));
    EXPECT_FALSE(Row.value(tcState).isEmpty());
    // The table may pad the state with leading blanks; the file must not contain them.
    EXPECT_EQ(Row.value(tcState), Row.value(tcState).trimmed());
  }
  EXPECT_EQ(W->StatusLine().LastMessage(), "Exportiert nach " + Target);
}

TEST(ExportTables, LogFileHoldsOnlyTheRowsOfTheChosenTarget) {
  TTestWindow W({"-demo"});
  const TTarget* Camera = nullptr;
  for (const auto& T : W.Session().Targets().Items())
    if (T->Name == "Kamera Hof") Camera = T;
  // Stops here if the demo has no such target, since the selection below needs a valid one.
  ASSERT_NE(Camera, nullptr);
  SelectTarget(*W, Camera);
  // Limits the log to the selected target, so the selection has to come first.
  Trigger(*W, "actTargetLog");
  QTemporaryDir Files;
  const QString Target = Files.filePath("protokoll.csv");
  W.Prompts->FileAnswers = {Target};
  Trigger(*W, "actExportLog");

  EXPECT_EQ(W.Prompts->SuggestedNames,
            QStringList{"ausfallprotokoll_" + Today() + ".csv"});
  const QStringList Lines = FileLines(Target);
  ASSERT_GE(Lines.size(), 2);
  QStringList Captions;
  for (int C = 0; C < EventColumnCount; ++C)
    Captions.append(EventColumnHeader(TEventColumn(C)));
  EXPECT_EQ(Cells(Lines[0]), Captions);
  // The caption line is taken off, and what remains must match the rows the filtered table shows.
  EXPECT_EQ(Lines.size() - 1, W.Ui().sgEvents->model()->rowCount());
  for (int R = 1; R < Lines.size(); ++R)
    EXPECT_TRUE(Lines[R].contains("\"Kamera Hof\"")) << qPrintable(Lines[R]);
}

TEST(ExportTargetList, RefusedWithoutTargetsElseSuggestsItsName) {
  TSessionWindow W;
  Trigger(*W, "actExportTargets");
  EXPECT_EQ(W.Prompts->Messages, QStringList{"Keine Ziele vorhanden."});
  EXPECT_TRUE(W.Prompts->SuggestedNames.isEmpty()) << "no file dialog";

  W.Session().AddTargets({"127.0.0.2"}, "", ckIcmp, 0, "");
  Trigger(*W, "actExportTargets");  // cancelled
  const QString Target = W.S.Folder() + "/ziele.csv";
  W.Prompts->FileAnswers = {Target};
  Trigger(*W, "actExportTargets");
  // Two names for three commands: the refused one opened no dialog, the cancelled and the
  // successful one each did.
  EXPECT_EQ(W.Prompts->SuggestedNames,
            (QStringList{"zentrovia-ziele.csv", "zentrovia-ziele.csv"}));
  // Address and name are quoted, even an empty name, while the kind of check is written bare.
  EXPECT_EQ(FileLines(Target),
            (QStringList{QString::fromUtf8("Adresse;Bezeichnung;Prüfung"),
                         "\"127.0.0.2\";\"\";ICMP"}));
  EXPECT_EQ(W->StatusLine().LastMessage(), "1 Ziele exportiert nach " + Target);
  EXPECT_EQ(W.Prompts->Messages.size(), 1);
}

TEST(ImportTargets, TheChosenFileFillsTheTableAndSelectsTheLastTarget) {
  TSessionWindow W;
  Trigger(*W, "actImportTargets");  // cancelled dialog
  EXPECT_TRUE(W.Session().Targets().IsEmpty());
  EXPECT_TRUE(W.Prompts->Messages.isEmpty());

  const QString FileName = W.S.Folder() + "/liste.csv";
  // The file has no byte-order mark, bare line feeds and rows with two or three fields, unlike the
  // exported form; the import has to take all of that. Its third row has an address that cannot be
  // read.
  ASSERT_TRUE(
      WriteFileBytes(FileName, QString::fromUtf8("127.0.0.1;Erster\n"
                                                 "127.0.0.2;Zweiter;TCP 22\n"
                                                 "nicht gültig!;x\n")
                                   .toUtf8()));
  W.Prompts->FileAnswers = {FileName};
  Trigger(*W, "actImportTargets");
  ASSERT_EQ(W.Session().Targets().Count(), 2);
  EXPECT_EQ(W.Ui().sgTargets->model()->rowCount(), 2);
  // Compares addresses of objects: the panel must point at the session's own target, the second
  // and last one imported.
  EXPECT_EQ(W->TargetsPanel().Selected(), &W.Session().Targets().At(1));
  // The bad row is counted and reported, but does not keep the two good ones out.
  EXPECT_EQ(W.Prompts->Messages,
            QStringList{QString::fromUtf8(
                "1 Zeilen konnten nicht gelesen werden (ungültige Adresse).")});
  EXPECT_EQ(W->StatusLine().LastMessage(),
            QString::fromUtf8("2 Ziele hinzugefügt – Überwachung ist "
                              "gestoppt, mit F5 starten."));

  W.Prompts->FileAnswers = {W.S.Folder() + "/fehlt.csv"};
  Trigger(*W, "actImportTargets");
  ASSERT_EQ(W.Prompts->Messages.size(), 2);
  EXPECT_TRUE(W.Prompts->Messages[1].startsWith(
      "Datei kann nicht gelesen werden: " + W.S.Folder() + "/fehlt.csv"));
}

TEST(OpenLogFolder, IsCreatedAndOpened) {
  TSessionWindow W;
  TMonSettings Settings = W.Session().Settings();
  // The detour through b must vanish: a/b/../c becomes a/c, both for the folder created and for
  // the path handed to the prompts.
  Settings.LogDir = W.S.Folder() + "/a/b/../c";
  W.Session().SetSettings(Settings);
  Trigger(*W, "actOpenLogFolder");
  EXPECT_TRUE(QFileInfo(W.S.Folder() + "/a/c").isDir());
  EXPECT_EQ(W.Prompts->Opened, QStringList{W.S.Folder() + "/a/c"});
}

TEST(OpenLogFolder, TheDemoOpensNothing) {
  TTestWindow W({"-demo"});
  Trigger(*W, "actOpenLogFolder");
  EXPECT_TRUE(W.Prompts->Opened.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(W.Config.AppDir()));
}

}  // namespace
