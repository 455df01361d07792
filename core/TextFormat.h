#pragma once
// Display texts of numbers, response times and durations in the regional
// format, and the cleaning of text that enters the program.

#include <QString>

#include <cstdint>

// Formats a number with a fixed count of decimals using the regional decimal
// separator and never a group separator.
QString FormatFixed(double Value, int Decimals);

// "–" without answer, "< 1 ms", "2,5 ms" below 10, "124 ms" from 10 on.
QString FormatRtt(double Rtt);

// "" for a negative value; "59 s", "2 min 05 s", "1 h 00 min", "1 T 01 h".
// Seconds are rounded as by WholeSeconds, lower units are cut off.
QString FormatDuration(double Days);

// A duration in days as whole seconds, rounded half to even.
int64_t WholeSeconds(double Days);

// Control characters (codes below 32, and 127) replaced by blanks: text
// that enters the program (edits, imports, the INI file) must never carry a
// line break or a NUL into a one-line file format. Unchanged text is not
// copied.
QString BlankControlChars(const QString& Text);
bool HasControlChars(const QString& Text);
// False for the decoded text of a binary file: any control character other
// than tab and line ends (a NUL among them).
bool IsTextFileContent(const QString& Text);
// Text as a cell, a title or a message shows it: at most MaxChars
// characters, "…" marking a cut. A name or an address from a hand-edited
// INI file may be a megabyte long, which no one reads and which costs a
// text layout seconds at every repaint.
QString ShownText(const QString& Text, qsizetype MaxChars = 256);
