#pragma once
// An INI file held in memory: read whole at construction, changed in memory,
// written back whole by UpdateFile. Section and key names compare without
// regard to letter case; sections and keys nobody touches survive a write.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class TMemIniFile {
 public:
  // Reads the file when it exists (UTF-8, a byte-order mark is skipped).
  // Control characters in values become blanks. A path that is no regular
  // file, or a file over 16 MB, is not read (ReadProblem says why).
  explicit TMemIniFile(const QString& FileName);

  const QString& FileName() const { return FFileName; }
  // Empty when the file was read or does not exist; else why it could not
  // be read. Such a file must not be replaced by what was built without it.
  const QString& ReadProblem() const { return FReadProblem; }
  // False when the file held control characters other than tab and line
  // ends (a NUL among them): no text file, whatever lines it may contain.
  bool IsText() const { return FIsText; }

  QString ReadString(const QString& Section, const QString& Key,
                     const QString& Default) const;
  // Integers follow the address-part grammar ("$1F", "0x1F", "-5"), blanks
  // around them ignored; a value that is not a number gives Default.
  int32_t ReadInteger(const QString& Section, const QString& Key,
                      int32_t Default) const;
  // An integer; any value other than 0 means true.
  bool ReadBool(const QString& Section, const QString& Key, bool Default) const;

  void WriteString(const QString& Section, const QString& Key,
                   const QString& Value);
  void WriteInteger(const QString& Section, const QString& Key, int32_t Value);
  void WriteBool(const QString& Section, const QString& Key, bool Value);

  void EraseSection(const QString& Section);
  bool SectionExists(const QString& Section) const;
  QStringList ReadSections() const;

  // Writes the whole file (UTF-8 with byte-order mark, CR LF) atomically:
  // a temporary file beside it, then a rename. No value, key or section
  // name carries a line break into the file (control characters become
  // blanks). Throws EFileWriteError with the German reason. A file that
  // already holds exactly these bytes is left alone (its time stamp, owner
  // and links stay as they are).
  void UpdateFile() const;

 private:
  struct TEntry {
    QString Key;
    QString Value;
  };
  struct TSection {
    QString Name;
    QList<TEntry> Entries;
    bool Erased = false;  // left in place so that positions stay valid
  };

  // Position of Key in S.Entries, letter case ignored; -1 when missing.
  static qsizetype IndexOfKey(const TSection& S, const QString& Key);
  const TSection* FindSection(const QString& Section) const;
  TSection& SectionForWrite(const QString& Section);
  const TEntry* FindEntry(const QString& Section, const QString& Key) const;

  QString FFileName;
  QString FReadProblem;
  bool FIsText = true;
  QList<TSection> FSections;
  // Position in FSections by case-folded name: a target list of 2000
  // sections would otherwise be searched from the start for every key.
  QHash<QString, qsizetype> FIndex;
};
