// CSV exchange: the statistics table and the shown outage-log rows as
// spreadsheet files, and the target list written and read back.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "GridModel.h"
#include "uMain.h"

// The column order matches what ParseImportLine reads back (address, name, check), and the first
// word is how it recognises and skips a header. Change both together.
const char* const TargetListHeader = "Adresse;Bezeichnung;Prüfung";

namespace {

const QString SaveFilter =
    QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)");
const QString OpenFilter =
    QStringLiteral("Zielliste (*.csv *.txt);;Alle Dateien (*)");

// A target list is a few hundred kilobytes at most; anything far beyond that
// is the wrong file, and reading it whole would freeze the window.
constexpr qint64 MaxImportBytes = 16 * 1024 * 1024;

// Windows-1252 differs from Latin-1 only in 0x80–0x9F; the five unassigned
// codes keep their Latin-1 meaning, as Windows itself maps them.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte gives exactly one character, so the text is allocated once and filled in place. 0x80
// takes table entry 0, the euro sign; 0xE4 lies outside the table and stays "ä".
QString DecodeWindows1252(const QByteArray& Bytes) {
  QString Text(Bytes.size(), Qt::Uninitialized);
  QChar* Out = Text.data();
  for (const char C : Bytes) {
    // Where char is signed, 0x80 would be -128 and miss the range test below.
    const auto B = static_cast<unsigned char>(C);
    *Out++ = (B >= 0x80 && B < 0xA0) ? QChar(Cp1252High[B - 0x80])
                                     : QChar(char16_t(B));
  }
  return Text;
}

QString Decode(QStringConverter::Encoding Encoding, QByteArrayView Bytes) {
  QStringDecoder Decoder(Encoding, QStringConverter::Flag::Stateless);
  return Decoder.decode(Bytes);
}

bool IsAsciiDigit(QChar C) {
  return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

QString TodayStamp() {
  return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Writes an export file whole or not at all (an existing file is replaced
// only once the new one is complete). Empty text on success, else the reason.
QString WriteExportFile(const QString& FileName, const QStringList& Lines) {
  const QFileInfo Info(FileName);
  const QFileInfo Folder(Info.absolutePath());
  // These checks run before the file is opened so that common causes get a German reason; whatever
  // they do not catch ends in the error text of QSaveFile.
  if (!Folder.isDir()) return QStringLiteral("Ordner nicht vorhanden");
  if (Info.isDir()) return QStringLiteral("das ist ein Ordner");
  if (Info.exists() && !Info.isWritable())
    return QStringLiteral("Datei ist schreibgeschützt");
  if (!Info.exists() && !Folder.isWritable())
    return QStringLiteral("keine Schreibberechtigung im Ordner");
  QSaveFile File(FileName);
  // A writable file in a folder that takes no new files is written in place.
  File.setDirectWriteFallback(true);
  if (!File.open(QIODevice::WriteOnly)) return File.errorString();
  const QByteArray Bytes = CsvFileBytes(Lines);
  if (File.write(Bytes) != Bytes.size()) {
    // Taken before cancelling, which may change the state of the file object.
    const QString Reason = File.errorString();
    File.cancelWriting();
    return Reason;
  }
  // Only the commit puts the new content under the final name, so its failure counts as a failed
  // export too.
  if (!File.commit()) return File.errorString();
  return {};
}

// Reads a whole import file; false with a German reason when it cannot.
bool ReadImportFile(const QString& FileName, QByteArray& Bytes,
                    QString& Reason) {
  // Success returns from inside the last branch; reaching the end of the chain means failure with
  // Reason set. The size is tested before opening, so an oversized file is not loaded; one of
  // exactly 16 MB still passes.
  const QFileInfo Info(FileName);
  if (!Info.exists()) {
    Reason = QStringLiteral("Datei nicht gefunden");
  } else if (Info.isDir()) {
    Reason = QStringLiteral("das ist ein Ordner");
  } else if (Info.size() > MaxImportBytes) {
    Reason = QStringLiteral("Datei ist zu groß (höchstens %1 MB)")
                 .arg(MaxImportBytes / (1024 * 1024));
  } else {
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly)) {
      Reason = Info.isReadable() ? File.errorString()
                                 : QStringLiteral("Zugriff verweigert");
    } else {
      Bytes = File.readAll();
      // A read error shows only after readAll, so Bytes may hold part of the file when this
      // returns false.
      if (File.error() == QFileDevice::NoError) return true;
      Reason = File.errorString();
    }
  }
  // Puts the path in front: "/tmp/ziele.csv (Datei nicht gefunden)".
  Reason = QDir::toNativeSeparators(FileName) + QStringLiteral(" (") + Reason +
           QLatin1Char(')');
  return false;
}

}  // namespace

