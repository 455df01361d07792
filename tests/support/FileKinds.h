#pragma once
// Things that may stand where the program expects a file: a pipe, a
// folder, a device, a file far too large. Opening a pipe blocks until its
// other end is opened, so every call a test makes on such a path runs under
// a watchdog that opens the other end when the call has not returned in
// time (and the test fails instead of hanging).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <thread>

enum class TFileKind { Regular, Fifo, Folder, Device, TooLarge };

inline const char* FileKindName(TFileKind Kind) {
  switch (Kind) {
    case TFileKind::Regular:
      return "regular file";
    case TFileKind::Fifo:
      return "FIFO";
    case TFileKind::Folder:
      return "folder";
    case TFileKind::Device:
      return "character device";
    case TFileKind::TooLarge:
      return "file over the size limit";
  }
  return "?";
}

// Makes Path of that kind; a regular file gets Content, the large one is a
// sparse file of Size bytes (costs nothing on the disk). False on failure.
inline bool MakeFileKind(TFileKind Kind, const QString& Path,
                         const QByteArray& Content = {},
                         qint64 Size = 17 * 1024 * 1024) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  const QByteArray Native = QFile::encodeName(Path);
  switch (Kind) {
    case TFileKind::Regular: {
      QFile File(Path);
      return File.open(QIODevice::WriteOnly) &&
             File.write(Content) == Content.size();
    }
    case TFileKind::Fifo:
      return mkfifo(Native.constData(), 0644) == 0;
    case TFileKind::Folder:
      return QDir().mkpath(Path);
    case TFileKind::Device:
      // A link to a device is what a user can make without being root.
      return symlink("/dev/zero", Native.constData()) == 0;
    case TFileKind::TooLarge: {
      QFile File(Path);
      return File.open(QIODevice::WriteOnly) && File.resize(Size);
    }
  }
  return false;
}

// Runs Call and returns whether it came back within Limit. A call stuck on
// the pipe at FifoPath is released by opening the pipe's other end, so the
// test goes on (and fails).
inline bool ReturnsWithin(std::chrono::milliseconds Limit,
                          const std::function<void()>& Call,
                          const QString& FifoPath = {}) {
  auto Done = std::async(std::launch::async, Call);
  if (Done.wait_for(Limit) == std::future_status::ready) return true;
  if (!FifoPath.isEmpty()) {
    // Both ends at once, so that a stuck reader and a stuck writer are
    // freed; once closed again, the reader sees the end of the data, and a
    // writer's next write fails (with SIGPIPE ignored) instead of waiting.
    std::signal(SIGPIPE, SIG_IGN);
    const int Fd = open(QFile::encodeName(FifoPath).constData(),
                        O_RDWR | O_NONBLOCK | O_CLOEXEC);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (Fd >= 0) close(Fd);
  }
  Done.wait();
  return false;
}
