/*
 * Moves the view's state and the target list between the settings file and memory, and judges
 * whether a file that changed on disk may be taken over. For a reload, ReadSettledIni first reads
 * until the file holds still, ReadTargetEntries turns its sections into plain entries, and
 * CheckReloadedIni compares both before anything touches the list. LoadTargetsFromIni uses the
 * same entries to create targets. Saving avoids needless changes: width texts that still mean the
 * same and optional keys at their default are left as the file had them.
 */
#include "SessionIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>

#include "AddressInput.h"
#include "CsvCells.h"
#include "DateTime.h"
#include "FileChecks.h"
#include "IniFile.h"
#include "IpAddress.h"
#include "MonitorRecords.h"
#include "ProbeOutcomeKind.h"
#include "Target.h"
#include "TargetList.h"

namespace {

const QString SecLook = QStringLiteral("Darstellung");
const QString SecTargets = QStringLiteral("Ziele");
const QString SecTables = QStringLiteral("Tabellen");
const QString TargetPrefix = QStringLiteral("Ziel.");
const QString ReferenceKey = QStringLiteral("Referenzziel");
const QString EveryAddressKey = QStringLiteral("AlleAdressen");
const QString OneAddressKey = QStringLiteral("EineAdresseGenuegt");

constexpr int MinColumnWidth = 20;
constexpr int MaxColumnWidth = 2000;

QString TargetSection(int Number) {
  return TargetPrefix + QString::number(Number);
}

// "120,abc,,15.5": entry n is the width of column n when it is a number from
// 20 to 2000 ("." as decimal point), else NoWidth.
QList<int> ParseWidths(const QString& List) {
  QList<int> Widths;
  // Splitting an empty text would give one empty entry, and so a width list of length one instead
  // of none.
  if (List.isEmpty()) return Widths;
  for (const QString& Entry : List.split(QLatin1Char(','))) {
    bool Ok = false;
    const double Width = Entry.trimmed().toDouble(&Ok);
    // The range is checked before rounding, so 19.6 is refused although it would round to 20. A
    // bad entry still takes its place in the list; otherwise the widths after it would move to the
    // wrong columns.
    Widths.append(Ok && Width >= MinColumnWidth && Width <= MaxColumnWidth
                      ? qRound(Width)
                      : TViewState::NoWidth);
  }
  return Widths;
}

// Returns the stored text itself as long as it still means the same widths. A stored "120.4,80"
// reads as 120 and 80, so with those widths it is written back unchanged and not as "120,80".
QString JoinWidths(const QList<int>& Widths, const QString& Stored) {
  if (ParseWidths(Stored) == Widths) return Stored;
  QStringList Texts;
  for (const int Width : Widths) Texts.append(QString::number(Width));
  return Texts.join(QLatin1Char(','));
}

// "0,1,2,15": the columns shown; unknown entries are dropped, and a list
// that names none reads as the default set.
QList<int> ParseColumns(const QString& List) {
  QList<int> Columns;
  for (const QString& Entry :
       List.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool Ok = false;
    const int Column = Entry.trimmed().toInt(&Ok);
    // A repeated column counts once: "2,0,2" becomes 0 and 2 after the sort, so the order in the
    // file has no effect.
    if (Ok && Column >= 0 && Column < TargetColumnCount &&
        !Columns.contains(Column))
      Columns.append(Column);
  }
  std::sort(Columns.begin(), Columns.end());
  return Columns;
}

QString JoinColumns(const QList<int>& Columns) {
  QStringList Texts;
  for (const int Column : Columns) Texts.append(QString::number(Column));
  return Texts.join(QLatin1Char(','));
}

// Keys of the layout added later are written when they differ from their
// default or the file has them already, so that a file of an older layout
// stays as it was.
bool KeyInFile(const TMemIniFile& Ini, const QString& Key) {
  // A control character serves as the default, because an ordinary value will not equal it;
  // getting it back therefore means that the key is absent.
  const QString Absent = QStringLiteral("\x01");
  return Ini.ReadString(SecTables, Key, Absent) != Absent;
}

}  // namespace

