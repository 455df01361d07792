/*
 * Two interchangeable sinks for file output: one passes lines and INI data on to be written, the
 * other drops both, so the caller's code stays the same.
 */
#include "FileSink.h"

#include "AppendLines.h"
#include "IniFile.h"

namespace {

class TDiskFiles final : public TFileSink {
 public:
  void AppendLines(const QString& FileName, const QString& Header,
                   const QStringList& Lines) override {
    AppendLinesUtf8(FileName, Header, Lines);
  }
  void WriteIni(const TMemIniFile& Ini) override { Ini.UpdateFile(); }
};

class TNoFiles final : public TFileSink {
 public:
  void AppendLines(const QString&, const QString&,
                   const QStringList&) override {}
  void WriteIni(const TMemIniFile&) override {}
};

}  // namespace

TFileSink& DiskFiles() {
  // Created on the first call and shared by all later ones, so the reference stays valid until
  // program exit and must not be deleted.
  static TDiskFiles Files;
  return Files;
}

TFileSink& NoFiles() {
  static TNoFiles Files;
  return Files;
}
