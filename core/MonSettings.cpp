// The monitoring settings: defaults, limits, the INI file and the summary.
#include "MonSettings.h"

#include <algorithm>

#include "IniFile.h"

namespace {
// Loading and saving share these section names, while the key names are spelled out in both
// places. A name changed on one side only makes the stored value be missed, and the setting falls
// back to its default.
const QString SecMonitor = QStringLiteral("Ueberwachung");
const QString SecNotify = QStringLiteral("Benachrichtigung");
const QString SecLog = QStringLiteral("Protokoll");

// Blank means empty or made up only of characters up to code 32, that is spaces, tabs and other
// control characters.
bool IsBlankText(const QString& Text) {
  for (QChar C : Text)
    if (C.unicode() > 32) return false;
  return true;
}
}  // namespace

// Assigning a fresh object brings back the initialisers in the header, so they are the one place
// where defaults are set. Only the folder has to come from the caller.
void TMonSettings::SetDefaults(const QString& DefaultFolder) {
  *this = TMonSettings();
  LogDir = DefaultFolder;
}

void TMonSettings::Clamp() {
  // A value out of range moves to the nearest limit, not to its default: an interval of 0 becomes
  // 1, a time-out of 50 becomes 100.
  IntervalSec = std::clamp(IntervalSec, 1, 3600);
  TimeoutMs = std::clamp(TimeoutMs, 100, 10000);
  FailCount = std::clamp(FailCount, 1, 100);
  RecoverCount = std::clamp(RecoverCount, 1, 100);
  WarnMs = std::clamp(WarnMs, 0, 60000);
  RawKeepDays = std::clamp(RawKeepDays, 0, 3650);
  PathCheckMin = std::clamp(PathCheckMin, 0, 1440);
  KeepAddressMin = std::clamp(KeepAddressMin, 0, 10080);
  // The upper limit equals TMinuteRing::MaxDays; the ring clamps to that by itself, so raising
  // only this one would not keep more.
  HistoryDays = std::clamp(HistoryDays, 1, 7);
}

void TMonSettings::LoadFromIni(const TMemIniFile& Ini,
                               const QString& DefaultFolder) {
  // Has to come first: each read below passes the field's present value as its fallback, which is
  // the default only after this call.
  SetDefaults(DefaultFolder);
  IntervalSec =
      Ini.ReadInteger(SecMonitor, QStringLiteral("IntervallSek"), IntervalSec);
  TimeoutMs =
      Ini.ReadInteger(SecMonitor, QStringLiteral("TimeoutMs"), TimeoutMs);
  FailCount =
      Ini.ReadInteger(SecMonitor, QStringLiteral("AusfallNach"), FailCount);
  RecoverCount = Ini.ReadInteger(SecMonitor, QStringLiteral("ErreichbarNach"),
                                 RecoverCount);
  WarnMs = Ini.ReadInteger(SecMonitor, QStringLiteral("WarnungAbMs"), WarnMs);
  AutoStart = Ini.ReadBool(SecMonitor, QStringLiteral("Autostart"), AutoStart);
  PathCheckMin = Ini.ReadInteger(SecMonitor, QStringLiteral("PfadPruefenMin"),
                                 PathCheckMin);
  KeepAddressMin = Ini.ReadInteger(
      SecMonitor, QStringLiteral("AdresseHaltenMin"), KeepAddressMin);
  HistoryDays =
      Ini.ReadInteger(SecMonitor, QStringLiteral("VerlaufTage"), HistoryDays);
  Beep = Ini.ReadBool(SecNotify, QStringLiteral("Signalton"), Beep);
  BringToFront =
      Ini.ReadBool(SecNotify, QStringLiteral("FensterNachVorne"), BringToFront);
  RawLog = Ini.ReadBool(SecLog, QStringLiteral("Rohdaten"), RawLog);
  RawKeepDays =
      Ini.ReadInteger(SecLog, QStringLiteral("RohdatenTage"), RawKeepDays);
  DesktopNotify = Ini.ReadBool(
      SecNotify, QStringLiteral("Desktopbenachrichtigung"), DesktopNotify);
  CloseToTray = Ini.ReadBool(
      SecNotify, QStringLiteral("SchliessenInInfobereich"), CloseToTray);
  const QString Folder =
      Ini.ReadString(SecLog, QStringLiteral("Ordner"), QString());
  // Only the test ignores blanks; a folder with other characters in it is taken as read, including
  // spaces around it.
  LogDir = IsBlankText(Folder) ? DefaultFolder : Folder;
  // Comes last, since the file may hold any number.
  Clamp();
}

// Writes the fields as they stand, without clamping; limits are applied when they are loaded. A
// new setting needs a line here and one in LoadFromIni with the same section and key.
void TMonSettings::SaveToIni(TMemIniFile& Ini) const {
  Ini.WriteInteger(SecMonitor, QStringLiteral("IntervallSek"), IntervalSec);
  Ini.WriteInteger(SecMonitor, QStringLiteral("TimeoutMs"), TimeoutMs);
  Ini.WriteInteger(SecMonitor, QStringLiteral("AusfallNach"), FailCount);
  Ini.WriteInteger(SecMonitor, QStringLiteral("ErreichbarNach"), RecoverCount);
  Ini.WriteInteger(SecMonitor, QStringLiteral("WarnungAbMs"), WarnMs);
  Ini.WriteBool(SecMonitor, QStringLiteral("Autostart"), AutoStart);
  Ini.WriteInteger(SecMonitor, QStringLiteral("PfadPruefenMin"), PathCheckMin);
  Ini.WriteInteger(SecMonitor, QStringLiteral("AdresseHaltenMin"),
                   KeepAddressMin);
  Ini.WriteInteger(SecMonitor, QStringLiteral("VerlaufTage"), HistoryDays);
  Ini.WriteBool(SecNotify, QStringLiteral("Signalton"), Beep);
  Ini.WriteBool(SecNotify, QStringLiteral("FensterNachVorne"), BringToFront);
  Ini.WriteBool(SecNotify, QStringLiteral("Desktopbenachrichtigung"),
                DesktopNotify);
  Ini.WriteBool(SecNotify, QStringLiteral("SchliessenInInfobereich"),
                CloseToTray);
  Ini.WriteBool(SecLog, QStringLiteral("Rohdaten"), RawLog);
  Ini.WriteInteger(SecLog, QStringLiteral("RohdatenTage"), RawKeepDays);
  // The default folder is written out too, so after a save a different DefaultFolder no longer
  // takes effect on loading.
  Ini.WriteString(SecLog, QStringLiteral("Ordner"), LogDir);
}

QString TMonSettings::Summary() const {
  // Each arg fills the lowest number still open, so the calls must keep the order of %1 to %4.
  QString Text = QStringLiteral(
                     "Intervall %1 s · Timeout %2 ms · Ausfall nach %3, OK "
                     "nach %4 Prüfungen")
                     .arg(IntervalSec)
                     .arg(TimeoutMs)
                     .arg(FailCount)
                     .arg(RecoverCount);
  // At 0 slowness detection is off and the part is left out; 250 adds " · Warnung ab 250 ms".
  if (WarnMs > 0) Text += QStringLiteral(" · Warnung ab %1 ms").arg(WarnMs);
  return Text;
}
