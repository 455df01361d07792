#pragma once
// What the agent alone reads from the INI file: section "Agent", key
// "Histogrammgrenzen", the upper bounds of the response-time buckets in
// seconds ("." as decimal point, separated by commas). Without the key the
// buckets are those of smokeping_prober: 50 µs doubled 19 times, up to
// about 26 s. "HoechstZiele": the most targets the agent takes (default
// 50000); "Reihen": "voll" (every series) or "kompakt" (at most 8 per
// target); "Verlauf": 1 keeps each target's ring of 3600 samples, which
// only the charts read (desktop, web view), 0 keeps none; without the key
// the agent keeps it for lists up to the desktop program's 2000 targets.

#include <QString>

#include <optional>
#include <vector>

class TMemIniFile;

enum class TSeriesSet { ssFull, ssCompact };

struct TAgentSettings {
  static constexpr int MaxBuckets = 100;
  static constexpr int DefaultMaxTargets = 50000;

  std::vector<double> Buckets;
  int MaxTargets = DefaultMaxTargets;
  TSeriesSet Series = TSeriesSet::ssFull;
  std::optional<bool> KeepHistory;  // unset: by the size of the list
  // Whether Count targets keep their rings.
  bool KeepsHistoryFor(int Count) const;
  // Why stored values were not taken (German), empty when they were.
  QString Warning;

  static TAgentSettings FromIni(const TMemIniFile& Ini);
};

// Why Count targets are too many for Limit (German, naming the setting);
// empty when they are not.
QString TooManyTargetsText(int Count, int Limit);
// The most memory the charts' history of Count targets takes: the ring of
// 3600 samples (8 bytes each) and Days days of minutes (8 bytes each).
double HistoryBytes(int Count, int Days);
// What the agent says at its start about the charts' history of Count
// targets kept for Days days (German), when it is worth a word: none kept
// beyond 2000 targets, or a history that takes more than a quarter of the
// memory the service unit allows (1 GB). Empty otherwise.
QString HistoryNotice(bool Kept, int Count, int Days);
// 50 µs × 2^0 … 2^19.
std::vector<double> DefaultResponseBuckets();
// Reads a list of bounds; false and a German reason when an entry is no
// positive finite number, the bounds do not rise or there are more than
// MaxBuckets.
bool ParseBucketList(const QString& Text, std::vector<double>& Bounds,
                     QString& Error);