// Fields passed as defaults keep their present value when their key is absent. Widths, columns and
// folded groups do not: an absent key empties them.
void TViewState::LoadFromIni(const TMemIniFile& Ini) {
  Skin = Ini.ReadString(SecLook, QStringLiteral("Skin"), Skin);
  TargetWidthsText =
      Ini.ReadString(SecTables, QStringLiteral("ZieleBreiten"), QString());
  EventWidthsText =
      Ini.ReadString(SecTables, QStringLiteral("ProtokollBreiten"), QString());
  TargetWidths = ParseWidths(TargetWidthsText);
  EventWidths = ParseWidths(EventWidthsText);
  // Numbers out of range are pulled to the nearest limit instead of being refused: -7 becomes -1,
  // the lowest sort column allowed.
  SortColumn = std::clamp(
      Ini.ReadInteger(SecTables, QStringLiteral("ZieleSortSpalte"), SortColumn),
      -1, MaxSortColumn);
  SortAscending = Ini.ReadBool(
      SecTables, QStringLiteral("ZieleSortAufsteigend"), SortAscending);
  ChartHeight =
      Ini.ReadInteger(SecTables, QStringLiteral("DiagrammHoehe"), ChartHeight);
  // NoChartHeight is a marker and not a height, so it must bypass the clamp, which could turn it
  // into a real one.
  if (ChartHeight != NoChartHeight)
    ChartHeight = std::clamp(ChartHeight, MinChartHeight, MaxChartHeight);
  ChartRange =
      std::clamp(Ini.ReadInteger(SecTables, QStringLiteral("DiagrammZeitraum"),
                                 ChartRange),
                 0, MaxChartRange);
  OnlyOutages =
      Ini.ReadBool(SecTables, QStringLiteral("NurAusfaelle"), OnlyOutages);
  TargetColumns = ParseColumns(
      Ini.ReadString(SecTables, QStringLiteral("ZieleSpalten"), QString()));
  GroupedTargets = Ini.ReadBool(SecTables, QStringLiteral("ZieleNachGruppen"),
                                GroupedTargets);
  const QString Folded =
      Ini.ReadString(SecTables, QStringLiteral("ZieleGruppenZu"), QString());
  FoldedGroups =
      Folded.isEmpty() ? QStringList() : SplitCsvLine(Folded, QLatin1Char(';'));
}

void TViewState::SaveSkinToIni(TMemIniFile& Ini) const {
  Ini.WriteString(SecLook, QStringLiteral("Skin"), Skin);
}

void TViewState::SaveTablesToIni(TMemIniFile& Ini) const {
  Ini.WriteString(SecTables, QStringLiteral("ZieleBreiten"),
                  JoinWidths(TargetWidths, TargetWidthsText));
  // The stored texts were taken by LoadFromIni; only after a load can they preserve the file's own
  // spelling here.
  Ini.WriteString(SecTables, QStringLiteral("ProtokollBreiten"),
                  JoinWidths(EventWidths, EventWidthsText));
  Ini.WriteInteger(SecTables, QStringLiteral("ZieleSortSpalte"), SortColumn);
  Ini.WriteBool(SecTables, QStringLiteral("ZieleSortAufsteigend"),
                SortAscending);
  // Without a height the key is not touched, so the marker is never written by this method.
  if (ChartHeight != NoChartHeight)
    Ini.WriteInteger(SecTables, QStringLiteral("DiagrammHoehe"), ChartHeight);
  Ini.WriteInteger(SecTables, QStringLiteral("DiagrammZeitraum"), ChartRange);
  Ini.WriteBool(SecTables, QStringLiteral("NurAusfaelle"), OnlyOutages);
  const QString ColumnsKey = QStringLiteral("ZieleSpalten");
  // An empty list is written only over an existing key. Skipping it there would leave the old
  // columns in the file, and they would return at the next load.
  if (!TargetColumns.isEmpty() || KeyInFile(Ini, ColumnsKey))
    Ini.WriteString(SecTables, ColumnsKey, JoinColumns(TargetColumns));
  const QString GroupedKey = QStringLiteral("ZieleNachGruppen");
  if (GroupedTargets || KeyInFile(Ini, GroupedKey))
    Ini.WriteBool(SecTables, GroupedKey, GroupedTargets);
  const QString FoldedKey = QStringLiteral("ZieleGruppenZu");
  if (!FoldedGroups.isEmpty() || KeyInFile(Ini, FoldedKey)) {
    QStringList Cells;
    // Quoting lets a group name contain the separator: SplitCsvLine takes the cells apart again in
    // LoadFromIni.
    for (const QString& Name : FoldedGroups) Cells.append(CsvQuote(Name));
    Ini.WriteString(SecTables, FoldedKey, Cells.join(QLatin1Char(';')));
  }
}

