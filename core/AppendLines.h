#pragma once
// Appending lines to the program's UTF-8 log files.

#include <QString>
#include <QStringList>

#include <stdexcept>

// Raised by AppendLinesUtf8 when the folder or file cannot be made or written.
class EFileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends Lines (each followed by CR LF) to FileName in one write. A new file
// gets the UTF-8 byte-order mark and, when Header is not empty, the header
// line first. Does nothing at all for an empty Lines. Missing folders are
// created. Existing content is never rewritten. Throws EFileWriteError.
void AppendLinesUtf8(const QString& FileName, const QString& Header,
                     const QStringList& Lines);
