// CSV exchange: the import grammar (encodings, lines, fields, the check
// field), the bytes of export files, and the session's export and import of
// tables and target lists.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "QtPrinters.h"
#include "TestSession.h"

#include "CsvExchange.h"

namespace {

// Puts the byte-order mark in front by hand, because a QStringEncoder writes none unless asked to.
// Neither mark holds a zero byte, so building the QByteArray from a plain C string does not cut it
// short.
QByteArray Utf16(const QString& Text, bool BigEndian) {
  QStringEncoder Encoder(BigEndian ? QStringConverter::Utf16BE
                                   : QStringConverter::Utf16LE);
  return QByteArray(BigEndian ? "\xFE\xFF" : "\xFF\xFE") + Encoder.encode(Text);
}

// --- Decoding ----------------------------------------------------------------

TEST(ImportDecoding, ByteOrderMarkOrContentChoosesTheEncoding) {
  // Shared result of the first five cases: the same text in five byte forms has to decode to one
  // string.
  const QString Umlauts = QStringLiteral("Bäckerei Müßig;1.2.3.4");
  struct Case {
    const char* What;
    QByteArray Bytes;
    QString Expected;
  };
  // Some literals are split because a hex escape takes in all hex digits that follow: "\xE4c"
  // would be read as one escape, so the "c" starts a new literal. The surrogate case holds zero
  // bytes and therefore needs its length: 2 bytes of mark and six code units of 2 bytes make 14.
  // Its D83D before "b" and the DE00 after it stand alone and become U+FFFD each; the final D83D
  // DE00 is a pair and survives.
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
      // Half a surrogate pair cannot be stored in UTF-8 again; a whole
      // pair (U+1F600) stays.
      {"UTF-16 LE with lone surrogates",
       QByteArray("\xFF\xFE"
                  "a\0\x3D\xD8"
                  "b\0\0\xDE\x3D\xD8\0\xDE",
                  14),
       QStringView(u"a\uFFFDb\uFFFD\U0001F600").toString()},
      {"plain ASCII", "a;b", QStringLiteral("a;b")},
      {"empty", "", QString()},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(DecodeImportText(C.Bytes), C.Expected) << C.What;
}

// Windows-1252 is Latin-1 but for 0x80–0x9F; its five unassigned codes there
// keep their Latin-1 meaning, as Windows itself maps them. Every byte of a
// file that is no UTF-8 must come out as that table says.
TEST(ImportDecoding, Windows1252GivesTheTablesCharacterForEveryByte) {
  const char16_t High[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  QByteArray Bytes;
  QString Expected;
  // Bytes and Expected grow in step, so the position in either is the byte value itself, which the
  // comparison below relies on.
  for (int B = 0; B < 256; ++B) {
    Bytes.append(char(B));
    // Byte 0x80 takes High[0], 0x9F takes High[31]; outside that range the character has the same
    // number as the byte.
    Expected.append(B >= 0x80 && B < 0xA0 ? QChar(High[B - 0x80])
                                          : QChar(char16_t(B)));
  }
  QStringDecoder Utf8(QStringDecoder::Utf8);
  // The decoder works when its result is turned into a QString, so this assignment has to come
  // before hasError() is asked. The text itself is not needed.
  const QString AsUtf8 = Utf8.decode(Bytes);
  ASSERT_TRUE(Utf8.hasError()) << "no UTF-8: the bytes are Windows-1252";
  const QString Text = DecodeImportText(Bytes);
  // Stops the test on a wrong length, since the loop below indexes Text up to 255.
  ASSERT_EQ(Text.size(), 256);
  for (int B = 0; B < 256; ++B)
    EXPECT_EQ(Text[B].unicode(), Expected[B].unicode())
        << "byte 0x" << std::hex << B;
  // Each byte of the range alone too, so that no neighbour hides a fault.
  for (int B = 0x80; B < 0xA0; ++B)
    EXPECT_EQ(DecodeImportText(QByteArray(1, char(B))),
              QString(QChar(High[B - 0x80])))
        << "byte 0x" << std::hex << B;
}

// --- Lines and fields --------------------------------------------------------

TEST(ImportLines, EndAtCrLfLfOrCr) {
  struct Case {
    QString Text;
    QStringList Lines;
  };
  // CR LF counts as one end, so the first text has four lines and no empty one. An end at the very
  // end of the text opens no further line: "\r\r" gives two empty lines, not three, and an empty
  // text gives none.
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
  // One semicolon outside quotes settles the separator for the whole line: in "a;b\tc" the tab
  // stays part of the second field. Quotes keep a semicolon inside a field, are removed
  // themselves, and a doubled quote within them stands for one.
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
  // The digits of the field are read together as one number, whatever stands between them, so
  // "T2C2" gives 22. 0 means no TCP port. A number above 65535 must give 0 and not be cut to 16
  // bits, where 70000 would turn into port 4464; the twenty nines do not even fit 64 bits.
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
  TImportLine Entry;
  // The parser gets one line at a time and no line number, so a header is known by its first field
  // alone: in any case, with blanks around it or in quotes.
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
  const Case Cases[] = {
      {"10.0.0.1-3;Name;TCP 22", "10.0.0.1-3", "Name", ckTcp, 22},
      {"router.local", "router.local", "", ckIcmp, 0},
      {"nas\t  Archiv  ", "nas", "Archiv", ckIcmp, 0},
      {"1.2.3.4;x;TCP 70000", "1.2.3.4", "x", ckIcmp, 0},
      {"1.2.3.4;;Port 8080;egal", "1.2.3.4", "", ckTcp, 8080},
  };
  for (const Case& C : Cases) {
    // A fresh entry for each case, so that a field the parser failed to set cannot pass with the
    // value of the case before.
    TImportLine Entry;
    ASSERT_TRUE(ParseImportLine(C.Line, Entry)) << qPrintable(C.Line);
    EXPECT_EQ(Entry.Address, C.Address) << qPrintable(C.Line);
    EXPECT_EQ(Entry.Name, C.Name) << qPrintable(C.Line);
    EXPECT_EQ(Entry.Kind, C.Kind) << qPrintable(C.Line);
    EXPECT_EQ(Entry.Port, C.Port) << qPrintable(C.Line);
  }
}

// --- Export format -----------------------------------------------------------

TEST(ExportFormat, Utf8WithByteOrderMarkAndCrLfAfterEveryLine) {
  // The lines arrive finished: quotes already in them go out unchanged, so quoting is up to
  // whoever builds the line.
  EXPECT_EQ(CsvFileBytes({QStringLiteral("\"ä\";\"b\""), QStringLiteral("x")}),
            QByteArray("\xEF\xBB\xBF\"\xC3\xA4\";\"b\"\r\nx\r\n"));
}

// --- Export through the session ----------------------------------------------

TEST(ExportTable, WritesEveryCellQuotedAndSaysWhere) {
  TTestSession S;
  S.Open();
  const QString FileName = S.Folder() + "/statistik.csv";
  // The headings are simply the first row and are quoted like the data. The cells with a quote and
  // with a semicolon are those that would break the columns if written bare.
  const QList<QStringList> Rows{
      {"Status", "Adresse", QStringLiteral("Ø \"Antwort\"")},
      {"OK", "127.0.0.1", "1,5 ms"},
      {"AUSFALL", "a;b", QStringLiteral("–")}};
  EXPECT_TRUE(S->ExportTable(FileName, Rows).Ok());
  EXPECT_EQ(
      ReadFileBytes(FileName),
      "\xEF\xBB\xBF" +
          QStringLiteral("\"Status\";\"Adresse\";\"Ø \"\"Antwort\"\"\"\r\n"
                         "\"OK\";\"127.0.0.1\";\"1,5 ms\"\r\n"
                         "\"AUSFALL\";\"a;b\";\"–\"\r\n")
              .toUtf8());
  EXPECT_EQ(S.Statuses, QStringList{"Exportiert nach " + FileName});
  EXPECT_TRUE(S.Messages.isEmpty());
}

TEST(ExportTable, AFailedWriteGivesTheReasonAndWritesNothing) {
  TTestSession S;
  S.Open();
  // The folder is missing, not just the file: the export must report that and not create the
  // folder.
  const QString Missing = S.Folder() + "/fehlt/x.csv";
  const QString Reason = "Datei konnte nicht geschrieben werden: " + Missing +
                         " (Ordner nicht vorhanden)";
  const TOutcome Outcome = S->ExportTable(Missing, {{"Zeit"}, {"1"}});
  EXPECT_EQ(Outcome.Severity, svError);
  // The outcome carries the same text as the message checked below.
  EXPECT_EQ(Outcome.Text, Reason);
  EXPECT_FALSE(QFileInfo::exists(Missing));
  EXPECT_TRUE(S.Statuses.isEmpty());
  EXPECT_EQ(S.Messages, QStringList{Reason}) << "told once, to acknowledge";
}

TEST(ExportTargetList, OneLinePerTargetInTheOrderOfAdding) {
  TTestSession S;
  S.Open();
  S->AddTargets({"127.0.0.2"}, QStringLiteral("Tor \"Süd\"; Halle"), ckIcmp, 0,
                "");
  S->AddTargets({"localhost"}, "", ckTcp, 22, "");
  S->TogglePause(S->Targets().At(1).Id);  // paused targets are part of the list
  // Drops what adding and pausing may have reported, because the check below compares the whole
  // list of statuses.
  S.Statuses.clear();
  const QString FileName = S.Folder() + "/ziele.csv";
  S->ExportTargetList(FileName);
  // Address and name are quoted, the heading and the check field are not. The paused second target
  // is written like the other, with nothing in its line to show the pause.
  EXPECT_EQ(ReadFileBytes(FileName),
            QByteArray("\xEF\xBB\xBF"
                       "Adresse;Bezeichnung;Pr\xC3\xBC"
                       "fung\r\n"
                       "\"127.0.0.2\";\"Tor \"\"S\xC3\xBC"
                       "d\"\"; Halle\";ICMP\r\n"
                       "\"localhost\";\"\";TCP 22\r\n"));
  EXPECT_EQ(S.Statuses, QStringList{"2 Ziele exportiert nach " + FileName});

  // A failed list export gives the same wording as a failed table export. Comparing the whole list
  // also shows that the successful export before it left no message.
  const QString Missing = S.Folder() + "/fehlt/ziele.csv";
  S->ExportTargetList(Missing);
  EXPECT_EQ(S.Messages, QStringList{"Datei konnte nicht geschrieben werden: " +
                                    Missing + " (Ordner nicht vorhanden)"});
}

// --- Import through the session ----------------------------------------------

struct TTargetText {
  QString Address;
  QString Name;
  TCheckKind Kind;
  uint16_t Port;
  // Compares all four fields; QList needs it to compare whole lists in EXPECT_EQ.
  bool operator==(const TTargetText&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TTargetText. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const TTargetText& T, std::ostream* Out) {
  *Out << T.Address.toStdString() << " / " << T.Name.toStdString() << " / "
       << int(T.Kind) << " / " << T.Port;
}

// Reduces the targets to what a list file can carry, in list order. Id and Active are left out, so
// targets from different sessions can be compared.
QList<TTargetText> TargetsOf(const TMonitorSession& Session) {
  QList<TTargetText> List;
  for (const auto& T : Session.Targets().Items())
    List.append({T->Address, T->Name, T->Kind, T->Port});
  return List;
}

TEST(ImportTargets, ExportedListComesBackInTheSameOrder) {
  const QList<TTargetText> Expected = {
      {"127.0.0.1", "Router; \"Halle\"", ckIcmp, 0},
      {"localhost", "", ckTcp, 22},
      {"127.0.0.2", "Küche – Süd", ckTcp, 8080},
      {"127.0.0.3", "Reserve", ckIcmp, 0},
  };
  TTestSession Source;
  Source.Open();
  for (const TTargetText& T : Expected)
    Source->AddTargets({T.Address}, T.Name, T.Kind, T.Port, T.Address);
  // Pauses "Reserve", the fourth target. The file has no field for it, so after the import all
  // targets are expected to be active.
  Source->TogglePause(Source->Targets().At(3).Id);
  const QString FileName = Source.Folder() + "/ziele.csv";
  Source->ExportTargetList(FileName);

  TTestSession S;
  S.Open();
  S.EventChanges = 0;
  const auto Outcome = S->ImportTargets(FileName);
  EXPECT_EQ(TargetsOf(*S), Expected);
  for (const auto& T : S->Targets().Items()) EXPECT_TRUE(T->Active);
  EXPECT_EQ(Outcome.Added, 4);
  EXPECT_EQ(Outcome.LastAddedId, S->Targets().At(3).Id);
  EXPECT_TRUE(S.Messages.isEmpty());
  EXPECT_EQ(S.Statuses, QStringList{"4 Ziele hinzugefügt – Überwachung ist "
                                    "gestoppt, mit F5 starten."});
  // Must stop the test when it fails, as last() on an empty list is not allowed.
  ASSERT_EQ(S->Events().size(), 1) << "one event for the whole import";
  EXPECT_EQ(S->Events().last().Kind, ekAdded);
  EXPECT_EQ(S->Events().last().Target, "4 Ziele");
  EXPECT_EQ(S->Events().last().Address, "Import aus ziele.csv");
  EXPECT_EQ(S.ListChanges, 2) << "the load, then the import";
  EXPECT_EQ(S.Sources.Started, 0) << "an import starts no run";

  // A second import finds every target present already.
  const auto Again = S->ImportTargets(FileName);
  EXPECT_EQ(Again.Added, 0);
  // Targets already present are counted as skipped, not as unreadable, and an import that adds
  // nothing leaves no event either.
  EXPECT_EQ(Again.Skipped, 4);
  EXPECT_EQ(S->Targets().Count(), 4);
  EXPECT_TRUE(
      S.Statuses.last().startsWith("0 Ziele hinzugefügt, 4 "
                                   "übersprungen"));
  EXPECT_EQ(S->Events().size(), 1);
}

TEST(ImportTargets, SkipsCommentsAndHeadersCountsBadLines) {
  TTestSession S;
  S.Open();
  const QString FileName = S.Folder() + "/liste.txt";
  ASSERT_TRUE(
      WriteFileBytes(FileName, QStringLiteral("Adresse;Bezeichnung;Prüfung\n"
                                              "# Lager und Büro\n"
                                              "\n"
                                              "127.0.0.1-3;Regal;TCP 22\n"
                                              "localhost\tLokaler Rechner\n"
                                              "127.0.0.9;Alt;TCP 70000\n"
                                              "nicht gültig!;x\n"
                                              ";nur ein Name\n"
                                              "  adresse ; zweiter Kopf\n"
                                              "127.0.0.1;Doppelt;Port 22\n")
                                   .toUtf8()));
  const auto Outcome = S->ImportTargets(FileName);

  const QList<TTargetText> Expected = {
      {"127.0.0.1", "", ckTcp, 22},
      {"127.0.0.2", "", ckTcp, 22},
      {"127.0.0.3", "", ckTcp, 22},
      {"localhost", "Lokaler Rechner", ckIcmp, 0},
      {"127.0.0.9", "Alt", ckIcmp, 0},
  };
  EXPECT_EQ(TargetsOf(*S), Expected);
  // These are "nicht gültig!" and the line without an address. The second header, the comment and
  // the blank line do not count, and lines after a bad one are still imported.
  EXPECT_EQ(Outcome.Unreadable, 2);
  EXPECT_EQ(S.Messages,
            QStringList{
                "2 Zeilen konnten nicht gelesen werden (ungültige Adresse)."});
  EXPECT_EQ(S.Statuses,
            QStringList{"5 Ziele hinzugefügt, 1 übersprungen (bereits "
                        "vorhanden oder mehr als 2000 Ziele) – Überwachung "
                        "ist gestoppt, mit F5 starten."});
}

TEST(ImportTargets, ReadsUtf16AndWindows1252Files) {
  // The en dash tells Windows-1252 from Latin-1: its byte 0x96 would be a control character in the
  // latter.
  const QString Line = QStringLiteral("127.0.0.5;Büro Süd – Tür;ICMP");
  const QString Text = QStringLiteral("Adresse;Bezeichnung;Prüfung\r\n") + Line;
  struct Case {
    const char* What;
    QByteArray Bytes;
  };
  // The cases differ in line ends as well: CR LF, CR alone, and a last line with no end at all,
  // which must still be imported.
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
    TTestSession S;
    S.Open();
    const QString FileName = S.Folder() + "/ziele.csv";
    ASSERT_TRUE(WriteFileBytes(FileName, C.Bytes));
    S->ImportTargets(FileName);
    EXPECT_EQ(TargetsOf(*S),
              (QList<TTargetText>{{"127.0.0.5", "Büro Süd – Tür", ckIcmp, 0}}));
    EXPECT_TRUE(S.Messages.isEmpty());
    // One target: its own event, named after the file alone.
    ASSERT_EQ(S->Events().size(), 1);
    // A single target is named in its event, unlike the import of four above, whose event gives
    // their number.
    EXPECT_EQ(S->Events()[0].Target, QStringLiteral("Büro Süd – Tür"));
  }
}

TEST(ImportTargets, AnUnreadableFileChangesNothing) {
  TTestSession S;
  S.Open();
  // Taken after Open(), so anything opening the session writes is already in it and a difference
  // below can come from the imports alone.
  const QByteArray IniBefore = S.IniBytes();
  // Two ways to fail: a file that does not exist and a path that is a folder.
  for (const QString& FileName : {S.Folder() + "/fehlt.csv", S.Folder()}) {
    SCOPED_TRACE(FileName.toStdString());
    // Each pass expects exactly one message, so that of the pass before has to go.
    S.Messages.clear();
    const auto Outcome = S->ImportTargets(FileName);
    EXPECT_EQ(Outcome.Added, 0);
    ASSERT_EQ(S.Messages.size(), 1);
    // Compares the start alone and leaves the reason in the brackets open.
    EXPECT_TRUE(S.Messages[0].startsWith(
        "Datei kann nicht gelesen werden: " + FileName + " ("));
  }
  EXPECT_TRUE(S->Targets().IsEmpty());
  EXPECT_TRUE(S->Events().isEmpty());
  EXPECT_TRUE(S.Statuses.isEmpty());
  EXPECT_EQ(S.IniBytes(), IniBefore) << "nothing saved";
}

}  // namespace