// Records the kind together with its German text. It is used for targets that stay in the list
// though their address cannot be probed.
void NoteInvalidAddress(TTarget& T) {
  T.NoteOutcome(ocInvalidAddress, OutcomeText(ocInvalidAddress));
}

namespace {

// The numbers n of the sections "Ziel.<n>" the file holds, from 1 to Count,
// ascending. Only the sections that exist are visited: "Anzahl" may say two
// billion in a file that names three targets.
QList<int> TargetSectionNumbers(const TMemIniFile& Ini, int Count) {
  QList<int> Numbers;
  for (const QString& Section : Ini.ReadSections()) {
    if (!Section.startsWith(TargetPrefix, Qt::CaseInsensitive)) continue;
    const QString Digits = Section.mid(TargetPrefix.size());
    // As written by the save: decimal, no sign, no leading zero.
    if (Digits.isEmpty() || Digits.size() > 10 || Digits[0] == QLatin1Char('0'))
      continue;
    bool IsNumber = false;
    // Ten digits fit easily into 64 bits, so a number too large for int is still read correctly
    // and then refused by the comparison with Count. That comparison also makes the later cast to
    // int lossless.
    const qint64 Number = Digits.toLongLong(&IsNumber);
    if (!IsNumber || Number < 1 || Number > Count ||
        QString::number(Number) != Digits)
      continue;
    Numbers.append(int(Number));
  }
  // Sections may stand in the file in any order; sorting by number puts Ziel.2 before Ziel.10,
  // which sorting by name would not.
  std::sort(Numbers.begin(), Numbers.end());
  return Numbers;
}

}  // namespace

// The checks go from the plainest cause to the most detailed, so the user reads that a file is
// missing and not merely that opening it failed. An empty result means that the file could be
// opened just now; the handle is closed again on return.
QString IniReadFailure(const QString& Path) {
  const QString Shown = QDir::toNativeSeparators(Path);
  const QFileInfo Info(Path);
  if (!Info.exists())
    return QStringLiteral("Die Einstellungsdatei %1 gibt es nicht.").arg(Shown);
  if (!Info.isFile())
    return QStringLiteral(
               "Die Einstellungsdatei %1 ist keine gewöhnliche "
               "Datei.")
        .arg(Shown);
  QFile File;
  QString Reason;
  if (!OpenRegularFileForReading(Path, File, Reason))
    return QStringLiteral(
               "Die Einstellungsdatei %1 kann nicht gelesen "
               "werden (%2).")
        .arg(Shown, Reason);
  return {};
}

QList<TTargetEntry> ReadTargetEntries(const TMemIniFile& Ini) {
  QList<TTargetEntry> Entries;
  // Without "Anzahl" the count is 0 and no section is read, even if target sections exist.
  const int Count = Ini.ReadInteger(SecTargets, QStringLiteral("Anzahl"), 0);
  for (const int Number : TargetSectionNumbers(Ini, Count)) {
    const QString Section = TargetSection(Number);
    TTargetEntry E;
    // An IPv6 literal in its canonical form, as typing gives it.
    E.Address = CanonicalAddress(
        Ini.ReadString(Section, QStringLiteral("Adresse"), QString())
            .trimmed());
    // An entry without an address is dropped here, which makes the result shorter than "Anzahl"
    // says. CheckReloadedIni relies on that difference to recognise a file cut short.
    if (E.Address.isEmpty()) continue;
    const int Port = Ini.ReadInteger(Section, QStringLiteral("TcpPort"), 0);
    // The port alone decides the kind of check. A missing key, 0 or a value such as 70000 gives an
    // ICMP target with port 0.
    const bool IsTcp = Port >= 1 && Port <= 65535;
    E.Name = Ini.ReadString(Section, QStringLiteral("Bezeichnung"), QString());
    E.Kind = IsTcp ? ckTcp : ckIcmp;
    E.Port = IsTcp ? static_cast<uint16_t>(Port) : 0;
    // An address that typing would refuse is kept, so that nothing leaves
    // the user's list, but it is not probed until the user corrects it.
    E.ValidAddress = IsValidAddress(E.Address);
    // For an invalid address the stored "Aktiv" is not even looked at; the entry comes out
    // inactive.
    E.Active =
        E.ValidAddress && Ini.ReadBool(Section, QStringLiteral("Aktiv"), true);
    E.Reference = Ini.ReadBool(Section, ReferenceKey, false);
    E.EveryAddress = Ini.ReadBool(Section, EveryAddressKey, false);
    E.OneAddressEnough = Ini.ReadBool(Section, OneAddressKey, false);
    E.Rules = ReadTargetRules(Ini, Section);
    Entries.append(E);
  }
  return Entries;
}

