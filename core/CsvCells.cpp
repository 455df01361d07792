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
bool NeedsGuard(const QString& Text, qsizetype From = 0) {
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
