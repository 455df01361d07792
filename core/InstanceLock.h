#pragma once
// One program per INI file: two programs on the same configuration would
// both append to the same logs, and the last to end would overwrite the
// other's target list. The desktop program and the agent both hold a lock
// file beside the INI file ("Zentrovia.ini.lock") while they run.

#include <QLockFile>
#include <QString>

class TInstanceLock {
 public:
  explicit TInstanceLock(const QString& IniPath);
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Takes the lock at once, or fails because another running program holds
  // it. A lock left behind by a program that no longer runs is taken over.
  bool TryLock();
  // Why TryLock failed, in German, naming the holder where known.
  QString RefusalText() const;

 private:
  QString FIniPath;
  QLockFile FLock;
};