// Appends to Targets without clearing it first. The result holds exactly the entries that became
// targets, in the order of their creation, and carries their rules, which are not applied here. An
// empty filter takes every entry.
QList<TTargetEntry> LoadTargetsFromIni(const TMemIniFile& Ini,
                                       TTargetList& Targets, TDateTime Now,
                                       const TTargetFilter& Takes) {
  QList<TTargetEntry> Entries;
  for (const TTargetEntry& E : ReadTargetEntries(Ini)) {
    if (Takes && !Takes(E)) continue;
    Entries.append(E);
    // Nothing is probed by loading alone: active targets begin as stopped, inactive ones as
    // paused.
    TTarget& T = Targets.Create(E.Address, E.Name, E.Kind, E.Port, E.Active,
                                E.Active ? tsStopped : tsPaused, Now);
    T.Reference = E.Reference;
    T.EveryAddress = E.EveryAddress;
    T.OneAddressEnough = E.OneAddressEnough;
    if (!E.ValidAddress) NoteInvalidAddress(T);
  }
  return Entries;
}

// Writes into the Ini object it is given. Without Rules no alert-rule keys are written for the
// targets.
void SaveTargetsToIni(TMemIniFile& Ini, const TTargetList& Targets,
                      const TAlertRules* Rules) {
  for (const QString& Section : Ini.ReadSections())
    if (Section.startsWith(TargetPrefix, Qt::CaseSensitive))
      Ini.EraseSection(Section);
  Ini.WriteInteger(SecTargets, QStringLiteral("Anzahl"), Targets.Count());
  int Number = 0;
  for (const auto& T : Targets.Items()) {
    // Numbers are given afresh from 1 in list order, so they have no gaps and match "Anzahl". They
    // are places in the list and no lasting identity of a target.
    const QString Section = TargetSection(++Number);
    Ini.WriteString(Section, QStringLiteral("Adresse"), T->Address);
    Ini.WriteString(Section, QStringLiteral("Bezeichnung"), T->Name);
    // 0 stands for ICMP and is read back as such by ReadTargetEntries.
    Ini.WriteInteger(Section, QStringLiteral("TcpPort"),
                     T->Kind == ckTcp ? T->Port : 0);
    Ini.WriteBool(Section, QStringLiteral("Aktiv"), T->Active);
    // Only where set: the sections of ordinary targets stay as they were.
    if (T->Reference) Ini.WriteBool(Section, ReferenceKey, true);
    if (T->EveryAddress) Ini.WriteBool(Section, EveryAddressKey, true);
    if (T->OneAddressEnough) Ini.WriteBool(Section, OneAddressKey, true);
    // Rules are looked up by the target's Id, not by the section number, which changes when the
    // list does.
    if (Rules) WriteTargetRules(Ini, Section, Rules->Of(T->Id));
  }
}

// Entries must be the complete result of ReadTargetEntries for this same Ini. A filtered list
// would be shorter than "Anzahl" and be reported as an incomplete file. The first defect found
// decides, and each check relies on those before it.
TReloadCheck CheckReloadedIni(const TSettledIni& Read,
                              const QList<TTargetEntry>& Entries,
                              bool Monitoring) {
  TReloadCheck Check;
  // Comes first because contents read while the file was changing prove nothing, neither a defect
  // nor its absence.
  if (!Read.Settled) {
    Check.Defect = rdStillChanging;
    return Check;
  }
  const TMemIniFile& Ini = *Read.Ini;
  if (!Ini.IsText()) {
    Check.Defect = rdNotText;
    return Check;
  }
  if (!Ini.SectionExists(SecTargets)) {
    Check.Defect = rdNoTargetSection;
    return Check;
  }
  // A negative count is treated as 0, which fits the reader: it finds no sections for such a count
  // either.
  Check.Expected =
      std::max(0, Ini.ReadInteger(SecTargets, QStringLiteral("Anzahl"), 0));
  Check.Found = int32_t(Entries.size());
  // A section the file does not hold yet, or one cut off before its
  // address: the file is being written, or was cut short.
  if (Check.Found < Check.Expected)
    Check.Defect = rdMissingTargetSections;
  else if (Entries.isEmpty() && Monitoring)
    Check.Defect = rdNoTargets;
  // With Anzahl=5 and four usable addresses the file counts as incomplete, with 5 expected and 4
  // found. Anzahl=0 is a defect only while monitoring runs; otherwise an empty list is accepted.
  return Check;
}

