// The formula guard of the CSV cells the program writes.
#include "CsvCells.h"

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
  // The search starts behind the first apostrophe, so just the one that GuardCsvFormula added is
  // taken off: "''=x" becomes "'=x". A text such as "'abc" does not match and stays whole.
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
    // Copies up to and including the quote, then adds the second one, so a"b is appended as a""
    // and then b.
    Line += Text.sliced(Done, Quote + 1 - Done);
    Line += QLatin1Char('"');
    Done = Quote + 1;
  }
  Line += Text.sliced(Done);
  Line += QLatin1Char('"');
}

QString CsvQuote(const QString& Text) {
  QString Result;
  Result.reserve(Text.size() + 2);
  Result += QLatin1Char('"');
  for (QChar C : Text) {
    if (C == QLatin1Char('"')) Result += QLatin1Char('"');
    Result += C;
  }
  Result += QLatin1Char('"');
  return Result;
}

QStringList SplitCsvLine(const QString& Line, QChar Separator) {
  QStringList Fields;
  QString Field;
  bool InQuotes = false;
  const qsizetype N = Line.size();
  for (qsizetype I = 0; I < N; ++I) {
    const QChar C = Line[I];
    if (InQuotes) {
      if (C == QLatin1Char('"')) {
        // Two quotes inside a quoted part stand for one character; a single one ends that part.
        // Without a closing quote, the rest of the line, separators included, belongs to the
        // field.
        if (I + 1 < N && Line[I + 1] == QLatin1Char('"')) {
          Field += C;
          ++I;
        } else {
          InQuotes = false;
        }
      } else {
        Field += C;
      }
    } else if (C == QLatin1Char('"')) {
      // Quotes switch the mode without ending the field, so a"b;c"d is read as the one field
      // ab;cd.
      InQuotes = true;
    } else if (C == Separator) {
      Fields.append(Field);
      Field.clear();
    } else {
      Field += C;
    }
  }
  // The last field has no separator after it: "a;" gives two fields, an empty line one empty
  // field.
  Fields.append(Field);
  return Fields;
}