// --- The file grammar ------------------------------------------------------

QString DecodeImportText(const QByteArray& Bytes) {
  // A byte order mark settles the encoding and is cut off before decoding. Without one, UTF-8 is
  // tried first, because text in Windows-1252 with umlauts is rarely valid UTF-8: the "ü" of
  // "Prüfung" is the single byte 0xFC there, which UTF-8 does not allow, so the fallback takes
  // over.
  const QByteArrayView View(Bytes);
  if (View.startsWith("\xEF\xBB\xBF"))
    return Decode(QStringConverter::Utf8, View.sliced(3));
  if (View.startsWith("\xFF\xFE"))
    return Decode(QStringConverter::Utf16LE, View.sliced(2));
  if (View.startsWith("\xFE\xFF"))
    return Decode(QStringConverter::Utf16BE, View.sliced(2));
  // Stateless makes a character cut off at the end of the data count as an error instead of being
  // held back for a next call.
  QStringDecoder Utf8(QStringConverter::Utf8,
                      QStringConverter::Flag::Stateless);
  QString Text = Utf8.decode(View);
  if (!Utf8.hasError()) return Text;
  return DecodeWindows1252(Bytes);
}

// Accepts CR LF, a lone CR and a lone LF, even mixed. "a\r\n\r\nb" gives "a", "" and "b": the LF
// after a CR is stepped over, so a pair ends one line, not two. A line end at the very end adds no
// empty line, and an empty text gives an empty list.
QStringList SplitTextLines(const QString& Text) {
  QStringList Lines;
  qsizetype Start = 0;
  const qsizetype N = Text.size();
  for (qsizetype I = 0; I < N; ++I) {
    const QChar C = Text[I];
    if (C != QLatin1Char('\r') && C != QLatin1Char('\n')) continue;
    Lines.append(Text.mid(Start, I - Start));
    if (C == QLatin1Char('\r') && I + 1 < N && Text[I + 1] == QLatin1Char('\n'))
      ++I;
    Start = I + 1;
  }
  if (Start < N) Lines.append(Text.mid(Start));
  return Lines;
}

// A semicolon wins over a tab, so tabs in a semicolon line stay part of their field. A comma does
// not separate: such a line comes back whole as one field.
QStringList SplitImportFields(const QString& Line) {
  if (Line.contains(QLatin1Char(';')))
    return SplitCsvLine(Line, QLatin1Char(';'));
  if (Line.contains(QLatin1Char('\t')))
    return SplitCsvLine(Line, QLatin1Char('\t'));
  return {Line};
}

// Collects the digits wherever they stand, so "TCP 443" gives 443 and "0080" gives 80. Digits of
// separate numbers run together: "80/443" becomes 80443, which is above 65535 and gives 0. 0 means
// that the field names no port.
uint16_t PortFromCheckField(const QString& Field) {
  QString Digits;
  for (const QChar C : Field)
    if (IsAsciiDigit(C)) Digits += C;
  // More than five significant digits can never be a port; the length guard
  // keeps huge digit runs from overflowing the conversion.
  while (Digits.size() > 1 && Digits.startsWith(QLatin1Char('0')))
    Digits.remove(0, 1);
  if (Digits.isEmpty() || Digits.size() > 5) return 0;
  const int Port = Digits.toInt();
  return (Port >= 1 && Port <= 65535) ? static_cast<uint16_t>(Port) : 0;
}