QString ReloadDefectText(const TReloadCheck& Check, const QString& Shown) {
  switch (Check.Defect) {
    case rdNone:
      return {};
    case rdStillChanging:
      return QStringLiteral(
                 "Die Einstellungsdatei %1 änderte sich bei jedem Lesen "
                 "(wird sie noch geschrieben?).")
          .arg(Shown);
    case rdNotText:
      return QStringLiteral(
                 "Die Einstellungsdatei %1 ist keine Textdatei "
                 "(Steuerzeichen).")
          .arg(Shown);
    case rdNoTargetSection:
      return QStringLiteral(
                 "Die Einstellungsdatei %1 enthält keinen Abschnitt [Ziele] "
                 "(leer oder unvollständig geschrieben?).")
          .arg(Shown);
    // The expected count fills both places of %2: with 3 expected and 2 found, the text names
    // Anzahl=3, the sections up to Ziel.3 and the number 2.
    case rdMissingTargetSections:
      return QStringLiteral(
                 "Die Einstellungsdatei %1 ist unvollständig: [Ziele] "
                 "Anzahl=%2, Ziele mit Adresse in [Ziel.1] bis [Ziel.%2]: %3.")
          .arg(Shown)
          .arg(Check.Expected)
          .arg(Check.Found);
    case rdNoTargets:
      return QStringLiteral(
                 "Die Einstellungsdatei %1 nennt keine Ziele, während Ziele "
                 "überwacht werden; die Liste wird nicht geleert (dazu das "
                 "Programm beenden, die Datei ändern und neu starten).")
          .arg(Shown);
  }
  return {};
}

namespace {

// What tells a file being written from one that holds still: another file
// put in its place, or a change of size or time stamp.
struct TFileMark {
  bool Exists = false;
  dev_t Device = 0;
  // A file renamed over the old one can have the same size and time stamp; device and inode number
  // still tell the two apart.
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  // The status change time also moves when a program sets the modification time back after
  // writing.
  timespec Changed{};

  explicit TFileMark(const QString& Path) {
    struct stat St {};
    // On failure all fields keep their defaults, so two marks of a missing file are equal.
    if (stat(QFile::encodeName(Path).constData(), &St) != 0) return;
    Exists = true;
    Device = St.st_dev;
    Inode = St.st_ino;
    Size = St.st_size;
    Modified = St.st_mtim;
    Changed = St.st_ctim;
  }
  // Nanoseconds are compared as well, since two writes can fall into the same second.
  bool operator==(const TFileMark& O) const {
    return Exists == O.Exists && Device == O.Device && Inode == O.Inode &&
           Size == O.Size && Modified.tv_sec == O.Modified.tv_sec &&
           Modified.tv_nsec == O.Modified.tv_nsec &&
           Changed.tv_sec == O.Changed.tv_sec &&
           Changed.tv_nsec == O.Changed.tv_nsec;
  }
};

}  // namespace

// Blocks the calling thread during the pauses. The last reading is returned even if the file never
// held still, so callers must look at Settled before they use it.
TSettledIni ReadSettledIni(const QString& Path, int Tries, int PauseMs) {
  TSettledIni Read;
  // At least one reading takes place, even for Tries of 0 or less.
  for (int Try = 1; Try <= std::max(Tries, 1); ++Try) {
    // Pauses lie only between readings: three tries with 200 ms wait 400 ms at most.
    if (Try > 1) QThread::msleep(uint32_t(PauseMs));
    const TFileMark Before(Path);
    // Each try builds the object anew, so nothing of an earlier, possibly half-written reading
    // remains.
    Read.Ini.emplace(Path);
    // The second mark must be taken after the reading: only equal marks on both sides of it show
    // that the file held still meanwhile. A missing file passes too and counts as settled.
    if (TFileMark(Path) == Before) {
      Read.Settled = true;
      break;
    }
  }
  return Read;
}
