// One program per INI file: the lock beside it refuses a second holder and
// names the first, and a lock left by a program that died is taken over.
#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "InstanceLock.h"

namespace {

// The id of a process that has ended (and been reaped), so nothing runs
// under it any more.
qint64 DeadPid() {
  const pid_t Child = fork();
  if (Child == 0) _exit(0);
  int Status = 0;
  waitpid(Child, &Status, 0);
  return Child;
}

TEST(InstanceLock, SecondHolderIsRefusedWithTheFirstNamed) {
  QTemporaryDir Dir;
  const QString Ini = Dir.filePath("Zentrovia.ini");
  TInstanceLock First(Ini);
  ASSERT_TRUE(First.TryLock());
  TInstanceLock Second(Ini);
  EXPECT_FALSE(Second.TryLock());
  const QString Text = Second.RefusalText();
  EXPECT_TRUE(
      Text.contains(QString::number(QCoreApplication::applicationPid())))
      << Text.toStdString();
  EXPECT_TRUE(Text.contains(Ini)) << Text.toStdString();
}

TEST(InstanceLock, ALockOfADeadProgramIsTakenOver) {
  QTemporaryDir Dir;
  const QString Ini = Dir.filePath("Zentrovia.ini");
  QFile Stale(Ini + ".lock");
  ASSERT_TRUE(Stale.open(QIODevice::WriteOnly));
  Stale.write(QByteArray::number(DeadPid()) + "\nkp-zentrovia\n" +
              QSysInfo::machineHostName().toUtf8() + "\n");
  Stale.close();
  TInstanceLock Lock(Ini);
  EXPECT_TRUE(Lock.TryLock());
}

TEST(InstanceLock, AFolderThatCannotHoldALockIsSaid) {
  QTemporaryDir Dir;
  QFile Blocker(Dir.filePath("file"));
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  // A file stands where the configuration folder should be.
  TInstanceLock Lock(Dir.filePath("file/Zentrovia.ini"));
  EXPECT_FALSE(Lock.TryLock());
  EXPECT_TRUE(Lock.RefusalText().contains("Sperrdatei"));
}

}  // namespace
