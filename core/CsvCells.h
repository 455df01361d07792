#pragma once
// The cells of every CSV file the program writes (outage log, raw data,
// exports), as a spreadsheet will open them. A cell that begins with "=",
// "+", "-", "@", a tab or a carriage return would be taken for a formula
// (a target name =HYPERLINK(…) becomes a live link), so it is written with
// a leading apostrophe, the usual guard; the program's own readers (the
// outage log at start, the import) take it off again, so a name survives
// the round trip exactly.
//
// To keep that exact, apostrophes already in front of such a character
// count too: "'=x" is written "''=x" and read back as "'=x". A text that
// begins with an apostrophe followed by anything else ("'s Hertogenbosch")
// is written and read as it is.

#include <QChar>
#include <QString>
#include <QStringList>

// Text with the apostrophe in front when a spreadsheet would read a formula.
QString GuardCsvFormula(const QString& Text);
// The text a guarded cell stands for; any other text as it is.
QString UnguardCsvFormula(const QString& Text);
// One written cell: guarded, then quoted (CsvQuote).
QString CsvCell(const QString& Text);
// The same cell appended to Line, for lines built at every result.
void AppendCsvCell(QString& Line, QStringView Text);

// The text as one CSV field: enclosed in double quotes, inner quotes doubled.
QString CsvQuote(const QString& Text);

// Splits one line at Separator, honouring double quotes anywhere in a field.
// Always returns at least one field; no blanks are trimmed.
QStringList SplitCsvLine(const QString& Line, QChar Separator);