bool ParseImportLine(const QString& Line, TImportLine& Out) {
  const QString Trimmed = Line.trimmed();
  if (Trimmed.isEmpty() || Trimmed.startsWith(QLatin1Char('#'))) return false;
  // Splits the untrimmed line: trimming would remove a leading tab and move the name into the
  // address field.
  const QStringList Fields = SplitImportFields(Line);
  if (Fields[0].trimmed().compare(QStringLiteral("Adresse"),
                                  Qt::CaseInsensitive) == 0)
    return false;
  // Resets the fields a short line does not fill, so nothing of an earlier entry remains.
  Out = TImportLine();
  Out.Address = Fields[0];
  if (Fields.size() > 1) Out.Name = Fields[1].trimmed();
  if (Fields.size() > 2) Out.Port = PortFromCheckField(Fields[2].trimmed());
  Out.Kind = Out.Port != 0 ? ckTcp : ckIcmp;
  return true;
}

// The sort arrow belongs to the display of the column; "Name ▲" is exported as "Name".
QString HeaderWithoutSortMark(const QString& Header) {
  for (const QString& Mark : {QStringLiteral(" ▲"), QStringLiteral(" ▼")})
    if (Header.endsWith(Mark)) return Header.chopped(Mark.size());
  return Header;
}

// The leading mark tells spreadsheet programs that the file is UTF-8, and DecodeImportText
// recognises it when a list is read back. The last line is terminated too.
QByteArray CsvFileBytes(const QStringList& Lines) {
  QByteArray Bytes("\xEF\xBB\xBF");
  for (const QString& Line : Lines) {
    Bytes += Line.toUtf8();
    Bytes += "\r\n";
  }
  return Bytes;
}

// --- Commands of the window --------------------------------------------------

void TfrmMain::ExportGrid(const TGridModel* Grid,
                          const QString& SuggestedName) {
  // Asked before the dialog, so nobody picks a name for an export that has nothing to write.
  if (!Grid || Grid->rowCount() == 0) {
    ShowMessage(QStringLiteral("Keine Daten zum Exportieren vorhanden."));
    return;
  }
  const QString FileName =
      FPrompts->SaveFileName(this, SuggestedName, SaveFilter);
  if (FileName.isEmpty()) return;

  const int Columns = Grid->columnCount();
  QStringList Lines;
  Lines.reserve(Grid->rowCount() + 1);
  QStringList Fields;
  for (int C = 0; C < Columns; ++C)
    Fields.append(CsvQuote(HeaderWithoutSortMark(
        Grid->headerData(C, Qt::Horizontal, Qt::DisplayRole).toString())));
  Lines.append(Fields.join(QLatin1Char(';')));
  // Takes the display texts in the model's present row order, so the file holds what the grid
  // gives to the screen, not raw values.
  for (int R = 0; R < Grid->rowCount(); ++R) {
    Fields.clear();
    for (int C = 0; C < Columns; ++C)
      Fields.append(CsvQuote(
          Grid->data(Grid->index(R, C), Qt::DisplayRole).toString().trimmed()));
    Lines.append(Fields.join(QLatin1Char(';')));
  }

  const QString Failure = WriteExportFile(FileName, Lines);
  if (!Failure.isEmpty()) {
    // Both values go into one arg call, which fills the places in a single pass; with chained
    // calls, a "%2" in the file name would be taken for a placeholder.
    ShowMessage(QStringLiteral("Datei konnte nicht geschrieben werden: %1 (%2)")
                    .arg(QDir::toNativeSeparators(FileName), Failure));
    return;
  }
  ShowStatus(QStringLiteral("Exportiert nach ") +
             QDir::toNativeSeparators(FileName));
}

