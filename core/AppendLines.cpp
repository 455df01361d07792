// Appending a batch of lines to a log file in one write.
#include "AppendLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileChecks.h"

namespace {

[[noreturn]] void ThrowWriteError(const QString& FileName,
                                  const QString& Reason) {
  throw EFileWriteError(QStringLiteral("%1: %2")
                            .arg(QDir::toNativeSeparators(FileName), Reason)
                            .toStdString());
}

// Whether the last byte of a file that is not empty is a line end; a log
// that another program or a crash left without one must not glue the next
// line onto its last. A file opened for writing only cannot be asked.
bool EndsWithLineEnd(int Fd, off_t Size) {
  char Last = '\n';
  return Size == 0 || pread(Fd, &Last, 1, Size - 1) != 1 || Last == '\n';
}

}  // namespace

void AppendLinesUtf8(const QString& FileName, const QString& Header,
                     const QStringList& Lines) {
  if (Lines.isEmpty()) return;
  const QFileInfo Info(FileName);
  if (!QDir().mkpath(Info.absolutePath()))
    throw EFileWriteError(
        QStringLiteral("Ordner %1 kann nicht angelegt werden")
            .arg(QDir::toNativeSeparators(Info.absolutePath()))
            .toStdString());
  const bool Existed = Info.exists();  // follows a symbolic link

  QString Reason;
  int Fd = OpenRegularFile(FileName, O_RDWR | O_APPEND | O_CREAT, 0666, Reason);
  if (Fd < 0 && Reason == SystemErrorText(EACCES))
    Fd = OpenRegularFile(FileName, O_WRONLY | O_APPEND | O_CREAT, 0666, Reason);
  if (Fd < 0) ThrowWriteError(FileName, Reason);
  struct stat Stat {};
  fstat(Fd, &Stat);
  const off_t OldSize = Stat.st_size;
  // An empty file is begun like a new one.
  const bool IsNew = OldSize == 0;

  const QLatin1StringView LineEnd("\r\n");
  qsizetype Size = 2 + Header.size() + 2;
  for (const QString& Line : Lines) Size += Line.size() + 2;
  QString Text;
  Text.reserve(Size);  // 2000 raw-data lines a second: one allocation
  if (!EndsWithLineEnd(Fd, OldSize)) Text += LineEnd;
  if (IsNew && !Header.isEmpty()) Text += Header + LineEnd;
  for (const QString& Line : Lines) {
    Text += Line;
    Text += LineEnd;
  }
  QByteArray Bytes = Text.toUtf8();
  if (IsNew) Bytes.prepend("\xEF\xBB\xBF");

  // One write of the whole batch; a short one (disk full) is cut off again,
  // so that no broken line stays in the file and the caller may write the
  // same lines again later.
  if (!WriteAll(Fd, Bytes)) {
    const int Error = errno;
    // Should the cut fail, the next append starts on a line of its own.
    [[maybe_unused]] const int Cut = ftruncate(Fd, OldSize);
    close(Fd);
    if (!Existed) QFile::remove(FileName);
    ThrowWriteError(FileName, SystemErrorText(Error));
  }
  if (close(Fd) != 0) ThrowWriteError(FileName, SystemErrorText(errno));
}
