// CSV exchange: the statistics table and the shown outage-log rows as
// spreadsheet files, and the target list written and read back.
#include "CsvExchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "CsvCells.h"
#include "FileChecks.h"
#include "LinkQuality.h"

const char* const TargetListHeader = "Adresse;Bezeichnung;Prüfung";

namespace {

// A target list is a few hundred kilobytes at most; anything far beyond that
// is the wrong file, and reading it whole would freeze the window.
constexpr qint64 MaxImportBytes = 16 * 1024 * 1024;

QString Decode(QStringConverter::Encoding Encoding, QByteArrayView Bytes) {
  QStringDecoder Decoder(Encoding, QStringConverter::Flag::Stateless);
  return Decoder.decode(Bytes);
}

// Empty when the whole file was read, else why not.
QString ReadWholeImportFile(const QString& FileName, QByteArray& Bytes) {
  if (!QFileInfo::exists(FileName))
    return QStringLiteral("Datei nicht gefunden");
  return ReadRegularFile(FileName, MaxImportBytes, Bytes);
}

// A UTF-16 file may hold half of a surrogate pair (a cut or broken file);
// Qt's decoder keeps it, and no UTF-8 file could store it again, so a name
// would change with the next save. It becomes U+FFFD, as a broken UTF-8
// sequence does.
QString ReplaceLoneSurrogates(QString Text) {
  const qsizetype N = Text.size();
  for (qsizetype I = 0; I < N; ++I) {
    const QChar C = Text[I];
    if (C.isHighSurrogate() && I + 1 < N && Text[I + 1].isLowSurrogate()) {
      ++I;
      continue;
    }
    if (C.isSurrogate()) Text[I] = QChar::ReplacementCharacter;
  }
  return Text;
}

bool IsAsciiDigit(QChar C) {
  return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

}  // namespace

QString WriteExportFile(const QString& FileName, const QStringList& Lines) {
  const QFileInfo Info(FileName);
  const QFileInfo Folder(Info.absolutePath());
  if (!Folder.isDir()) return QStringLiteral("Ordner nicht vorhanden");
  if (const QString Kind = NotARegularFileReason(FileName); !Kind.isEmpty())
    return Kind;
  if (Info.exists() && !Info.isWritable())
    return QStringLiteral("Datei ist schreibgeschützt");
  // The new file is written beside the old one and renamed over it, so a
  // folder that takes no new files cannot be written to: writing the old
  // file in place would leave it cut short should the disk be full.
  if (!Folder.isWritable())
    return QStringLiteral("keine Schreibberechtigung im Ordner");
  return ReplaceFileContent(FileName, CsvFileBytes(Lines));
}

bool ReadImportFile(const QString& FileName, QByteArray& Bytes,
                    QString& Reason) {
  Reason = ReadWholeImportFile(FileName, Bytes);
  if (Reason.isEmpty()) return true;
  Reason = QDir::toNativeSeparators(FileName) + QStringLiteral(" (") + Reason +
           QLatin1Char(')');
  return false;
}

bool IsTextFileContent(const QString& Text) {
  for (const QChar C : Text) {
    const char16_t U = C.unicode();
    if (U == u'\t' || U == u'\n' || U == u'\r') continue;
    if (U < 32 || U == 127) return false;
  }
  return true;
}

// --- The file grammar ------------------------------------------------------

QString DecodeImportText(const QByteArray& Bytes) {
  const QByteArrayView View(Bytes);
  if (View.startsWith("\xEF\xBB\xBF"))
    return Decode(QStringConverter::Utf8, View.sliced(3));
  if (View.startsWith("\xFF\xFE"))
    return ReplaceLoneSurrogates(
        Decode(QStringConverter::Utf16LE, View.sliced(2)));
  if (View.startsWith("\xFE\xFF"))
    return ReplaceLoneSurrogates(
        Decode(QStringConverter::Utf16BE, View.sliced(2)));
  QStringDecoder Utf8(QStringConverter::Utf8,
                      QStringConverter::Flag::Stateless);
  QString Text = Utf8.decode(View);
  if (!Utf8.hasError()) return Text;
  QStringDecoder Windows1252("windows-1252");
  return Windows1252.decode(View);
}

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

QStringList SplitImportFields(const QString& Line) {
  if (Line.contains(QLatin1Char(';')))
    return SplitCsvLine(Line, QLatin1Char(';'));
  if (Line.contains(QLatin1Char('\t')))
    return SplitCsvLine(Line, QLatin1Char('\t'));
  return {Line};
}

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
  const QStringList Fields = SplitImportFields(Line);
  if (Fields[0].trimmed().compare(QStringLiteral("Adresse"),
                                  Qt::CaseInsensitive) == 0)
    return false;
  // A spreadsheet's guard against formulas, or the program's own export's,
  // is no part of the text.
  Out = TImportLine();
  Out.Address = UnguardCsvFormula(Fields[0]);
  if (Fields.size() > 1)
    Out.Name = UnguardCsvFormula(Fields[1].trimmed()).trimmed();
  if (Fields.size() > 2) Out.Port = PortFromCheckField(Fields[2].trimmed());
  Out.Kind = Out.Port != 0 ? ckTcp : ckIcmp;
  return true;
}

QString TargetListLine(const TTarget& T) {
  return CsvCell(T.Address) + QLatin1Char(';') + CsvCell(T.Name) +
         QLatin1Char(';') + T.CheckText();
}

QStringList TableCsvLines(const QList<QStringList>& Rows) {
  QStringList Lines;
  Lines.reserve(Rows.size());
  QStringList Fields;
  for (const QStringList& Row : Rows) {
    Fields.clear();
    for (const QString& Cell : Row) Fields.append(CsvCell(Cell));
    Lines.append(Fields.join(QLatin1Char(';')));
  }
  return Lines;
}

QStringList QualityColumnCaptions() {
  return {QStringLiteral("Jitter"),
          QStringLiteral("Standardabweichung"),
          QStringLiteral("p50"),
          QStringLiteral("p95"),
          QStringLiteral("p99"),
          QStringLiteral("Verlust (100)"),
          QStringLiteral("Längste Verlustserie"),
          QStringLiteral("Verlustserien"),
          QStringLiteral("MOS")};
}

QStringList QualityColumnCells(const TTarget& T) {
  const TLinkQuality& Q = T.Quality;
  const TRttPercentiles P = RttPercentiles(T);
  return {FormatQualityMs(Q.Jitter()),
          FormatQualityMs(Q.StdDev()),
          FormatQualityMs(P.P50),
          FormatQualityMs(P.P95),
          FormatQualityMs(P.P99),
          FormatLossPercent(Q.RecentLossPercent()),
          QString::number(Q.LongestLossRun()),
          QString::number(Q.LossRuns()),
          FormatMos(Q.Mos(T.AvgRtt()))};
}

void AppendQualityColumns(QList<QStringList>& Rows,
                          const QList<const TTarget*>& RowTargets) {
  if (Rows.isEmpty()) return;
  Rows[0] += QualityColumnCaptions();
  for (qsizetype I = 0; I < RowTargets.size() && I + 1 < Rows.size(); ++I)
    if (RowTargets[I]) Rows[I + 1] += QualityColumnCells(*RowTargets[I]);
}

QByteArray CsvFileBytes(const QStringList& Lines) {
  QByteArray Bytes("\xEF\xBB\xBF");
  for (const QString& Line : Lines) {
    Bytes += Line.toUtf8();
    Bytes += "\r\n";
  }
  return Bytes;
}
