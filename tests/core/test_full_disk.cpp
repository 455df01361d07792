// A full disk while the session writes: exports and the INI file keep their
// old content whole, the user is told the file and the reason, and what is
// still unwritten at the end is counted on stderr.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "FileChecks.h"
#include "FileSizeLimit.h"
#include "NetNs.h"
#include "QtPrinters.h"
#include "TestSession.h"

namespace {

// Each test puts a session in a place where writing fails, then compares the bytes on disk and the
// messages with what stood there before. TTestSession supplies the session with its folder and
// collects its status texts and messages, while a TFileSizeLimit in an inner block makes writes
// fail just for the calls inside it. The tmpfs test does the same with a plain TMonitorSession in
// a child process and brings its findings back as bytes. ReadAll gives an empty array when the
// file cannot be opened, so a vanished file differs from any non-empty expected content.
QByteArray ReadAll(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Hidden and system entries are listed too, since a temporary file whose name begins with a dot
// would otherwise go unnoticed.
QStringList FilesIn(const QString& Folder) {
  return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

TEST(SystemErrorText, GermanReasonsForTheCommonFailures) {
  const struct {
    int Errno;
    const char* Text;
  } Cases[] = {
      {ENOSPC, "Kein Platz auf dem Datenträger"},
      {EDQUOT, "Speicherkontingent des Benutzers erschöpft"},
      {EFBIG, "Datei zu groß"},
      {EACCES, "Zugriff verweigert"},
      {EROFS, "Datenträger ist schreibgeschützt"},
      {EISDIR, "das ist ein Ordner"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(SystemErrorText(C.Errno), QString::fromUtf8(C.Text)) << C.Errno;
  // A code without a German text of its own falls back to its number and symbolic name, so the
  // user still has something to quote.
  EXPECT_EQ(SystemErrorText(EXDEV), "Systemfehler 18 (EXDEV)");
}

// Whatever the code, the reason stands in a German message: the system's
// own English text never shows.
TEST(SystemErrorText, NeverTheSystemsEnglishText) {
  // Runs through 1 to 133, the range of Linux error numbers. Gaps in it count as well, because
  // strerror gives an English text for them too.
  for (int Errno = 1; Errno < 134; ++Errno) {
    const QString Text = SystemErrorText(Errno);
    EXPECT_FALSE(Text.contains(QString::fromLocal8Bit(std::strerror(Errno))))
        << qPrintable(Text);
  }
}

// Both exports write the same way; a new file and an existing one.
TEST(FullDisk, ExportLeavesNoFileOrTheOldOneWhole) {
  const struct {
    const char* What;
    bool Existing;
    bool TargetList;
  } Cases[] = {
      {"table, new file", false, false},
      {"table, existing file", true, false},
      {"target list, new file", false, true},
      {"target list, existing file", true, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestSession S;
    S.Open();
    QStringList Many;
    for (int I = 1; I <= 200; ++I)
      Many.append(QString("10.0.%1.%2").arg(I / 250).arg(I % 250 + 1));
    S->AddTargets(Many, {}, ckIcmp, 0, "Liste");
    const QString Export = S.Folder() + "/export.csv";
    const QByteArray Old = "alter Inhalt\r\n";
    if (C.Existing) {
      QFile File(Export);
      ASSERT_TRUE(File.open(QIODevice::WriteOnly));
      File.write(Old);
    }
    // Drops what opening and adding reported, so that the later check sees the statuses of the
    // export alone.
    S.Statuses.clear();
    QString Failure;
    {
      const TFileSizeLimit Full(1024);  // far less than the export needs
      if (C.TargetList) {
        S->ExportTargetList(Export);
        // The target list export reports its failure as a user message, whereas the table export
        // returns it. value(0) yields an empty string if no message came, so the comparison fails
        // instead of reading past the list.
        Failure = S.Messages.value(0);
      } else {
        QList<QStringList> Rows{{"Adresse"}};
        for (const QString& A : Many) Rows.append({A});
        Failure = S->ExportTable(Export, Rows).Text;
      }
    }
    EXPECT_EQ(Failure, "Datei konnte nicht geschrieben werden: " + Export +
                           " (Datei zu groß)");
    // Leaving out the first letter matches both "Exportiert" and "exportiert": no success may be
    // reported after a failed write.
    EXPECT_TRUE(S.Statuses.filter("xportiert").isEmpty())
        << S.Statuses.join('|').toStdString();
    if (C.Existing)
      EXPECT_EQ(ReadAll(Export), Old);
    else
      EXPECT_FALSE(QFile::exists(Export));
    // No temporary file is left behind either.
    EXPECT_EQ(FilesIn(S.Folder()).filter("export"),
              C.Existing ? QStringList{"export.csv"} : QStringList());
  }
}

TEST(FullDisk, AFailedSaveIsToldAndLeavesTheIniFileWhole) {
  TTestSession S;
  S.Open();
  S->AddTargets({"127.0.0.1"}, "Schleife", ckIcmp, 0, "127.0.0.1");
  // Adding the first target has already saved the INI file, and this copy is the state the failed
  // save must preserve. The check for the address below rules out comparing two empty contents
  // later.
  const QByteArray Saved = S.IniBytes();
  ASSERT_TRUE(Saved.contains("Adresse=127.0.0.1"));
  S.Statuses.clear();
  {
    // The limit ends with this block, before the file is read back and compared.
    const TFileSizeLimit Full(64);
    S->AddTargets({"127.0.0.2"}, {}, ckIcmp, 0, "127.0.0.2");
  }
  EXPECT_TRUE(S.Statuses.contains(
      "Einstellungen konnten nicht gespeichert werden: " + S.IniPath() +
      ": Datei zu groß"))
      << S.Statuses.join('|').toStdString();
  EXPECT_EQ(S.IniBytes(), Saved);
}

// A real full disk: a tiny tmpfs in a mount namespace of a child's own.
TEST(FullDisk, NoSpaceLeftIsNamedInGerman) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  const QByteArray Out = NetNs::RunInChild([&]() -> QByteArray {
    // The new namespace alone is not enough: where mounts are shared, the tmpfs would still
    // propagate to the parent's namespace. Making the whole tree private first keeps it in the
    // child. A result that begins with "!" marks a step of the setup that failed, which the parent
    // tells apart from status texts.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "!no mount namespace";
    const QString Disk = Dir.path();
    if (mount("tmpfs", QFile::encodeName(Disk).constData(), "tmpfs", 0,
              "size=64k") != 0)
      return "!no tmpfs";
    TMonitorSession::TSetup Setup;
    Setup.IniPath = Disk + "/Zentrovia.ini";
    Setup.DefaultLogDir = Disk + "/Protokoll";
    // The log folder has to exist before the disk is full, so that the later failure comes from
    // writing the log file and not from a missing folder.
    QDir().mkpath(Setup.DefaultLogDir);
    TMonitorSession Session(Setup);
    QStringList Statuses;
    QObject::connect(&Session, &TMonitorSession::Message,
                     [&](const TOutcome& O) { Statuses.append(O.Text); });
    Session.Load();
    Session.Save();  // an INI file that exists before the disk is full
    const QByteArray Before = ReadAll(Setup.IniPath);
    // Unbuffered, so that each write reaches the file system at once and its result shows whether
    // space was left. With a buffer, a write could succeed and fail only at the flush.
    QFile Filler(Disk + "/Fueller");
    if (!Filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
      return "!no filler";
    const QByteArray Block(4096, 'x');
    // Ends at the first short or failed write. 64k holds at most 65536 / 4096 = 16 such blocks, so
    // the loop is short.
    while (Filler.write(Block) == Block.size()) {
    }
    Filler.close();
    // This one call needs both files: it logs the added target and saves the settings. Both
    // failures must be reported, each with its own path and reason.
    Session.AddTargets({"127.0.0.1"}, {}, ckIcmp, 0, "127.0.0.1");
    if (ReadAll(Setup.IniPath) != Before) return "!INI file changed";
    return Statuses.join('\n').toUtf8();
  });
  ASSERT_FALSE(Out.startsWith('!')) << Out.constData();
  const QString Statuses = QString::fromUtf8(Out);
  // The child mounted its disk over this same path, so the paths in its messages match although
  // the parent sees none of its files.
  const QString Root = Dir.path();
  EXPECT_TRUE(Statuses.contains(
      "Ausfallprotokoll konnte nicht geschrieben werden: " + Root +
      "/Protokoll/Ausfallprotokoll.csv: Kein Platz auf dem Datenträger"))
      << Out.constData();
  EXPECT_TRUE(Statuses.contains(
      "Einstellungen konnten nicht gespeichert werden: " + Root +
      "/Zentrovia.ini: Kein Platz auf dem Datenträger"))
      << Out.constData();
}

TEST(FullDisk, LinesStillUnwrittenAtTheEndAreCountedOnStderr) {
  TTestSession S;
  // An ordinary file takes the place of the log folder, which makes opening any file below it
  // fail, even for root.
  const QString Blocked = S.Folder() + "/datei";
  QFile File(Blocked);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.close();
  // The log folder is a file: no log line can be written.
  S.WriteIni("[Protokoll]\r\nRohdaten=1\r\nOrdner=" + Blocked +
             "\r\n[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\nAdresse=127.0.0.1\r\n");
  S.Open();
  S->StartMonitoring();
  S->ApplyResults({S.Result(S->Targets().At(0), true)});
  // Captures only what Finish writes. The lines that failed earlier are still pending at this
  // point, among them the raw line of the single result applied above.
  testing::internal::CaptureStderr();
  S->Finish();
  const std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_NE(Err.find("KP-Zentrovia: beim Beenden nicht geschrieben und "
                     "verloren: 1 Zeile(n) des Ausfallprotokolls, 1 "
                     "Rohdatenzeile(n)\n"),
            std::string::npos)
      << Err;
}

// The counterpart with a writable log folder: here stderr must be exactly empty, not merely free
// of the loss message.
TEST(FullDisk, NothingIsSaidAtTheEndWhenAllWasWritten) {
  TTestSession S;
  S.Open();
  S->AddTargets({"127.0.0.1"}, {}, ckIcmp, 0, "127.0.0.1");
  testing::internal::CaptureStderr();
  S->Finish();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
