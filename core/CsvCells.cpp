// The formula guard of the CSV cells the program writes.
#include "CsvCells.h"

#include "uMonitor.h"

namespace {

bool StartsFormula(QChar C) {
  return C == QLatin1Char('=') || C == QLatin1Char('+') ||
         C == QLatin1Char('-') || C == QLatin1Char('@') ||
         C == QLatin1Char('\t') || C == QLatin1Char('\r');
}

// From From on: apostrophes (none or more), then a character that starts a
// formula.
bool NeedsGuard(QStringView Text, qsizetype From = 0) {
  qsizetype I = From;
  while (I < Text.size() && Text[I] == QLatin1Char('\'')) ++I;
  return I < Text.size() && StartsFormula(Text[I]);
}

}  // namespace

QString GuardCsvFormula(const QString& Text) {
  return NeedsGuard(Text) ? QLatin1Char('\'') + Text : Text;
}

QString UnguardCsvFormula(const QString& Text) {
  if (Text.startsWith(QLatin1Char('\'')) && NeedsGuard(Text, 1))
    return Text.mid(1);
  return Text;
}

QString CsvCell(const QString& Text) { return CsvQuote(GuardCsvFormula(Text)); }

void AppendCsvCell(QString& Line, QStringView Text) {
  Line += QLatin1Char('"');
  if (NeedsGuard(Text)) Line += QLatin1Char('\'');
  qsizetype Done = 0;
  for (qsizetype Quote = Text.indexOf(QLatin1Char('"')); Quote >= 0;
       Quote = Text.indexOf(QLatin1Char('"'), Done)) {
    Line += Text.sliced(Done, Quote + 1 - Done);
    Line += QLatin1Char('"');
    Done = Quote + 1;
  }
  Line += Text.sliced(Done);
  Line += QLatin1Char('"');
}
