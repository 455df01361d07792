// The backlogs of the outage log and the raw data on a real disk that is
// full, then has a little room, then enough: they drain in order as space
// comes free, and what was dropped at their caps is counted and said. The
// disk is a small tmpfs in a mount namespace of a child process's own.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include "FileSink.h"
#include "NetNs.h"
#include "OutageLog.h"
#include "QtPrinters.h"
#include "RawDataLog.h"
#include "TargetList.h"

namespace {

// The disk of a test: a tmpfs of SizeText on Folder, in a mount namespace
// of the calling process (a child of the test's own).
class TSmallDisk {
 public:
  TSmallDisk(const QString& Folder, const char* SizeText) : FFolder(Folder) {
    const QByteArray Options = QByteArray("size=") + SizeText;
    FFailure =
        unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            ? "!no mount namespace"
        : mount("tmpfs", QFile::encodeName(Folder).constData(), "tmpfs", 0,
                Options.constData()) != 0
            ? "!no tmpfs"
            : "";
  }
  ~TSmallDisk() { umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH); }
  const QByteArray& Failure() const { return FFailure; }

  // Fills the disk up to Free bytes left (0: completely).
  void LeaveFree(qint64 Free) {
    QFile::remove(FillerPath());
    QFile Filler(FillerPath());
    if (!Filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    const QByteArray Block(4096, 'x');
    while (FreeBytes() > Free + Block.size() &&
           Filler.write(Block) == Block.size()) {
    }
  }
  void FreeAll() { QFile::remove(FillerPath()); }

 private:
  QString FillerPath() const { return FFolder + "/Fueller"; }
  qint64 FreeBytes() const {
    struct statvfs S {};
    statvfs(QFile::encodeName(FFolder).constData(), &S);
    return qint64(S.f_bavail) * qint64(S.f_frsize);
  }

  QString FFolder;
  QByteArray FFailure;
};

// The lines of a log file without its byte-order mark and header.
QStringList LinesOf(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return {};
  QStringList Lines = QString::fromUtf8(File.readAll()).split("\r\n");
  if (!Lines.isEmpty()) Lines.removeFirst();  // the header
  if (!Lines.isEmpty() && Lines.last().isEmpty()) Lines.removeLast();
  return Lines;
}

// What the child found, or "!" and what went wrong.
QByteArray Check(bool Ok, const QByteArray& What) {
  return Ok ? QByteArray() : "!" + What + "\n";
}

TEST(LogBacklog, RawDataDrainsInOrderAsSpaceComesFreeAndCountsWhatWasDropped) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  const QByteArray Out = NetNs::RunInChild([&]() -> QByteArray {
    TSmallDisk Disk(Dir.path(), "14m");
    if (!Disk.Failure().isEmpty()) return Disk.Failure();
    const QString LogDir = Dir.path() + "/Protokoll";
    TTargetList List;
    const TTarget& T =
        List.Create("127.0.0.1", "", ckIcmp, 0, true, tsUnknown, 0);
    TRawDataLog Raw(DiskFiles());
    constexpr int Count = TRawDataLog::MaxPendingLines + 7000;
    for (int I = 0; I < Count; ++I) {
      TProbeResult R;
      R.Id = T.Id;
      R.Time = 46000.25 + I / MSecsPerDay;  // one day, one file
      R.Ok = true;
      R.RTT = 1;
      Raw.Buffer(T, R);
    }
    QStringList All;
    for (const TRawEntry& E : Raw.Pending()) All.append(E.Line);
    const QStringList Kept = All.mid(7000);  // the newest beyond the cap
    QByteArray Found;

    Disk.LeaveFree(0);
    Found += Check(!Raw.Flush(LogDir).isEmpty(), "a full disk took lines");
    Found += Check(Raw.DroppedLines() == 7000, "7000 dropped at the cap");
    const QString Begun = Raw.TakeDropNotice();
    Found += Check(Begun.startsWith("Rohdaten: mehr als 100000 Zeilen"),
                   Begun.toUtf8());
    Found += Check(Raw.TakeDropNotice().isEmpty(), "said twice");

    // Room for about a fifth of the backlog: that much is written now.
    Disk.FreeAll();
    Disk.LeaveFree(2 << 20);
    Found += Check(!Raw.Flush(LogDir).isEmpty(), "all fit in 2 MB");
    const QString File = RawLogPathIn(LogDir, 46000.25);
    const QStringList Part = LinesOf(File);
    Found +=
        Check(Part.size() > 10000 && Part.size() < Kept.size() / 2,
              "written while space lasted: " + QByteArray::number(Part.size()));
    Found += Check(Part == Kept.mid(0, Part.size()), "in order, once each");
    Found += Check(Raw.Pending().size() == Kept.size() - Part.size(),
                   "the rest waits");

    Disk.FreeAll();
    Found += Check(Raw.Flush(LogDir).isEmpty(), "room for the rest");
    Found += Check(LinesOf(File) == Kept, "the whole backlog in order");
    const QString Ended = Raw.TakeDropNotice();
    Found += Check(Ended ==
                       "Rohdaten: Schreiben gelingt wieder; 7000 Zeilen "
                       "gingen verloren.",
                   Ended.toUtf8());
    return Found;
  });
  EXPECT_TRUE(Out.isEmpty()) << Out.constData();
}

TEST(LogBacklog,
     OutageLogDrainsInOrderAsSpaceComesFreeAndCountsWhatWasDropped) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  const QByteArray Out = NetNs::RunInChild([&]() -> QByteArray {
    TSmallDisk Disk(Dir.path(), "4m");
    if (!Disk.Failure().isEmpty()) return Disk.Failure();
    const QString LogDir = Dir.path() + "/Protokoll";
    QDir().mkpath(LogDir);
    TOutageLog Log(DiskFiles());
    Disk.LeaveFree(0);
    constexpr int Count = TOutageLog::MaxPendingLines + 300;
    QList<TMonEvent> Events;
    for (int I = 0; I < Count; ++I)
      Events.append({.Time = 46000.25 + I / SecsPerDay,
                     .Kind = ekDown,
                     .Target = QStringLiteral("Ziel %1").arg(I),
                     .Address = "127.0.0.1",
                     .Details = QString(40, 'x')});
    QByteArray Found;
    Found += Check(!Log.Record(Events, LogDir).isEmpty(), "a full disk");
    Found += Check(Log.DroppedLines() == 300, "300 dropped at the cap");
    Found += Check(!Log.TakeDropNotice().isEmpty(), "dropping not told");
    QStringList Kept;
    for (int I = 300; I < Count; ++I) Kept.append(EventToCsv(Events[I]));

    Disk.LeaveFree(200 << 10);
    Found += Check(!Log.WritePending(LogDir).isEmpty(), "all fit in 200 kB");
    const QStringList Part = LinesOf(OutageLogPathIn(LogDir));
    Found +=
        Check(Part.size() > 1000 && Part.size() < Kept.size(),
              "written while space lasted: " + QByteArray::number(Part.size()));
    Found += Check(Part == Kept.mid(0, Part.size()), "in order, once each");

    Disk.FreeAll();
    Found += Check(Log.WritePending(LogDir).isEmpty(), "room for the rest");
    Found += Check(LinesOf(OutageLogPathIn(LogDir)) == Kept,
                   "the whole backlog in order");
    Found += Check(Log.TakeDropNotice() ==
                       "Ausfallprotokoll: Schreiben gelingt wieder; 300 "
                       "Zeilen gingen verloren.",
                   "end not told");
    return Found;
  });
  EXPECT_TRUE(Out.isEmpty()) << Out.constData();
}

}  // namespace
