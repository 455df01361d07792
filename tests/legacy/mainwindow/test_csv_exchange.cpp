// CSV exchange: the import grammar as plain functions, and the export and
// import commands of the window with scripted file dialogs.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "GridModel.h"
#include "QtPrinters.h"
#include "TempConfig.h"
#include "uMain.h"

namespace {

// The encoder writes no byte order mark by default, so the two mark bytes are put in front by
// hand: FE FF for big endian, FF FE for little endian.
QByteArray Utf16(const QString& Text, bool BigEndian) {
  QStringEncoder Encoder(BigEndian ? QStringConverter::Utf16BE
                                   : QStringConverter::Utf16LE);
  return QByteArray(BigEndian ? "\xFE\xFF" : "\xFF\xFE") + Encoder.encode(Text);
}

}  // namespace

// --- Decoding ----------------------------------------------------------------

TEST(ImportDecoding, ByteOrderMarkOrContentChoosesTheEncoding) {
  // Umlauts tell the encodings apart: "ä" is C3 A4 in UTF-8 but the single byte E4 in
  // Windows-1252. Pure ASCII would read the same in both.
  const QString Umlauts = QStringLiteral("Bäckerei Müßig;1.2.3.4");
  struct Case {
    const char* What;
    QByteArray Bytes;
    QString Expected;
  };
  // The Windows-1252 literals are cut after an escape because a hex escape takes in every hex
  // digit that follows: "\xE4ckerei" would swallow the "c". The bytes 80, 84 and 93 are control
  // characters in Latin-1, so a Latin-1 decoder would fail the euro sign case.
  const Case Cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBF" + Umlauts.toUtf8(), Umlauts},
      {"UTF-8 without mark", Umlauts.toUtf8(), Umlauts},
      {"UTF-16 LE", Utf16(Umlauts, false), Umlauts},
      {"UTF-16 BE", Utf16(Umlauts, true), Umlauts},
      {"Windows-1252 umlauts",
       "B\xE4"
       "ckerei M\xFC\xDF"
       "ig;1.2.3.4",
       Umlauts},
      {"Windows-1252 euro sign and low quote", "\x80 \x84x\x93",
       QStringLiteral("€ „x“")},
      {"plain ASCII", "a;b", QStringLiteral("a;b")},
      {"empty", "", QString()},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(DecodeImportText(C.Bytes), C.Expected) << C.What;
}

// --- Lines and fields
// ----------------------------------------------------------

TEST(ImportLines, EndAtCrLfLfOrCr) {
  struct Case {
    QString Text;
    QStringList Lines;
  };
  // A line end closes a line and does not open another one: "a\r\n\r\nb\r\n" gives "a", an empty
  // line and "b", with nothing after it. CR LF counts once, whereas two CRs end two empty lines.
  const Case Cases[] = {
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"\r\r", {"", ""}},
      {"one line", {"one line"}},
      {"", {}},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(SplitTextLines(C.Text), C.Lines) << qPrintable(C.Text);
}

