#include "InstanceLock.h"

#include <QDir>
#include <QFileInfo>

TInstanceLock::TInstanceLock(const QString& IniPath)
    : FIniPath(IniPath), FLock(IniPath + QStringLiteral(".lock")) {
  // A lock is stale only when its process is gone, never by its age: the
  // program runs for weeks.
  FLock.setStaleLockTime(0);
}

bool TInstanceLock::TryLock() {
  QDir().mkpath(QFileInfo(FIniPath).absolutePath());
  return FLock.tryLock(0);
}

QString TInstanceLock::RefusalText() const {
  const QString File = QDir::toNativeSeparators(FIniPath);
  qint64 Pid = 0;
  QString Host;
  QString Program;
  if (FLock.error() == QLockFile::LockFailedError &&
      FLock.getLockInfo(&Pid, &Host, &Program))
    return QStringLiteral(
               "KP-Zentrovia läuft bereits mit der Einstellungsdatei %1 "
               "(%2, Prozess %3 auf %4). Bitte jenes Programm verwenden oder "
               "zuerst beenden.")
        .arg(File, Program, QString::number(Pid), Host);
  return QStringLiteral(
             "Die Sperrdatei der Einstellungsdatei %1 kann nicht angelegt "
             "werden (%2.lock).")
      .arg(File, File);
}
