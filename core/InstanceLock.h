#pragma once
// One program per INI file: two programs on the same configuration would
// both append to the same logs, and the last to end would overwrite the
// other's target list. The desktop program and the agent both hold a lock
// file beside the INI file ("Zentrovia.ini.lock") while they run. The lock
// belongs to the file itself, not to the way a program names it: a
// symbolic link to it, a link to its folder or "./a/../Zentrovia.ini" meet
// the same lock file, beside the file the links lead to.

#include <QLockFile>
#include <QString>

#include <memory>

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
  std::unique_ptr<QLockFile> FLock;  // from TryLock on
};

// The INI file's path with every symbolic link, "." and ".." resolved (as
// far as the path exists; a link that leads nowhere yet is followed to
// where it points).
QString ResolvedIniPath(const QString& IniPath);