TEST(ImportFields, SemicolonThenTabThenWholeLine) {
  struct Case {
    QString Line;
    QStringList Fields;
  };
  // The semicolon wins as soon as the line has one, so in "a;b\tc" the tab stays inside the second
  // field. A separator within quotes does not split, and a doubled quote stands for one.
  const Case Cases[] = {
      {"10.0.0.1;\"Halle; Tor 2\";TCP 22",
       {"10.0.0.1", "Halle; Tor 2", "TCP 22"}},
      {"\"a\"\"b\";x", {"a\"b", "x"}},
      {"host\tName mit Blanks\t443", {"host", "Name mit Blanks", "443"}},
      {"a;b\tc", {"a", "b\tc"}},
      {"nas.local", {"nas.local"}},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(SplitImportFields(C.Line), C.Fields) << qPrintable(C.Line);
}

TEST(ImportCheckField, DigitsGiveATcpPortFromOneTo65535) {
  struct Case {
    QString Field;
    uint16_t Port;
  };
  // Digits are gathered across the whole field, letters between them ignored, so "T2C2" gives 22.
  // A number outside 1 to 65535 gives 0, which the import treats as ICMP. The twenty nines exceed
  // even 64 bits and must not wrap round to some valid port.
  const Case Cases[] = {
      {"TCP 443", 443},  {"443", 443},
      {"Port 443", 443}, {"ICMP", 0},
      {"Ping", 0},       {"", 0},
      {"TCP 70000", 0},  {"0", 0},
      {"TCP 0", 0},      {"65535", 65535},
      {"65536", 0},      {"000443", 443},
      {"T2C2", 22},      {"99999999999999999999", 0},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(PortFromCheckField(C.Field), C.Port) << qPrintable(C.Field);
}

TEST(ImportLine, SkipsBlankCommentAndHeaderLinesAnywhere) {
  // One entry serves all the lines here because only the return value counts; what a rejected line
  // leaves in it is not checked.
  TImportLine Entry;
  // A header is recognised by its first field alone, after quotes and outer blanks are removed and
  // without regard to case. Blanks may also stand before the "#" of a comment.
  for (const QString Line : {"", "   \t ", "# Liste der Drucker",
                             "   #10.0.0.1", "Adresse;Bezeichnung;Prüfung",
                             "ADRESSE", " adresse \tName", "\"Adresse\";x"})
    EXPECT_FALSE(ParseImportLine(Line, Entry)) << qPrintable(Line);
}

TEST(ImportLine, ReadsAddressTrimmedNameAndCheck) {
  struct Case {
    QString Line;
    QString Address;
    QString Name;
    TCheckKind Kind;
    uint16_t Port;
  };
  // The range stays unexpanded text at this stage. A port out of range does not reject the line
  // but turns it into an ICMP check with port 0, and a fourth field is ignored.
  const Case Cases[] = {
      {"10.0.0.1-3;Name;TCP 22", "10.0.0.1-3", "Name", ckTcp, 22},
      {"router.local", "router.local", "", ckIcmp, 0},
      {"nas\t  Archiv  ", "nas", "Archiv", ckIcmp, 0},
      {"1.2.3.4;x;TCP 70000", "1.2.3.4", "x", ckIcmp, 0},
      {"1.2.3.4;;Port 8080;egal", "1.2.3.4", "", ckTcp, 8080},
  };
  for (const Case& C : Cases) {
    // A fresh entry for each case, so that a name or port left over from the line before cannot
    // satisfy the checks.
    TImportLine Entry;
    ASSERT_TRUE(ParseImportLine(C.Line, Entry)) << qPrintable(C.Line);
    EXPECT_EQ(Entry.Address, C.Address) << qPrintable(C.Line);
    EXPECT_EQ(Entry.Name, C.Name) << qPrintable(C.Line);
    EXPECT_EQ(Entry.Kind, C.Kind) << qPrintable(C.Line);
    EXPECT_EQ(Entry.Port, C.Port) << qPrintable(C.Line);
  }
}

// --- Export format
// -------------------------------------------------------------

TEST(ExportFormat, SortMarksAreRemovedFromHeaders) {
  // The blank before the mark is removed with it. A text consisting of nothing but the mark stays
  // as it is.
  EXPECT_EQ(HeaderWithoutSortMark(QStringLiteral("Adresse ▲")), "Adresse");
  EXPECT_EQ(HeaderWithoutSortMark(QStringLiteral("Verlust ▼")), "Verlust");
  EXPECT_EQ(HeaderWithoutSortMark(QStringLiteral("Status")), "Status");
  EXPECT_EQ(HeaderWithoutSortMark(QStringLiteral("▲")), "▲");
}

TEST(ExportFormat, Utf8WithByteOrderMarkAndCrLfAfterEveryLine) {
  // Lines are expected to arrive fully quoted: the quotes of the first pass through unchanged and
  // the bare x gets none. The last line is ended by CR LF too.
  EXPECT_EQ(CsvFileBytes({QStringLiteral("\"ä\";\"b\""), QStringLiteral("x")}),
            QByteArray("\xEF\xBB\xBF\"\xC3\xA4\";\"b\"\r\nx\r\n"));
}

// --- Export commands
// -----------------------------------------------------------

namespace {

// Members are destroyed in reverse order, so the window goes first, while its configuration folder
// and the folder for exported files still exist.
struct TCsvWindow {
  TTempConfig Config;
  QTemporaryDir Files;
  // Not owned: the object belongs to the window, and the pointer is dangling once the window has
  // been destroyed or replaced.
  TScriptedPrompts* Prompts = nullptr;
  std::unique_ptr<TfrmMain> W;

  TCsvWindow() {
    auto P = std::make_unique<TScriptedPrompts>();
    // The address has to be taken before the move on the next line, which leaves P empty.
    Prompts = P.get();
    W = std::make_unique<TfrmMain>(QStringList(), std::move(P));
  }
  // Builds the path without creating anything, so it also serves for files that are meant to be
  // missing.
  QString File(const QString& Name) const { return Files.filePath(Name); }
};

QByteArray ReadAll(const QString& FileName) {
  QFile File(FileName);
  // ASSERT_TRUE cannot be used in a function that returns a value. After a failed open the result
  // is empty, and the caller's comparison fails as well.
  EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << qPrintable(FileName);
  return File.readAll();
}

// A table model of fixed texts, standing in for either grid.
void FillModel(TGridModel& Model, const QStringList& Headers,
               const QList<QStringList>& Rows) {
  Model.SetHeaders(Headers);
  // Rows is captured by copy because the callers pass temporary lists that are gone before the
  // model is read. Roles other than the display text get an invalid QVariant.
  Model.SetCellFunc([Rows](int R, int C, int Role) -> QVariant {
    if (Role != Qt::DisplayRole) return {};
    return Rows[R][C];
  });
  // The row count comes last, when headers and cell function are already in place, so that a cell
  // read from here on finds the new texts.
  Model.Refill(Rows.size());
}

}  // namespace

TEST(ExportGrid, WritesTheScreenTextsQuotedWithoutSortMarks) {
  TCsvWindow Csv;
  TGridModel Model;
  // The table holds what the export has to treat: blanks used as padding on screen, a sort mark,
  // quotes inside a header and a semicolon inside a cell.
  FillModel(Model,
            {QStringLiteral("Status"), QStringLiteral("Adresse ▲"),
             QStringLiteral("Ø \"Antwort\"")},
            {{QStringLiteral("      OK"), QStringLiteral("127.0.0.1"),
              QStringLiteral(" 1,5 ms ")},
             {QStringLiteral("      AUSFALL"), QStringLiteral("a;b"),
              QStringLiteral("–")}});
  const QString Target = Csv.File(QStringLiteral("statistik.csv"));
  // The answer differs from the suggested name on purpose: the file must end up under the path
  // chosen in the dialog, not under the suggestion.
  Csv.Prompts->FileAnswers = {Target};
  Csv.W->ExportGrid(&Model, QStringLiteral("vorschlag.csv"));

  EXPECT_EQ(Csv.Prompts->SuggestedNames, QStringList{"vorschlag.csv"});
  EXPECT_TRUE(Csv.Prompts->Messages.isEmpty());
  EXPECT_EQ(
      ReadAll(Target),
      "\xEF\xBB\xBF" +
          QStringLiteral("\"Status\";\"Adresse\";\"Ø \"\"Antwort\"\"\"\r\n"
                         "\"OK\";\"127.0.0.1\";\"1,5 ms\"\r\n"
                         "\"AUSFALL\";\"a;b\";\"–\"\r\n")
              .toUtf8());
}

TEST(ExportGrid, RefusesAnEmptyTableAndKeepsQuietOnCancel) {
  TCsvWindow Csv;
  TGridModel Model;
  FillModel(Model, {QStringLiteral("Zeit")}, {});
  // The check for rows comes before the file dialog; the list of suggested names staying empty
  // shows that no dialog was asked for.
  Csv.W->ExportGrid(&Model, QStringLiteral("x.csv"));
  EXPECT_EQ(Csv.Prompts->Messages,
            QStringList{"Keine Daten zum Exportieren vorhanden."});
  EXPECT_TRUE(Csv.Prompts->SuggestedNames.isEmpty());

  FillModel(Model, {QStringLiteral("Zeit")}, {{QStringLiteral("1")}});
  Csv.W->ExportGrid(&Model, QStringLiteral("x.csv"));  // no answer: cancel
  // This is still the message of the first attempt; the cancelled dialog adds none.
  EXPECT_EQ(Csv.Prompts->Messages.size(), 1);
  EXPECT_TRUE(QDir(Csv.Files.path()).isEmpty());
}

TEST(ExportGrid, AFailedWriteIsReportedWithItsReason) {
  TCsvWindow Csv;
  TGridModel Model;
  FillModel(Model, {QStringLiteral("Zeit")}, {{QStringLiteral("1")}});
  // The folder "fehlt" does not exist, so the file cannot be created. The export must report that
  // and not create the folder.
  const QString Missing = Csv.File(QStringLiteral("fehlt/x.csv"));
  Csv.Prompts->FileAnswers = {Missing};
  Csv.W->ExportGrid(&Model, QStringLiteral("x.csv"));
  // Ends the test when there is no message, since Messages[0] below would then read past the list.
  ASSERT_EQ(Csv.Prompts->Messages.size(), 1);
  EXPECT_TRUE(Csv.Prompts->Messages[0].startsWith(
      QStringLiteral("Datei konnte nicht geschrieben werden: ") + Missing));
  EXPECT_TRUE(Csv.Prompts->Messages[0].endsWith(
      QStringLiteral("(Ordner nicht vorhanden)")));
  EXPECT_FALSE(QFileInfo::exists(Missing));
}

TEST(ExportTargetList, OneLinePerTargetInTheOrderOfAdding) {
  TCsvWindow Csv;
  TfrmMain& W = *Csv.W;
  // With no targets the command stops at its message, before any file dialog.
  W.ExportTargetList();
  EXPECT_EQ(Csv.Prompts->Messages, QStringList{"Keine Ziele vorhanden."});
  EXPECT_TRUE(Csv.Prompts->SuggestedNames.isEmpty());

  struct Entry {
    const char* Address;
    const char* Name;
    uint16_t Port;
  };
  // These targets go straight into the lists of the window and not through AddTarget, so the
  // export sees exactly the texts and ports given here.
  for (const Entry& E : {Entry{"127.0.0.2", "Tor \"Süd\"; Halle", 0},
                         Entry{"localhost", "", 22}}) {
    auto T = std::make_unique<TTarget>();
    T->Id = ++W.FNextId;
    T->Address = QString::fromUtf8(E.Address);
    T->Name = QString::fromUtf8(E.Name);
    T->Kind = E.Port ? ckTcp : ckIcmp;
    T->Port = E.Port;
    // FById holds plain pointers and FTargets owns the objects. The pointer must be stored before
    // T is moved away, and it stays valid when the vector grows because the object itself does not
    // move.
    W.FById.insert(T->Id, T.get());
    W.FTargets.push_back(std::move(T));
  }
  W.FTargets.back()->Active = false;  // paused targets are part of the list
  const QString Target = Csv.File(QStringLiteral("ziele.csv"));
  Csv.Prompts->FileAnswers = {Target};
  W.ExportTargetList();
  EXPECT_EQ(Csv.Prompts->SuggestedNames.value(0), "zentrovia-ziele.csv");
  // Address and name are quoted even when empty, while the header and the check column are not.
  // The literals are again cut where an "f" or "d" would be read as part of the hex escape.
  EXPECT_EQ(ReadAll(Target), QByteArray("\xEF\xBB\xBF"
                                        "Adresse;Bezeichnung;Pr\xC3\xBC"
                                        "fung\r\n"
                                        "\"127.0.0.2\";\"Tor \"\"S\xC3\xBC"
                                        "d\"\"; Halle\";ICMP\r\n"
                                        "\"localhost\";\"\";TCP 22\r\n"));
}

// --- Exports of the two tables
// -------------------------------------------------

namespace {

QStringList FileLines(const QString& FileName) {
  QByteArray Bytes = ReadAll(FileName);
  EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(Bytes.endsWith("\r\n"));
  // The three bytes of the mark are cut off first. As the last line is ended too, the split yields
  // an empty text at the end, which removeLast drops: "a\r\nb\r\n" becomes "a", "b", "" and then
  // two lines.
  QStringList Lines =
      QString::fromUtf8(Bytes.mid(3)).split(QStringLiteral("\r\n"));
  Lines.removeLast();
  return Lines;
}

// Goes through the two steps of adding, AddTarget and then the follow-up work. A failed ASSERT_EQ
// leaves this helper but not the test that called it.
void AddOne(TfrmMain& W, const QString& Address, const QString& Name,
            TCheckKind Kind = ckIcmp, uint16_t Port = 0) {
  int Skipped = 0;
  TTarget* Last = nullptr;
  ASSERT_EQ(W.AddTarget({Address}, Name, Kind, Port, Skipped, Last), 1);
  W.AfterTargetsAdded(1, Skipped, Last, Address);
}

}  // namespace

TEST(ExportTables, StatisticsFileHasPlainHeadersEvenWhenSorted) {
  TCsvWindow Csv;
  TfrmMain& W = *Csv.W;
  AddOne(W, QStringLiteral("127.0.0.1"), QStringLiteral("Router"));
  AddOne(W, QStringLiteral("localhost"), QString(), ckTcp, 22);
  W.TargetsHeaderClick(1);
  // The second click on the same column reverses the order, so the header carries a sort mark that
  // the file must not contain.
  W.TargetsHeaderClick(1);  // descending
  W.RedrawTargets();
  const QString Target = Csv.File(QStringLiteral("statistik.csv"));
  Csv.Prompts->FileAnswers = {Target};
  W.btnExportTargetsClick();

  EXPECT_EQ(Csv.Prompts->SuggestedNames.value(0),
            QStringLiteral("zentrovia-statistik_") +
                QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                QStringLiteral(".csv"));
  const QStringList Lines = FileLines(Target);
  // One header and two targets; the indexing below relies on these three lines.
  ASSERT_EQ(Lines.size(), 3);
  const QStringList Header = SplitCsvLine(Lines[0], QLatin1Char(';'));
  EXPECT_EQ(Header.size(), 15);
  EXPECT_EQ(Header.value(0), QStringLiteral("Status"));
  EXPECT_EQ(Header.value(14), QStringLiteral("Letzte Meldung"));
  EXPECT_FALSE(Lines[0].contains(QStringLiteral("▲")) ||
               Lines[0].contains(QStringLiteral("▼")));
  for (int R = 1; R <= 2; ++R) {
    const QStringList Cells = SplitCsvLine(Lines[R], QLatin1Char(';'));
    EXPECT_EQ(Cells.size(), 15);
    // On screen the status text may be padded with blanks; in the file it has to be trimmed
    // without becoming empty.
    EXPECT_EQ(Cells.value(0), Cells.value(0).trimmed());
    EXPECT_FALSE(Cells.value(0).isEmpty());
  }
  EXPECT_EQ(W.FStatusMsg, QStringLiteral("Exportiert nach ") + Target);
}

TEST(ExportTables, LogFileHoldsOnlyTheRowsOfTheChosenTarget) {
  TCsvWindow Csv;
  // The first window is destroyed before the demo window is built, so the two never share the
  // configuration folder at the same time. Csv.Prompts points to a deleted object from here on.
  Csv.W.reset();
  Csv.W = std::make_unique<TfrmMain>(QStringList{QStringLiteral("-demo")},
                                     std::make_unique<TScriptedPrompts>());
  TfrmMain& W = *Csv.W;
  // The new window owns prompts of its own, so they are fetched from it; the cast leads back to
  // the scripted type with its answers.
  auto* Prompts = static_cast<TScriptedPrompts*>(W.FPrompts.get());
  TTarget* Camera = nullptr;
  for (const auto& T : W.FTargets)
    if (T->Name == QStringLiteral("Kamera Hof")) Camera = T.get();
  ASSERT_NE(Camera, nullptr);
  // Limits the log to the camera, and the export has to follow this choice.
  W.ShowTargetLog(Camera);
  const QString Target = Csv.File(QStringLiteral("protokoll.csv"));
  Prompts->FileAnswers = {Target};
  W.btnExportLogClick();

  EXPECT_EQ(Prompts->SuggestedNames.value(0),
            QStringLiteral("ausfallprotokoll_") +
                QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                QStringLiteral(".csv"));
  const QStringList Lines = FileLines(Target);
  // At least one row has to follow the header, otherwise the loop below would pass without
  // checking anything.
  ASSERT_GE(Lines.size(), 2);
  EXPECT_EQ(SplitCsvLine(Lines[0], QLatin1Char(';')).size(), 6);
  for (int R = 1; R < Lines.size(); ++R)
    EXPECT_TRUE(Lines[R].contains(QStringLiteral("\"Kamera Hof\"")))
        << qPrintable(Lines[R]);
}

// --- Import
// --------------------------------------------------------------------

namespace {

// A copy of what a target list file can carry. Id, state and pause are left out because the file
// has no column for them.
struct TTargetText {
  QString Address;
  QString Name;
  TCheckKind Kind;
  uint16_t Port;
  // Needed to compare whole lists; two entries are equal when all four members are.
  bool operator==(const TTargetText&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// TTargetText.
void PrintTo(const TTargetText& T, std::ostream* Out) {
  *Out << T.Address.toStdString() << " / " << T.Name.toStdString() << " / "
       << int(T.Kind) << " / " << T.Port;
}

QList<TTargetText> TargetsOf(const TfrmMain& W) {
  QList<TTargetText> List;
  for (const auto& T : W.FTargets)
    List.append({T->Address, T->Name, T->Kind, T->Port});
  return List;
}

// No text mode, so line ends reach the disk exactly as given. The file is flushed and closed when
// File goes out of scope, before the import reads it.
void WriteFile(const QString& FileName, const QByteArray& Bytes) {
  QFile File(FileName);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(Bytes);
}

}  // namespace

TEST(ImportTargets, ExportedListComesBackInTheSameOrder) {
  const QList<TTargetText> Expected = {
      {"127.0.0.1", "Router; \"Halle\"", ckIcmp, 0},
      {"localhost", "", ckTcp, 22},
      {"127.0.0.2", "Küche – Süd", ckTcp, 8080},
      {"127.0.0.3", "Reserve", ckIcmp, 0},
  };
  // The folder stands outside the block below because the file has to outlive the window that
  // writes it.
  QTemporaryDir Folder;
  const QString FileName = Folder.filePath(QStringLiteral("ziele.csv"));
  {
    TCsvWindow Source;
    for (const TTargetText& T : Expected)
      AddOne(*Source.W, T.Address, T.Name, T.Kind, T.Port);
    // The pause is not part of the file, so this target has to come back active.
    Source.W->TogglePause(Source.W->FTargets.back().get());
    Source.Prompts->FileAnswers = {FileName};
    Source.W->ExportTargetList();
    EXPECT_EQ(Source.W->FStatusMsg,
              QStringLiteral("4 Ziele exportiert nach ") + FileName);
  }

  TCsvWindow Csv;
  TfrmMain& W = *Csv.W;
  ASSERT_TRUE(W.FTargets.empty());
  Csv.Prompts->FileAnswers = {FileName};
  W.ImportTargets();
  EXPECT_EQ(TargetsOf(W), Expected);
  for (const auto& T : W.FTargets) EXPECT_TRUE(T->Active);
  EXPECT_TRUE(Csv.Prompts->Messages.isEmpty());
  EXPECT_EQ(
      W.FStatusMsg,
      QStringLiteral(
          "4 Ziele hinzugefügt – Überwachung ist gestoppt, mit F5 starten."));
  ASSERT_FALSE(W.FEvents.isEmpty());
  // The import is recorded as a group: the count takes the place of the target name, and the file
  // name appears without its folder.
  EXPECT_EQ(W.FEvents.last().Kind, ekAdded);
  EXPECT_EQ(W.FEvents.last().Target, QStringLiteral("4 Ziele"));
  EXPECT_EQ(W.FEvents.last().Address, QStringLiteral("Import aus ziele.csv"));

  // A second import finds every target present already.
  Csv.Prompts->FileAnswers = {FileName};
  // Each line now meets a target with the same address, kind and port, so all four count as
  // skipped and none is added.
  W.ImportTargets();
  EXPECT_EQ(W.FTargets.size(), 4u);
  EXPECT_TRUE(W.FStatusMsg.startsWith(
      QStringLiteral("0 Ziele hinzugefügt, 4 übersprungen")));
}

TEST(ImportTargets, SkipsCommentsAndHeadersCountsBadLines) {
  TCsvWindow Csv;
  TfrmMain& W = *Csv.W;
  const QString FileName = Csv.File(QStringLiteral("liste.txt"));
  WriteFile(FileName, QStringLiteral("Adresse;Bezeichnung;Prüfung\n"
                                     "# Lager und Büro\n"
                                     "\n"
                                     "127.0.0.1-3;Regal;TCP 22\n"
                                     "localhost\tLokaler Rechner\n"
                                     "127.0.0.9;Alt;TCP 70000\n"
                                     "nicht gültig!;x\n"
                                     ";nur ein Name\n"
                                     "  adresse ; zweiter Kopf\n"
                                     "127.0.0.1;Doppelt;Port 22\n")
                          .toUtf8());
  Csv.Prompts->FileAnswers = {FileName};
  W.ImportTargets();

  // The name "Regal" is dropped because its line stands for several addresses; a name is kept
  // where a line gives a single target.
  const QList<TTargetText> Expected = {
      {"127.0.0.1", "", ckTcp, 22},
      {"127.0.0.2", "", ckTcp, 22},
      {"127.0.0.3", "", ckTcp, 22},
      {"localhost", "Lokaler Rechner", ckIcmp, 0},
      {"127.0.0.9", "Alt", ckIcmp, 0},
  };
  EXPECT_EQ(TargetsOf(W), Expected);
  EXPECT_EQ(Csv.Prompts->Messages,
            QStringList{
                "2 Zeilen konnten nicht gelesen werden (ungültige Adresse)."});
  EXPECT_EQ(W.FStatusMsg,
            QStringLiteral("5 Ziele hinzugefügt, 1 übersprungen (bereits "
                           "vorhanden oder mehr als 2000 Ziele) – Überwachung "
                           "ist gestoppt, mit F5 starten."));
}

TEST(ImportTargets, ReadsUtf16AndWindows1252Files) {
  // The en dash exists in Windows-1252 as byte 96, so the same line can be written in each of the
  // encodings.
  const QString Line = QStringLiteral("127.0.0.5;Büro Süd – Tür;ICMP");
  const QString Text = QStringLiteral("Adresse;Bezeichnung;Prüfung\r\n") + Line;
  struct Case {
    const char* What;
    QByteArray Bytes;
  };
  // Some files end with a line break and others do not; the last line has to be read in both
  // cases.
  const Case Cases[] = {
      {"UTF-16 LE", Utf16(Text + QStringLiteral("\r\n"), false)},
      {"UTF-16 BE", Utf16(Text, true)},
      {"UTF-8 with mark, CR only",
       "\xEF\xBB\xBF" + Text.toUtf8().replace("\r\n", "\r")},
      {"Windows-1252",
       "Adresse;Bezeichnung;Pr\xFC"
       "fung\r\n127.0.0.5;B\xFC"
       "ro S\xFC"
       "d \x96 T\xFCr;ICMP\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TCsvWindow Csv;
    const QString FileName = Csv.File(QStringLiteral("ziele.csv"));
    WriteFile(FileName, C.Bytes);
    Csv.Prompts->FileAnswers = {FileName};
    Csv.W->ImportTargets();
    // The parentheses around the list keep the preprocessor from splitting the macro argument at
    // the commas inside the braces.
    EXPECT_EQ(TargetsOf(*Csv.W),
              (QList<TTargetText>{{"127.0.0.5", "Büro Süd – Tür", ckIcmp, 0}}));
    EXPECT_TRUE(Csv.Prompts->Messages.isEmpty());
  }
}

TEST(ImportTargets, AnUnreadableFileChangesNothing) {
  TCsvWindow Csv;
  TfrmMain& W = *Csv.W;
  W.ImportTargets();  // cancelled dialog
  EXPECT_TRUE(Csv.Prompts->Messages.isEmpty());

  // A missing file and a folder given as a file: both fail to open, the second although its path
  // exists.
  for (const QString& FileName :
       {Csv.File(QStringLiteral("fehlt.csv")), Csv.Files.path()}) {
    // Cleared on each pass so that the count of one refers to this file alone.
    Csv.Prompts->Messages.clear();
    Csv.Prompts->FileAnswers = {FileName};
    W.ImportTargets();
    ASSERT_EQ(Csv.Prompts->Messages.size(), 1) << qPrintable(FileName);
    EXPECT_TRUE(Csv.Prompts->Messages[0].startsWith(
        QStringLiteral("Datei kann nicht gelesen werden: ") + FileName));
  }
  // A failed import must leave no trace in the event log either.
  EXPECT_TRUE(W.FTargets.empty());
  EXPECT_TRUE(W.FEvents.isEmpty());
}
