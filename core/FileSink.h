#pragma once
// Where the monitoring session's own files go: the outage log, the raw data
// and the INI file. The disk for a real session; nowhere for the demo, which
// shows what it would log but touches no file.

#include <QString>
#include <QStringList>

class TMemIniFile;

class TFileSink {
 public:
  virtual ~TFileSink() = default;
  // AppendLinesUtf8's contract; throws EFileWriteError.
  virtual void AppendLines(const QString& FileName, const QString& Header,
                           const QStringList& Lines) = 0;
  // Writes the whole INI file (TMemIniFile::UpdateFile); throws
  // EFileWriteError and then leaves the old file as it was.
  virtual void WriteIni(const TMemIniFile& Ini) = 0;
};

// The real files. One for the process.
TFileSink& DiskFiles();
// A sink that accepts everything and writes nothing. One for the process.
TFileSink& NoFiles();
