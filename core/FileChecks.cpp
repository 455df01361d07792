#include "FileChecks.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray NativePath(const QString& Path) { return QFile::encodeName(Path); }

QString KindReason(mode_t Mode) {
  return S_ISDIR(Mode) ? QStringLiteral("das ist ein Ordner")
                       : QStringLiteral("keine normale Datei");
}

// A name beside Target that no other file has: the file is created there
// exclusively, so a second program's temporary file is never overwritten.
int CreateTemporaryBeside(const QByteArray& Target, QByteArray& Temporary) {
  for (int Attempt = 0; Attempt < 16; ++Attempt) {
    Temporary = Target + ".tmp" +
                QByteArray::number(QRandomGenerator::global()->generate(), 36);
    // 0666 minus the umask, as for any new file of the user.
    const int Fd =
        open(Temporary.constData(),
             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (Fd >= 0 || errno != EEXIST) return Fd;
  }
  return -1;
}

}  // namespace

QString SystemErrorText(int Errno) {
  static const struct {
    int Errno;
    const char* Text;
  } Reasons[] = {
      {ENOSPC, "Kein Platz auf dem Datenträger"},
      {EDQUOT, "Speicherkontingent des Benutzers erschöpft"},
      {EFBIG, "Datei zu groß"},
      {EACCES, "Zugriff verweigert"},
      {EPERM, "Zugriff verweigert"},
      {EROFS, "Datenträger ist schreibgeschützt"},
      {ENOENT, "Datei oder Ordner nicht vorhanden"},
      {ENOTDIR, "ein Teil des Pfades ist kein Ordner"},
      {EISDIR, "das ist ein Ordner"},
      {EIO, "Ein-/Ausgabefehler des Datenträgers"},
      {ENAMETOOLONG, "Pfad zu lang"},
      {EMFILE, "zu viele offene Dateien"},
      {ENFILE, "zu viele offene Dateien"},
      {EBUSY, "Datei ist gerade belegt"},
      {ETXTBSY, "Datei ist gerade belegt"},
      {ELOOP, "zu viele symbolische Verknüpfungen im Pfad"},
      {EEXIST, "Datei ist schon vorhanden"},
      {ENOMEM, "nicht genug Arbeitsspeicher"},
      {ENXIO, "Gerät nicht vorhanden"},
      {ENODEV, "Gerät nicht vorhanden"},
      {EAGAIN, "vorübergehend nicht verfügbar"},
      {EINVAL, "ungültiger Vorgang für diese Datei"},
      {ESTALE, "Netzwerk-Dateisystem nicht mehr erreichbar"},
  };
  for (const auto& Reason : Reasons)
    if (Reason.Errno == Errno) return QString::fromUtf8(Reason.Text);
  // The system's own text is English whatever the locale; the code's name
  // ("ENOMEDIUM") still lets an administrator look it up.
  const char* Name = strerrorname_np(Errno);
  return Name ? QStringLiteral("Systemfehler %1 (%2)")
                    .arg(Errno)
                    .arg(QLatin1String(Name))
              : QStringLiteral("Systemfehler %1").arg(Errno);
}

QString NotARegularFileReason(const QString& Path) {
  struct stat Info {};
  if (stat(NativePath(Path).constData(), &Info) != 0) return {};
  return S_ISREG(Info.st_mode) ? QString() : KindReason(Info.st_mode);
}

int OpenRegularFile(const QString& Path, int Flags, mode_t Mode,
                    QString& Reason) {
  // Non-blocking, so that a pipe without a writer (or, for writing, without
  // a reader) cannot hold the program here; the type is checked on the
  // open file, so nothing can be swapped in between.
  const int Fd = open(NativePath(Path).constData(),
                      Flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, Mode);
  if (Fd < 0) {
    // A pipe opened for writing without a reader.
    Reason = errno == ENXIO ? QStringLiteral("keine normale Datei")
                            : SystemErrorText(errno);
    return -1;
  }
  struct stat Info {};
  if (fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    Reason = KindReason(Info.st_mode);
    close(Fd);
    return -1;
  }
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  return Fd;
}

bool OpenRegularFileForReading(const QString& Path, QFile& File,
                               QString& Reason) {
  const int Fd = OpenRegularFile(Path, O_RDONLY, 0, Reason);
  if (Fd < 0) return false;
  if (!File.open(Fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    Reason = SystemErrorText(errno);
    close(Fd);
    return false;
  }
  return true;
}

QString ReadRegularFile(const QString& Path, qint64 MaxBytes,
                        QByteArray& Bytes) {
  QFile File;
  QString Reason;
  if (!OpenRegularFileForReading(Path, File, Reason)) return Reason;
  if (File.size() > MaxBytes)
    return QStringLiteral("Datei ist zu groß (höchstens %1 MB)")
        .arg(MaxBytes / (1024 * 1024));
  // What the file holds: read(n) takes a buffer of n bytes first, the
  // whole limit for every read of a small file.
  Bytes = File.read(qMin(File.size(), MaxBytes) + 1);
  if (File.error() != QFileDevice::NoError)
    return QStringLiteral("Lesefehler: ") + SystemErrorText(errno);
  return {};
}

bool WriteAll(int Fd, const QByteArray& Bytes) {
  const char* Data = Bytes.constData();
  qsizetype Left = Bytes.size();
  while (Left > 0) {
    const ssize_t Written = write(Fd, Data, size_t(Left));
    if (Written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Data += Written;
    Left -= Written;
  }
  return true;
}

QString ReplaceFileContent(const QString& Path, const QByteArray& Bytes) {
  if (const QString Kind = NotARegularFileReason(Path); !Kind.isEmpty())
    return Kind;
  // Through a symbolic link the file it names is replaced, not the link.
  const QFileInfo Info(Path);
  const QByteArray Target =
      NativePath(Info.isSymLink() ? Info.canonicalFilePath() : Path);
  struct stat Old {};
  const bool Exists = stat(Target.constData(), &Old) == 0;

  QByteArray Temporary;
  const int Fd = CreateTemporaryBeside(Target, Temporary);
  if (Fd < 0) return SystemErrorText(errno);
  int Error = 0;
  if (!WriteAll(Fd, Bytes) || (Exists && fchmod(Fd, Old.st_mode) != 0) ||
      fsync(Fd) != 0)
    Error = errno;
  if (close(Fd) != 0 && Error == 0) Error = errno;
  if (Error == 0 && rename(Temporary.constData(), Target.constData()) != 0)
    Error = errno;
  if (Error == 0) return {};
  unlink(Temporary.constData());
  return SystemErrorText(Error);
}