void TfrmMain::btnExportTargetsClick() {
  ExportGrid(FTargetsModel, QStringLiteral("zentrovia-statistik_") +
                                TodayStamp() + QStringLiteral(".csv"));
}

void TfrmMain::btnExportLogClick() {
  ExportGrid(FEventsModel, QStringLiteral("ausfallprotokoll_") + TodayStamp() +
                               QStringLiteral(".csv"));
}

void TfrmMain::ExportTargetList() {
  if (FTargets.empty()) {
    ShowMessage(QStringLiteral("Keine Ziele vorhanden."));
    return;
  }
  const QString FileName = FPrompts->SaveFileName(
      this, QStringLiteral("zentrovia-ziele.csv"), SaveFilter);
  if (FileName.isEmpty()) return;

  QStringList Lines;
  Lines.reserve(static_cast<qsizetype>(FTargets.size()) + 1);
  Lines.append(QString::fromUtf8(TargetListHeader));
  // Address and name are quoted because they may contain a semicolon or quotes; the fields follow
  // the order of TargetListHeader.
  for (const auto& T : FTargets)
    Lines.append(CsvQuote(T->Address) + QLatin1Char(';') + CsvQuote(T->Name) +
                 QLatin1Char(';') + T->CheckText());

  const QString Failure = WriteExportFile(FileName, Lines);
  if (!Failure.isEmpty()) {
    ShowMessage(QStringLiteral("Datei konnte nicht geschrieben werden: %1 (%2)")
                    .arg(QDir::toNativeSeparators(FileName), Failure));
    return;
  }
  // The path is filled in last, so a percent sign in it is not read as a placeholder.
  ShowStatus(QStringLiteral("%1 Ziele exportiert nach %2")
                 .arg(FTargets.size())
                 .arg(QDir::toNativeSeparators(FileName)));
}

void TfrmMain::ImportTargets() {
  const QString FileName = FPrompts->OpenFileName(this, OpenFilter);
  if (FileName.isEmpty()) return;
  QByteArray Bytes;
  QString Reason;
  if (!ReadImportFile(FileName, Bytes, Reason)) {
    ShowMessage(QStringLiteral("Datei kann nicht gelesen werden: ") + Reason);
    return;
  }

  // Lines are handled one by one and a bad one does not stop the import; it is only counted. Lines
  // that ParseImportLine passes over enter no count.
  int Added = 0;
  int Skipped = 0;
  int Bad = 0;
  TTarget* LastAdded = nullptr;
  for (const QString& Line : SplitTextLines(DecodeImportText(Bytes))) {
    TImportLine Entry;
    if (!ParseImportLine(Line, Entry)) continue;
    QStringList Addresses;
    try {
      Addresses = ParseAddressInput(Entry.Address);
    } catch (const EAddressInputError&) {
      ++Bad;
      continue;
    }
    // A line with text but no address names nothing the user can monitor;
    // it counts as unreadable rather than vanishing without a word.
    if (Addresses.isEmpty()) {
      ++Bad;
      continue;
    }
    TTarget* Last = nullptr;
    Added +=
        AddTarget(Addresses, Entry.Name, Entry.Kind, Entry.Port, Skipped, Last);
    // Last starts as null for every line, so a line that sets no target leaves the previous
    // LastAdded in place.
    if (Last) LastAdded = Last;
  }

  const QString Name = QFileInfo(FileName).fileName();
  AfterTargetsAdded(Added, Skipped, LastAdded,
                    Added == 1 ? Name : QStringLiteral("Import aus ") + Name);
  // Reported after AfterTargetsAdded, so the targets that were accepted are dealt with before the
  // message box waits for the user.
  if (Bad > 0)
    ShowMessage(
        QStringLiteral(
            "%1 Zeilen konnten nicht gelesen werden (ungültige Adresse).")
            .arg(Bad));
}
