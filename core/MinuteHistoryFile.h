#pragma once
// The minute aggregates on disk, so that a restart keeps the day: one file
// per local day in the history folder ("Minuten_yyyy-MM-dd.bin"), appended
// as each minute completes, so that a kill loses at most the minute in
// progress.
//
// Layout (little-endian):
//   header  "KPZ-MIN" 0x1A, uint32 version (1), uint32 checksum of the 12
//           bytes before it;
//   records uint32 payload length, uint8 type, the payload, uint32 checksum
//           of everything before it in the record;
//   type 1  a target: uint16 index, the target's key in UTF-8;
//   type 2  a minute: uint32 minute (since 30 Dec 1899), then per target
//           uint16 index and the 8 packed bytes (MinuteRing.h).
// The checksum is the first four bytes of the record's MD5. A file whose
// header, a checksum or a content check fails is not trusted at all: it is
// renamed to "… .beschaedigt" and told about; only a last record cut short
// (the program was killed while writing) is dropped silently.

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TMinuteHistoryFile {
 public:
  struct TEntry {
    QString Key;
    uint64_t Packed = 0;
  };
  // Called once per target of a file: the number its minutes are handed
  // to Take with, or -1 to leave them out.
  using TResolve = std::function<int32_t(const QString& Key)>;
  // Called for every minute read, oldest file first.
  using TTake =
      std::function<void(int32_t Target, int64_t Minute, uint64_t Packed)>;

  static constexpr uint32_t Version = 1;

  explicit TMinuteHistoryFile(QString Folder) : FFolder(std::move(Folder)) {}

  QString Folder() const { return FFolder; }
  static QString FileName(const QString& Folder, QDate Day);
  static QDate DayOfMinute(int64_t Minute);

  // Reads the files of the days from FromMinute's on; the German texts of
  // the files that were damaged (and set aside). Stopped, when Stopped
  // says so before a file, with the files read so far.
  QStringList Load(int64_t FromMinute, const TResolve& Resolve,
                   const TTake& Take,
                   const std::function<bool()>& Stopped = {});
  // Appends one minute; empty on success, else the German reason.
  QString Append(int64_t Minute, const std::vector<TEntry>& Entries);
  // Deletes the day files before Day.
  void DeleteBefore(QDate Day);

 private:
  // What is known of the file appended to.
  struct TOpenFile {
    QDate Day;
    QHash<QString, uint16_t> Index;
    qint64 ValidLength = 0;  // bytes of whole records; 0: none read
  };
  // Reads one file: false when it is damaged.
  bool ReadFile(const QString& Path, QDate Day, int64_t FromMinute,
                const TResolve& Resolve, const TTake& Take, TOpenFile& Known);
  QString SetAside(const QString& Path);

  QString FFolder;
  TOpenFile FOpen;
};

// The bytes of a whole file holding Records (for tests of damaged files).
QByteArray MinuteFileHeader();
QByteArray MinuteFileRecord(uint8_t Type, const QByteArray& Payload);
