// The day files of the minute aggregates (layout in MinuteHistoryFile.h).
#include "MinuteHistoryFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <limits>

#include "FileChecks.h"
#include "MinuteRing.h"

namespace {

constexpr char Magic[8] = {'K', 'P', 'Z', '-', 'M', 'I', 'N', 0x1A};
constexpr qsizetype HeaderBytes = 16;
constexpr uint8_t TargetRecord = 1;
constexpr uint8_t MinuteRecord = 2;
constexpr qsizetype EntryBytes = 2 + 8;
// 2000 targets a minute take 20 kB; a length far beyond any list of
// targets is damage, not data.
constexpr uint32_t MaxPayload = 4 + 65536 * EntryBytes;
// A day of 2000 targets is about 29 MB.
constexpr qint64 MaxFileBytes = qint64(512) * 1024 * 1024;
const QString Prefix = QStringLiteral("Minuten_");
const QString Suffix = QStringLiteral(".bin");

void AppendLe32(QByteArray& B, uint32_t V) {
  const uint32_t Le = qToLittleEndian(V);
  B.append(reinterpret_cast<const char*>(&Le), 4);
}
void AppendLe16(QByteArray& B, uint16_t V) {
  const uint16_t Le = qToLittleEndian(V);
  B.append(reinterpret_cast<const char*>(&Le), 2);
}
void AppendLe64(QByteArray& B, uint64_t V) {
  const uint64_t Le = qToLittleEndian(V);
  B.append(reinterpret_cast<const char*>(&Le), 8);
}
template <typename T>
T ReadLe(const char* P) {
  T V;
  std::memcpy(&V, P, sizeof V);
  return qFromLittleEndian(V);
}

uint32_t Checksum(QByteArrayView Bytes) {
  const QByteArray Md5 =
      QCryptographicHash::hash(Bytes, QCryptographicHash::Md5);
  return ReadLe<uint32_t>(Md5.constData());
}

// A packed minute that could have been written: at least one check, no
// more lost than checked (the counts are its lowest two 6-bit fields).
bool PlausibleMinute(uint64_t Packed) {
  const uint64_t Checks = Packed & 63, Lost = (Packed >> 6) & 63;
  return Checks > 0 && Lost <= Checks;
}

}  // namespace

QByteArray MinuteFileHeader() {
  QByteArray B(Magic, sizeof Magic);
  AppendLe32(B, TMinuteHistoryFile::Version);
  AppendLe32(B, Checksum(B));
  return B;
}

QByteArray MinuteFileRecord(uint8_t Type, const QByteArray& Payload) {
  QByteArray B;
  B.reserve(Payload.size() + 9);
  AppendLe32(B, uint32_t(Payload.size()));
  B.append(char(Type));
  B.append(Payload);
  AppendLe32(B, Checksum(B));
  return B;
}

QString TMinuteHistoryFile::FileName(const QString& Folder, QDate Day) {
  return Folder + QLatin1Char('/') + Prefix +
         Day.toString(QStringLiteral("yyyy-MM-dd")) + Suffix;
}

QDate TMinuteHistoryFile::DayOfMinute(int64_t Minute) {
  return QDate(1899, 12, 30).addDays(Minute / TMinuteRing::DayMinutes);
}

QStringList TMinuteHistoryFile::Load(int64_t FromMinute,
                                     const TResolve& Resolve, const TTake& Take,
                                     const std::function<bool()>& Stopped) {
  QStringList Problems;
  FOpen = TOpenFile();
  const QDate First = DayOfMinute(std::max<int64_t>(0, FromMinute));
  const QStringList Names = QDir(FFolder).entryList(
      {Prefix + QStringLiteral("*") + Suffix}, QDir::Files, QDir::Name);
  for (const QString& Name : Names) {
    const QDate Day = QDate::fromString(Name.mid(Prefix.size(), 10),
                                        QStringLiteral("yyyy-MM-dd"));
    if (!Day.isValid() || Day < First) continue;
    if (Stopped && Stopped()) break;
    const QString Path = FFolder + QLatin1Char('/') + Name;
    TOpenFile Known;
    Known.Day = Day;
    if (ReadFile(Path, Day, FromMinute, Resolve, Take, Known)) {
      if (!FOpen.Day.isValid() || Day >= FOpen.Day) FOpen = Known;
      continue;
    }
    Problems.append(
        QStringLiteral("Verlaufsdatei beschädigt und nicht verwendet: %1%2")
            .arg(QDir::toNativeSeparators(Path), SetAside(Path)));
  }
  return Problems;
}

