#pragma once
// What the INI file keeps besides the monitoring settings: the target list
// ("Ziele", "Ziel.1" …) and the layout of the window that shows the session
// ("Darstellung", "Tabellen"), which the session stores for its front end
// without reading anything into it.

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "AlertRules.h"
#include "DateTime.h"
#include "IniFile.h"
#include "MonitorRecords.h"
#include "Target.h"
#include "TargetColumns.h"

class TTargetList;

struct TViewState {
  static constexpr int32_t NoChartHeight = std::numeric_limits<int32_t>::min();
  static constexpr int32_t MaxSortColumn = TargetColumnCount - 1;
  static constexpr int32_t MinChartHeight = 100;
  static constexpr int32_t MaxChartHeight = 600;
  static constexpr int32_t MaxChartRange = 4;

  QString Skin = QStringLiteral("Dunkel");  // stored skin name
  // Column widths in column order; NoWidth leaves a column as it is (an
  // entry that is no number from 20 to 2000).
  static constexpr int NoWidth = -1;
  QList<int> TargetWidths;
  QList<int> EventWidths;
  // The lists as the INI file held them: a save writes them back unchanged
  // while the widths are still those read, so a session without a window
  // leaves a hand-edited entry as it was.
  QString TargetWidthsText;
  QString EventWidthsText;
  int32_t SortColumn = -1;  // -1 = order of adding
  bool SortAscending = true;
  int32_t ChartHeight = NoChartHeight;  // none stored: the window's own
  int32_t ChartRange = 1;               // index of the range choice
  bool OnlyOutages = false;
  // The targets table's columns shown, ascending; empty: those shown by
  // default. Entries outside the columns are left out when read.
  QList<int> TargetColumns;
  // The targets under one row per group, and the groups folded (by name;
  // the empty name is the row of the targets without group).
  bool GroupedTargets = false;
  QStringList FoldedGroups;

  // Missing keys keep the defaults above; numbers are forced into range.
  void LoadFromIni(const TMemIniFile& Ini);
  // "Darstellung" alone, and "Tabellen" alone: a save writes the skin
  // first and the tables last, around the settings and the targets.
  void SaveSkinToIni(TMemIniFile& Ini) const;
  void SaveTablesToIni(TMemIniFile& Ini) const;
};

// Why the INI file at Path cannot be read (missing, not a regular file, no
// permission), in German; empty when it can.
QString IniReadFailure(const QString& Path);

// One target as the INI file describes it.
struct TTargetEntry {
  QString Address;  // trimmed, never empty
  QString Name;
  TCheckKind Kind = ckIcmp;
  uint16_t Port = 0;  // 0 for ICMP
  bool Active = true;
  // False for an address that typing would refuse: such a target is kept,
  // but inactive.
  bool ValidAddress = true;
  bool Reference = false;         // the own connection is judged by it
  bool EveryAddress = false;      // "AlleAdressen"
  bool OneAddressEnough = false;  // "EineAdresseGenuegt"
  TTargetRules Rules;             // group, parent, maintenance
};

// The sections "Ziel.1" … "Ziel.<Anzahl>" in number order, visiting only
// the sections the file holds; a section without an address is skipped.
// Neither the limit nor the duplicate rule of adding applies: every target
// the file holds is listed.
QList<TTargetEntry> ReadTargetEntries(const TMemIniFile& Ini);
// Which targets of the file a session takes (all when empty): an agent
// that monitors one shard of a shared list.
using TTargetFilter = std::function<bool(const TTargetEntry&)>;
// Appends the targets of ReadTargetEntries that Takes admits, active ones
// stopped and the others paused since Now; an invalid address with
// NoteInvalidAddress. Returns the entries, one per target appended.
QList<TTargetEntry> LoadTargetsFromIni(const TMemIniFile& Ini,
                                       TTargetList& Targets, TDateTime Now,
                                       const TTargetFilter& Takes = {});
// Marks a target whose address is not valid: "Ungültige Adresse – bitte
// korrigieren" as its last message, until the address is changed.
void NoteInvalidAddress(TTarget& T);
// Replaces every "Ziel." section by the list, numbered from 1, with each
// target's alert rules when Rules is given.
void SaveTargetsToIni(TMemIniFile& Ini, const TTargetList& Targets,
                      const TAlertRules* Rules = nullptr);

// Why a file read again (the agent's SIGHUP) must not replace the list in
// use: what an editor leaves while it truncates and then writes, or a file
// that is no INI file at all. A reload of such a file changes nothing.
enum TReloadDefect : uint8_t {
  rdNone,
  rdStillChanging,          // its size or time stamp changed at every reading
  rdNotText,                // control characters other than tab and line ends
  rdNoTargetSection,        // no section "Ziele" (an empty file among them)
  rdMissingTargetSections,  // fewer targets with an address than "Anzahl"
  rdNoTargets,  // no target at all while targets are being monitored
};

struct TReloadCheck {
  TReloadDefect Defect = rdNone;
  int32_t Expected = 0;  // "Anzahl"
  int32_t Found = 0;  // targets with an address among Ziel.1 … Ziel.<Anzahl>
};

// The INI file read again once it holds still: read anew after PauseMs
// while its size, time stamp or identity changed during the reading, Tries
// times at most. Settled is false when it changed at every reading; Ini is
// then the last reading.
struct TSettledIni {
  std::optional<TMemIniFile> Ini;
  bool Settled = false;
};
TSettledIni ReadSettledIni(const QString& Path, int Tries = 5,
                           int PauseMs = 100);

// Checks a file read again, with the entries read from it, against the
// list in use. Monitoring: targets are being monitored now, so a file
// without any is refused.
TReloadCheck CheckReloadedIni(const TSettledIni& Read,
                              const QList<TTargetEntry>& Entries,
                              bool Monitoring);
// The German reason for the user, naming the file as Shown.
QString ReloadDefectText(const TReloadCheck& Check, const QString& Shown);
