#pragma once
// What every fuzz target shares: the bytes of one input as text, checks of
// a property that stop the run with both values printed (libFuzzer keeps
// the input as a crash), a scratch folder for the readers that take a file,
// and the Qt set-up the program's code expects (German regional settings,
// as the tests use).
//
// A target is one file, fuzz/fuzz_<name>.cpp (fuzz_ipv4.cpp is the model
// for a text parser): include this header, call fuzz::InitQt in
//   extern "C" int LLVMFuzzerInitialize(int*, char*** Argv)
// check the grammar's properties in
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
// and put a few real examples into fuzz/corpus/<name>/. CMake and
// fuzz/run.sh find it by its name; fuzz/run.sh gives every input up to
// 16 KB unless its max_len names a shorter limit.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

// The input as a file read decodes it: UTF-8, invalid sequences becoming
// U+FFFD.
inline QString Utf8Text(const uint8_t* Data, size_t Size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(Data),
                           static_cast<qsizetype>(Size));
}

inline QByteArray Bytes(const uint8_t* Data, size_t Size) {
  return QByteArray(reinterpret_cast<const char*>(Data),
                    static_cast<qsizetype>(Size));
}

// A text for a failure report: printable ASCII as it is, everything else as
// \uXXXX, cut after 300 characters.
inline std::string Shown(const QString& Text) {
  std::string Out;
  for (qsizetype I = 0; I < Text.size() && I < 300; ++I) {
    const char16_t C = Text[I].unicode();
    if (C >= 0x20 && C < 0x7F && C != u'\\') {
      Out += static_cast<char>(C);
    } else {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04X", unsigned(C));
      Out += Escape;
    }
  }
  if (Text.size() > 300) Out += "…";
  return Out;
}
inline std::string Shown(const std::string& Text) { return Text; }
inline std::string Shown(const QByteArray& Bytes) {
  return Shown(QString::fromLatin1(Bytes));
}
inline std::string Shown(const QStringList& List) {
  std::string Out = "[";
  for (qsizetype I = 0; I < List.size() && I < 20; ++I)
    Out += (I ? ", \"" : "\"") + Shown(List[I]) + "\"";
  if (List.size() > 20) Out += ", …";
  return Out + "] (" + std::to_string(List.size()) + ")";
}
template <typename T>
std::string Shown(const T& Value) {
  return std::to_string(Value);
}

[[noreturn]] inline void Fail(const char* What, const char* File, int Line,
                              const std::string& Detail = {}) {
  std::fprintf(stderr, "\n%s:%d: property does not hold: %s\n%s\n", File, Line,
               What, Detail.c_str());
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(Cond)                                \
  do {                                                  \
    if (!(Cond)) fuzz::Fail(#Cond, __FILE__, __LINE__); \
  } while (0)

#define FUZZ_CHECK_EQ(A, B)                                \
  do {                                                     \
    const auto& FuzzA_ = (A);                              \
    const auto& FuzzB_ = (B);                              \
    if (!(FuzzA_ == FuzzB_))                               \
      fuzz::Fail(#A " == " #B, __FILE__, __LINE__,         \
                 "  left:  " + fuzz::Shown(FuzzA_) +       \
                     "\n  right: " + fuzz::Shown(FuzzB_)); \
  } while (0)

namespace fuzz {

// A folder of the run's own, removed at exit; readers that take a path get
// their input written there. In memory where the system has a tmpfs: the
// INI writer syncs every file to disk, which would cost more than the
// parsing it exercises.
inline const QTemporaryDir& Scratch() {
  static const QTemporaryDir Dir(
      (QFileInfo(QStringLiteral("/dev/shm")).isWritable()
           ? QStringLiteral("/dev/shm")
           : QDir::tempPath()) +
      QStringLiteral("/zentrovia-fuzz-XXXXXX"));
  return Dir;
}

inline QString WriteScratchFile(const QString& Name, const QByteArray& Bytes) {
  const QString Path = Scratch().filePath(Name);
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      File.write(Bytes) != Bytes.size())
    Fail("scratch file written", __FILE__, __LINE__, Shown(Path));
  return Path;
}

inline void RemoveScratchFile(const QString& Name) {
  QFile::remove(Scratch().filePath(Name));
}

// Qt as the program runs it: an application object (created once, for the
// whole run) and German regional settings; no user folder is touched.
// The application gets the program name alone: libFuzzer's own switches
// are not Qt's.
template <typename TApp = QCoreApplication>
void InitQt(char** Argv) {
  static int AppArgc = 1;
  static char* AppArgv[] = {Argv[0], nullptr};
  static std::unique_ptr<TApp> App(new TApp(AppArgc, AppArgv));
  QStandardPaths::setTestModeEnabled(true);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  if (!Scratch().isValid()) Fail("scratch folder made", __FILE__, __LINE__);
}

}  // namespace fuzz