// The minutes of one day file go to Take only once the whole file proved
// sound, so that a damaged file gives nothing at all: a first pass checks
// every record, a second hands the minutes out.
bool TMinuteHistoryFile::ReadFile(const QString& Path, QDate Day,
                                  int64_t FromMinute, const TResolve& Resolve,
                                  const TTake& Take, TOpenFile& Known) {
  QByteArray Bytes;
  if (!ReadRegularFile(Path, MaxFileBytes, Bytes).isEmpty()) return false;
  if (Bytes.size() < HeaderBytes ||
      Bytes.left(HeaderBytes) != MinuteFileHeader())
    return false;
  const int64_t DayFirst =
      int64_t(QDate(1899, 12, 30).daysTo(Day)) * TMinuteRing::DayMinutes;
  const char* Data = Bytes.constData();
  // Walks the whole records; Visit(type, payload, length) false stops it
  // as damaged. The end of the last whole record, or -1.
  const auto Walk = [&](const auto& Visit) -> qsizetype {
    qsizetype At = HeaderBytes;
    while (Bytes.size() - At >= 5) {
      const uint32_t Length = ReadLe<uint32_t>(Data + At);
      if (Length > MaxPayload) return -1;
      const qsizetype Whole = 5 + qsizetype(Length) + 4;
      if (Bytes.size() - At < Whole) break;  // cut short by a kill
      if (!Visit(uint8_t(Data[At + 4]), Data + At + 5, Length, At, Whole))
        return -1;
      At += Whole;
    }
    return At;
  };
  QHash<uint16_t, QString> Keys;
  const qsizetype End = Walk([&](uint8_t Type, const char* P, uint32_t Length,
                                 qsizetype At, qsizetype Whole) {
    const QByteArrayView Record(Data + At, Whole - 4);
    if (Checksum(Record) != ReadLe<uint32_t>(Data + At + Whole - 4))
      return false;
    if (Type == TargetRecord) {
      if (Length < 2) return false;
      Keys.insert(ReadLe<uint16_t>(P),
                  QString::fromUtf8(P + 2, qsizetype(Length) - 2));
      return true;
    }
    if (Type != MinuteRecord || Length < 4 || (Length - 4) % EntryBytes != 0)
      return false;
    const int64_t Minute = ReadLe<uint32_t>(P);
    if (Minute < DayFirst || Minute >= DayFirst + TMinuteRing::DayMinutes)
      return false;
    for (qsizetype E = 4; E < qsizetype(Length); E += EntryBytes)
      if (!Keys.contains(ReadLe<uint16_t>(P + E)) ||
          !PlausibleMinute(ReadLe<uint64_t>(P + E + 2)))
        return false;
    return true;
  });
  if (End < 0) return false;

  QHash<uint16_t, int32_t> Targets;
  for (auto It = Keys.cbegin(); It != Keys.cend(); ++It) {
    Known.Index.insert(It.value(), It.key());
    Targets.insert(It.key(), Resolve(It.value()));
  }
  Known.ValidLength = End;
  // Indices are at most 65535: a table instead of a look-up per entry.
  std::vector<int32_t> ByIndex(65536, -1);
  for (auto It = Targets.cbegin(); It != Targets.cend(); ++It)
    ByIndex[It.key()] = It.value();
  Walk([&](uint8_t Type, const char* P, uint32_t Length, qsizetype, qsizetype) {
    if (Type != MinuteRecord) return true;
    const int64_t Minute = ReadLe<uint32_t>(P);
    if (Minute < FromMinute) return true;
    for (qsizetype E = 4; E < qsizetype(Length); E += EntryBytes)
      if (const int32_t Target = ByIndex[ReadLe<uint16_t>(P + E)]; Target >= 0)
        Take(Target, Minute, ReadLe<uint64_t>(P + E + 2));
    return true;
  });
  return true;
}

