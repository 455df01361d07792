#pragma once
// The monitoring settings and their INI sections.

#include <QString>

#include <cstdint>

class TMemIniFile;

// Monitoring settings (INI sections "Ueberwachung", "Benachrichtigung",
// "Protokoll").
struct TMonSettings {
  int32_t IntervalSec = 1;   // 1 … 3600
  int32_t TimeoutMs = 1000;  // 100 … 10000
  int32_t FailCount = 3;     // 1 … 100
  int32_t RecoverCount = 2;  // 1 … 100
  int32_t WarnMs = 0;        // 0 … 60000, 0 = no slowness detection
  bool AutoStart = true;
  bool Beep = true;
  bool BringToFront = false;
  bool RawLog = false;
  int32_t RawKeepDays = 30;  // 0 … 3650, 0 = keep for ever
  QString LogDir;
  // Front-end alerts: notifications of the desktop, and a window that goes
  // to the tray when closed (monitoring goes on) instead of ending.
  bool DesktopNotify = true;
  bool CloseToTray = false;
  // Minutes between path traces of an answering target, 0 = never
  // (0 … 1440).
  int32_t PathCheckMin = 10;
  // A host name whose look-up fails is still probed at its last addresses
  // for this long after its last successful look-up (0 … 10080, 0 = not).
  int32_t KeepAddressMin = 60;
  int32_t HistoryDays = 1;  // 1 … 7: the minute aggregates kept

  // Field by field, so that a setting added later cannot be left out of
  // the comparison a reload decides by.
  bool operator==(const TMonSettings&) const = default;

  void SetDefaults(const QString& DefaultFolder);
  void Clamp();
  // Never fails: bad or missing values fall back to their defaults, numbers
  // are clamped, a blank folder becomes DefaultFolder.
  void LoadFromIni(const TMemIniFile& Ini, const QString& DefaultFolder);
  void SaveToIni(TMemIniFile& Ini) const;
  // "Intervall 1 s · Timeout 1000 ms · Ausfall nach 3, OK nach 2 Prüfungen"
  QString Summary() const;
};
