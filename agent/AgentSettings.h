#pragma once
// What the agent alone reads from the INI file: section "Agent", key
// "Histogrammgrenzen", the upper bounds of the response-time buckets in
// seconds ("." as decimal point, separated by commas). Without the key the
// buckets are those of smokeping_prober: 50 µs doubled 19 times, up to
// about 26 s.

#include <QString>

#include <vector>

class TMemIniFile;

struct TAgentSettings {
  static constexpr int MaxBuckets = 100;

  std::vector<double> Buckets;
  // Why the stored list was not taken (German), empty when it was.
  QString Warning;

  static TAgentSettings FromIni(const TMemIniFile& Ini);
};

// 50 µs × 2^0 … 2^19.
std::vector<double> DefaultResponseBuckets();
// Reads a list of bounds; false and a German reason when an entry is no
// positive finite number, the bounds do not rise or there are more than
// MaxBuckets.
bool ParseBucketList(const QString& Text, std::vector<double>& Bounds,
                     QString& Error);