QString TMinuteHistoryFile::SetAside(const QString& Path) {
  const QString Aside = Path + QStringLiteral(".beschaedigt");
  QFile::remove(Aside);
  if (QFile::rename(Path, Aside))
    return QStringLiteral(" (beiseitegelegt als %1)")
        .arg(QDir::toNativeSeparators(Aside));
  return {};
}

QString TMinuteHistoryFile::Append(int64_t Minute,
                                   const std::vector<TEntry>& Entries) {
  if (Entries.empty()) return {};
  const QDate Day = DayOfMinute(Minute);
  const QString Path = FileName(FFolder, Day);
  if (FOpen.Day != Day || !QFileInfo::exists(Path)) {
    // A file of that day not read at start (the clock was set back) is
    // learnt first, so that appending keeps what it holds; a damaged one
    // is set aside.
    FOpen = TOpenFile();
    FOpen.Day = Day;
    if (QFileInfo::exists(Path) &&
        !ReadFile(
            Path, Day, std::numeric_limits<int64_t>::max(),
            [](const QString&) { return -1; },
            [](int32_t, int64_t, uint64_t) {}, FOpen)) {
      SetAside(Path);
      FOpen = TOpenFile();
      FOpen.Day = Day;
    }
  }
  if (!QDir().mkpath(FFolder)) return QStringLiteral("Ordner nicht anlegbar");

  QByteArray Bytes;
  if (FOpen.ValidLength == 0) Bytes = MinuteFileHeader();
  QByteArray Payload;
  Payload.reserve(4 + qsizetype(Entries.size()) * EntryBytes);
  AppendLe32(Payload, uint32_t(Minute));
  QHash<QString, uint16_t> Added;
  for (const TEntry& E : Entries) {
    auto It = FOpen.Index.constFind(E.Key);
    if (It == FOpen.Index.cend()) {
      if (FOpen.Index.size() > 65535) continue;  // no index left this day
      It = FOpen.Index.insert(E.Key, uint16_t(FOpen.Index.size()));
      QByteArray Target;
      AppendLe16(Target, It.value());
      Target += E.Key.toUtf8();
      Bytes += MinuteFileRecord(TargetRecord, Target);
      Added.insert(E.Key, It.value());
    }
    AppendLe16(Payload, It.value());
    AppendLe64(Payload, E.Packed);
  }
  Bytes += MinuteFileRecord(MinuteRecord, Payload);

  QString Reason;
  const int Fd = OpenRegularFile(Path, O_WRONLY | O_CREAT, 0644, Reason);
  bool Written = false;
  if (Fd >= 0) {
    // Whatever follows the last whole record (a record cut short by a
    // kill) is overwritten, so the file stays readable to its end.
    Written = ftruncate(Fd, FOpen.ValidLength) == 0 &&
              lseek(Fd, FOpen.ValidLength, SEEK_SET) >= 0 &&
              WriteAll(Fd, Bytes);
    if (!Written) Reason = SystemErrorText(errno);
    ::close(Fd);
  }
  if (!Written) {
    // The indices of this write are not in the file.
    for (auto It = Added.cbegin(); It != Added.cend(); ++It)
      FOpen.Index.remove(It.key());
    return Reason;
  }
  FOpen.ValidLength += Bytes.size();
  return {};
}

void TMinuteHistoryFile::DeleteBefore(QDate Day) {
  const QStringList Names = QDir(FFolder).entryList(
      {Prefix + QStringLiteral("*") + Suffix}, QDir::Files, QDir::Name);
  for (const QString& Name : Names) {
    const QDate FileDay = QDate::fromString(Name.mid(Prefix.size(), 10),
                                            QStringLiteral("yyyy-MM-dd"));
    if (FileDay.isValid() && FileDay < Day)
      QFile::remove(FFolder + QLatin1Char('/') + Name);
  }
}
