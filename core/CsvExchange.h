#pragma once
// CSV exchange with spreadsheets and other tools: the export files of the
// two tables and of the target list, and the grammar of an imported target
// list (encoding, lines, fields, header and comment lines, the check field).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "uMonitor.h"

// --- Import ------------------------------------------------------------------

// Text of a file read for import: a byte-order mark selects UTF-8, UTF-16 LE
// or UTF-16 BE (the mark itself is dropped); without one the bytes are UTF-8
// when they are valid UTF-8, else Windows-1252 (the ANSI code page of the
// systems such lists usually come from).
QString DecodeImportText(const QByteArray& Bytes);
// Lines ending at CR LF, LF or CR; a last line without line end counts.
QStringList SplitTextLines(const QString& Text);
// Fields of one import line: split at ";" when it holds one, else at tabs,
// else the whole line is the only field (double quotes group text).
QStringList SplitImportFields(const QString& Line);
// The TCP port of a check field ("TCP 443", "443", "Port 443"): all decimal
// digits joined; 0 (= ICMP) unless they form a number from 1 to 65535.
uint16_t PortFromCheckField(const QString& Field);

// One line of a target list that names a target.
struct TImportLine {
  QString Address;  // field 1, whole, for ParseAddressInput
  QString Name;     // field 2, trimmed
  TCheckKind Kind = ckIcmp;
  uint16_t Port = 0;
};
// False for a line to skip: blank, "#" comment or "Adresse" header.
bool ParseImportLine(const QString& Line, TImportLine& Out);

// Reads a whole import file; false with the German reason ("<path>
// (<why>)") when it cannot: it does not exist, is no regular file (a
// folder, a pipe, a device) or is larger than 16 MB.
bool ReadImportFile(const QString& FileName, QByteArray& Bytes,
                    QString& Reason);
// False for the decoded text of a binary file: any control character other
// than tab and line ends (a NUL among them).
bool IsTextFileContent(const QString& Text);

// --- Export ------------------------------------------------------------------

// The target list file's header line.
extern const char* const TargetListHeader;
// One line of the target list file: address and name quoted, the check.
QString TargetListLine(const TTarget& T);
// A table as CSV lines: every cell quoted, joined by ";".
QStringList TableCsvLines(const QList<QStringList>& Rows);
// The statistics file's columns after the table's own: the link-quality
// figures of each target, as the table columns show them ("0,21 ms"),
// whether those columns are shown or not. Rows[0] is the header row,
// Rows[1 + I] the row of RowTargets[I]; rows without a target stay as they
// are. The import reads the first three fields only, so it ignores them.
QStringList QualityColumnCaptions();
QStringList QualityColumnCells(const TTarget& T);
void AppendQualityColumns(QList<QStringList>& Rows,
                          const QList<const TTarget*>& RowTargets);
// Bytes of an export file: UTF-8 byte-order mark, every line ended by CR LF.
QByteArray CsvFileBytes(const QStringList& Lines);
// Writes an export file whole or not at all (an existing file is replaced
// only once the new one is complete and on the disk; a full disk leaves it
// as it was). Empty text on success, else the German reason.
QString WriteExportFile(const QString& FileName, const QStringList& Lines);
