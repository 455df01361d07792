#include "InstanceLock.h"

#include <QDir>
#include <QFileInfo>

namespace {

// As many links in a row as the system itself follows (MAXSYMLINKS).
constexpr int MaxLinkHops = 40;

}  // namespace

QString ResolvedIniPath(const QString& IniPath) {
  QString Path = QFileInfo(IniPath).absoluteFilePath();
  for (int Hop = 0; Hop < MaxLinkHops; ++Hop) {
    const QFileInfo Info(Path);
    if (Info.exists()) return Info.canonicalFilePath();
    if (!Info.isSymLink()) break;
    Path = Info.symLinkTarget();  // a link to a file not written yet
  }
  // Not there (yet): the folder resolved, the name as given.
  const QFileInfo Info(Path);
  const QString Folder = QFileInfo(Info.absolutePath()).canonicalFilePath();
  return Folder.isEmpty() ? QDir::cleanPath(Path)
                          : Folder + QLatin1Char('/') + Info.fileName();
}

TInstanceLock::TInstanceLock(const QString& IniPath) : FIniPath(IniPath) {}

bool TInstanceLock::TryLock() {
  QDir().mkpath(QFileInfo(FIniPath).absolutePath());
  FLock = std::make_unique<QLockFile>(ResolvedIniPath(FIniPath) +
                                      QStringLiteral(".lock"));
  // A lock is stale only when its process is gone, never by its age: the
  // program runs for weeks.
  FLock->setStaleLockTime(0);
  return FLock->tryLock(0);
}

QString TInstanceLock::RefusalText() const {
  // The file the path leads to as well, when it is another spelling.
  QString File = QDir::toNativeSeparators(FIniPath);
  if (const QString Resolved = ResolvedIniPath(FIniPath);
      Resolved != QFileInfo(FIniPath).absoluteFilePath())
    File += QStringLiteral(" → ") + QDir::toNativeSeparators(Resolved);
  qint64 Pid = 0;
  QString Host;
  QString Program;
  if (FLock && FLock->error() == QLockFile::LockFailedError &&
      FLock->getLockInfo(&Pid, &Host, &Program))
    return QStringLiteral(
               "KP-Zentrovia läuft bereits mit der Einstellungsdatei %1 "
               "(%2, Prozess %3 auf %4). Bitte jenes Programm verwenden oder "
               "zuerst beenden.")
        .arg(File, Program, QString::number(Pid), Host);
  const QString LockFile = QDir::toNativeSeparators(
      FLock ? FLock->fileName() : FIniPath + QStringLiteral(".lock"));
  return QStringLiteral(
             "Die Sperrdatei der Einstellungsdatei %1 kann nicht angelegt "
             "werden (%2).")
      .arg(File, LockFile);
}
