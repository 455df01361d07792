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

// Every other name of the INI file meets the lock of the file itself, in
// both orders.
TEST(InstanceLock, AnotherSpellingOfTheSameFileIsRefused) {
  const struct {
    const char* What;
    bool FileExists;
    // Makes the other name in Dir (which holds "real/Zentrovia.ini").
    QString (*Spell)(const QDir& Dir);
  } Cases[] = {
      {"a symbolic link to the file", true,
       [](const QDir& Dir) {
         QFile::link(Dir.filePath("real/Zentrovia.ini"),
                     Dir.filePath("link.ini"));
         return Dir.filePath("link.ini");
       }},
      {"a chain of two links", true,
       [](const QDir& Dir) {
         QFile::link(Dir.filePath("real/Zentrovia.ini"),
                     Dir.filePath("first.ini"));
         QFile::link(Dir.filePath("first.ini"), Dir.filePath("second.ini"));
         return Dir.filePath("second.ini");
       }},
      {"a link to the folder", true,
       [](const QDir& Dir) {
         QFile::link(Dir.filePath("real"), Dir.filePath("folder"));
         return Dir.filePath("folder/Zentrovia.ini");
       }},
      {"dot-dot through another folder", true,
       [](const QDir& Dir) {
         Dir.mkpath("a");
         return Dir.path() + "/./a/../real/Zentrovia.ini";
       }},
      {"doubled slashes", true,
       [](const QDir& Dir) { return Dir.path() + "//real//Zentrovia.ini"; }},
      {"a link to a file not written yet", false,
       [](const QDir& Dir) {
         QFile::link(Dir.filePath("real/Zentrovia.ini"),
                     Dir.filePath("link.ini"));
         return Dir.filePath("link.ini");
       }},
  };
  for (const auto& C : Cases)
    for (const bool RealFirst : {true, false}) {
      SCOPED_TRACE(std::string(C.What) + (RealFirst ? ", real first" : ""));
      QTemporaryDir Temp;
      const QDir Dir(Temp.path());
      ASSERT_TRUE(Dir.mkpath("real"));
      const QString Real = Dir.filePath("real/Zentrovia.ini");
      if (C.FileExists) {
        QFile File(Real);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
      }
      const QString Other = C.Spell(Dir);
      TInstanceLock First(RealFirst ? Real : Other);
      ASSERT_TRUE(First.TryLock());
      TInstanceLock Second(RealFirst ? Other : Real);
      EXPECT_FALSE(Second.TryLock());
      EXPECT_TRUE(Second.RefusalText().contains("läuft bereits"))
          << Second.RefusalText().toStdString();
      // Beside the file itself, nowhere else.
      EXPECT_TRUE(QFile::exists(Real + ".lock"));
      EXPECT_EQ(Dir.entryList({"*.lock"}, QDir::Files | QDir::Hidden),
                QStringList());
    }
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
