// One CSV line (SplitCsvLine) and the quoting that writes it (CsvQuote, and
// CsvCell with its guard against formulas): the outage log, the raw data,
// the exports and the import all go through them.
#include "CsvCells.h"
#include "FuzzSupport.h"
#include "uMonitor.h"

namespace {

// The first byte chooses the separator; a double quote cannot be one.
QChar SeparatorOf(uint8_t Byte) {
  switch (Byte % 4) {
    case 0:
      return QLatin1Char(';');
    case 1:
      return QLatin1Char('\t');
    case 2:
      return QLatin1Char(',');
    default:
      return Byte == '"' ? QLatin1Char(';') : QLatin1Char(char(Byte));
  }
}

QString QuotedLine(const QStringList& Fields, QChar Separator) {
  QStringList Quoted;
  for (const QString& F : Fields) Quoted.append(CsvQuote(F));
  return Quoted.join(Separator);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** Argv) {
  fuzz::InitQt(*Argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const QChar Separator = SeparatorOf(Data[0]);
  const QString Line = fuzz::Utf8Text(Data + 1, Size - 1);

  // Any line: at least one field, never more text than the line had.
  const QStringList Fields = SplitCsvLine(Line, Separator);
  FUZZ_CHECK(!Fields.isEmpty());
  FUZZ_CHECK(Fields.size() <= Line.size() + 1);
  qsizetype Chars = 0;
  for (const QString& F : Fields) Chars += F.size();
  FUZZ_CHECK(Chars + Fields.size() - 1 <= Line.size());

  // Whatever the fields hold, quoted and joined they split back into
  // themselves: first the fields of the line, then the input cut at NUL
  // into fields of any content (separators and quotes included).
  FUZZ_CHECK_EQ(SplitCsvLine(QuotedLine(Fields, Separator), Separator), Fields);
  const QStringList Raw = Line.split(QChar(0));
  FUZZ_CHECK_EQ(SplitCsvLine(QuotedLine(Raw, Separator), Separator), Raw);

  // Written as the program writes cells, no field begins like a formula,
  // and the readers get every field back.
  QStringList Cells;
  for (const QString& F : Raw) {
    const QString Guarded = GuardCsvFormula(F);
    FUZZ_CHECK(Guarded.isEmpty() ||
               !QStringLiteral("=+-@\t\r").contains(Guarded[0]));
    FUZZ_CHECK_EQ(UnguardCsvFormula(Guarded), F);
    Cells.append(CsvCell(F));
    // The cell built in place is the same cell.
    QString Appended = QStringLiteral("x;");
    AppendCsvCell(Appended, F);
    FUZZ_CHECK_EQ(Appended, QStringLiteral("x;") + Cells.last());
  }
  QStringList Read = SplitCsvLine(Cells.join(Separator), Separator);
  for (QString& F : Read) F = UnguardCsvFormula(F);
  FUZZ_CHECK_EQ(Read, Raw);

  // A line without a quote is split at every separator and nowhere else.
  if (!Line.contains(QLatin1Char('"')))
    FUZZ_CHECK_EQ(Fields, Line.split(Separator));
  return 0;
}
