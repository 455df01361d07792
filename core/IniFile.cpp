#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "AppendLines.h"
#include "FileChecks.h"
#include "IntGrammar.h"
#include "TextFormat.h"

namespace {

// A target list of 2000 targets is a few hundred kilobytes; a file far
// beyond that is not this program's, and reading it whole would freeze it.
constexpr qint64 MaxIniBytes = 16 * 1024 * 1024;

// False with the reason when the file exists but cannot be read whole.
bool ReadWholeFile(const QString& FileName, QByteArray& Bytes,
                   QString& Reason) {
  if (!QFileInfo::exists(FileName)) return true;
  Reason = ReadRegularFile(FileName, MaxIniBytes, Bytes);
  return Reason.isEmpty();
}

// A save that changes nothing must not touch the file: an administrator's
// hand-kept INI file keeps its time stamp, and a program that only reads
// its configuration never rewrites it.
bool HoldsBytes(const QString& FileName, const QByteArray& Bytes) {
  if (!QFileInfo(FileName).isFile()) return false;  // never open a pipe
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly) || File.size() != Bytes.size())
    return false;
  return File.readAll() == Bytes;
}

}  // namespace

TMemIniFile::TMemIniFile(const QString& FileName) : FFileName(FileName) {
  QByteArray Bytes;
  if (!ReadWholeFile(FileName, Bytes, FReadProblem)) return;
  if (Bytes.startsWith("\xEF\xBB\xBF")) Bytes.remove(0, 3);
  const QString Text = QString::fromUtf8(Bytes);
  FIsText = IsTextFileContent(Text);
  TSection* Current = nullptr;
  for (QString Line : Text.split(QLatin1Char('\n'))) {
    if (Line.endsWith(QLatin1Char('\r'))) Line.chop(1);
    // Control characters are blanks in section names and keys as in values,
    // so that what is read is what a save writes back: a NUL in "[\0Ziele]"
    // would otherwise make a section that the next start no longer finds.
    Line = BlankControlChars(Line);
    const QString Trimmed = Line.trimmed();
    if (Trimmed.isEmpty() || Trimmed.startsWith(QLatin1Char(';'))) continue;
    if (Trimmed.startsWith(QLatin1Char('[')) &&
        Trimmed.endsWith(QLatin1Char(']'))) {
      Current = &SectionForWrite(Trimmed.mid(1, Trimmed.size() - 2).trimmed());
      continue;
    }
    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
    if (Eq < 0 || Current == nullptr) continue;
    const QString Key = Line.left(Eq).trimmed();
    if (Key.isEmpty()) continue;
    // A key read twice keeps its first value, as a reader looks it up.
    // A stray carriage return or a NUL in a value must reach neither a
    // probe nor a CSV file.
    if (IndexOfKey(*Current, Key) < 0)
      Current->Entries.append({Key, Line.mid(Eq + 1)});
  }
}

qsizetype TMemIniFile::IndexOfKey(const TSection& S, const QString& Key) {
  for (qsizetype I = 0; I < S.Entries.size(); ++I)
    if (S.Entries[I].Key.compare(Key, Qt::CaseInsensitive) == 0) return I;
  return -1;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(
    const QString& Section) const {
  const auto It = FIndex.constFind(Section.toCaseFolded());
  return It == FIndex.cend() ? nullptr : &FSections[*It];
}

TMemIniFile::TSection& TMemIniFile::SectionForWrite(const QString& Section) {
  const QString Key = Section.toCaseFolded();
  const auto It = FIndex.constFind(Key);
  if (It != FIndex.cend()) return FSections[*It];
  FIndex.insert(Key, FSections.size());
  FSections.append({Section, {}});
  return FSections.last();
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(const QString& Section,
                                                  const QString& Key) const {
  const TSection* S = FindSection(Section);
  if (!S) return nullptr;
  const qsizetype I = IndexOfKey(*S, Key);
  return I < 0 ? nullptr : &S->Entries[I];
}

QString TMemIniFile::ReadString(const QString& Section, const QString& Key,
                                const QString& Default) const {
  const TEntry* E = FindEntry(Section, Key);
  return E ? E->Value : Default;
}

int32_t TMemIniFile::ReadInteger(const QString& Section, const QString& Key,
                                 int32_t Default) const {
  const TEntry* E = FindEntry(Section, Key);
  if (!E) return Default;
  int64_t Value = 0;
  // Blanks around the number, as a hand edit leaves them, are no part of
  // it.
  if (!TryParseIntGrammar(E->Value.trimmed(), Value)) return Default;
  return static_cast<int32_t>(Value);
}

bool TMemIniFile::ReadBool(const QString& Section, const QString& Key,
                           bool Default) const {
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(const QString& Section, const QString& Key,
                              const QString& Value) {
  TSection& S = SectionForWrite(Section);
  const qsizetype I = IndexOfKey(S, Key);
  if (I >= 0)
    S.Entries[I].Value = Value;
  else
    S.Entries.append({Key, Value});
}

void TMemIniFile::WriteInteger(const QString& Section, const QString& Key,
                               int32_t Value) {
  WriteString(Section, Key, QString::number(Value));
}

void TMemIniFile::WriteBool(const QString& Section, const QString& Key,
                            bool Value) {
  WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::EraseSection(const QString& Section) {
  const auto It = FIndex.constFind(Section.toCaseFolded());
  if (It == FIndex.cend()) return;
  TSection& S = FSections[*It];
  S.Erased = true;
  S.Entries.clear();
  FIndex.erase(It);
}

bool TMemIniFile::SectionExists(const QString& Section) const {
  return FindSection(Section) != nullptr;
}

QStringList TMemIniFile::ReadSections() const {
  QStringList Names;
  for (const TSection& S : FSections)
    if (!S.Erased) Names.append(S.Name);
  return Names;
}

void TMemIniFile::UpdateFile() const {
  // What was built without the file's content would replace all of it.
  if (!FReadProblem.isEmpty())
    throw EFileWriteError(
        QStringLiteral("%1: %2 – die Datei bleibt unverändert")
            .arg(QDir::toNativeSeparators(FFileName), FReadProblem)
            .toStdString());
  QString Text;
  for (const TSection& S : FSections) {
    if (S.Erased) continue;
    Text +=
        QLatin1Char('[') + BlankControlChars(S.Name) + QStringLiteral("]\r\n");
    // A line break inside a value would end it and begin a line of its
    // own, which the next read takes for a key or a section.
    for (const TEntry& E : S.Entries)
      Text += BlankControlChars(E.Key) + QLatin1Char('=') +
              BlankControlChars(E.Value) + QStringLiteral("\r\n");
    Text += QStringLiteral("\r\n");
  }
  QByteArray Bytes("\xEF\xBB\xBF");
  Bytes += Text.toUtf8();
  if (HoldsBytes(FFileName, Bytes)) return;
  QDir().mkpath(QFileInfo(FFileName).absolutePath());
  // Written beside the target and renamed over it: a crash or a full disk
  // leaves the old file whole.
  if (const QString Reason = ReplaceFileContent(FFileName, Bytes);
      !Reason.isEmpty())
    throw EFileWriteError(QStringLiteral("%1: %2")
                              .arg(QDir::toNativeSeparators(FFileName), Reason)
                              .toStdString());
}
