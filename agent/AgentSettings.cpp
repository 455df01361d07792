/*
 * Reads the agent's own INI section into a TAgentSettings and words the notices about target
 * limits and history memory. FromIni starts from the defaults and lets one reader per key replace
 * them; a value that a reader refuses leaves the default in force and adds a sentence to the
 * shared Warning, so a bad key does not stop the agent. The remaining functions are plain
 * calculations on a target count, which TAgent uses before and after it loads the session.
 */
#include "AgentSettings.h"

#include <cmath>

#include "IniFile.h"
#include "TargetList.h"

std::vector<double> DefaultResponseBuckets() {
  std::vector<double> Bounds;
  double Bound = 50e-6;
  // Bound is doubled after it is stored, so the first of the 20 bounds is 50 µs and the last 50 µs
  // × 2^19 = 26.2144 s.
  for (int I = 0; I < 20; ++I, Bound *= 2) Bounds.push_back(Bound);
  return Bounds;
}

// Bounds is replaced only on success. ReadBuckets depends on this: it puts the defaults in first
// and keeps them when the list is refused.
bool ParseBucketList(const QString& Text, std::vector<double>& Bounds,
                     QString& Error) {
  std::vector<double> Read;
  // Empty entries are kept by split and then fail as numbers, so an empty text or a trailing comma
  // is refused. A decimal comma fails as well: "0,5" becomes the entries 0 and 5, and 0 is not
  // positive.
  for (const QString& Entry : Text.split(QLatin1Char(','))) {
    bool Ok = false;
    const double Bound = Entry.trimmed().toDouble(&Ok);
    if (!Ok || !std::isfinite(Bound) || Bound <= 0) {
      Error = QStringLiteral(
                  "\"%1\" ist keine positive Zahl (Sekunden, mit "
                  "Punkt als Dezimaltrenner).")
                  .arg(Entry.trimmed());
      return false;
    }
    // Equal neighbours are refused too, since two buckets with the same bound would be one bucket
    // twice.
    if (!Read.empty() && Bound <= Read.back()) {
      Error = QStringLiteral("Die Grenzen müssen aufsteigen (%1 nach %2).")
                  .arg(Entry.trimmed(), QString::number(Read.back()));
      return false;
    }
    Read.push_back(Bound);
  }
  if (int(Read.size()) > TAgentSettings::MaxBuckets) {
    Error =
        QStringLiteral("Höchstens %1 Grenzen.").arg(TAgentSettings::MaxBuckets);
    return false;
  }
  Bounds = std::move(Read);
  return true;
}

namespace {

const QString Section = QStringLiteral("Agent");

void AddWarning(QString& Warning, const QString& Text) {
  // Several refused keys share one Warning, so their sentences are joined by a space.
  if (!Warning.isEmpty()) Warning += QLatin1Char(' ');
  Warning += Text;
}

void ReadBuckets(const TMemIniFile& Ini, TAgentSettings& S) {
  S.Buckets = DefaultResponseBuckets();
  const QString Text =
      Ini.ReadString(Section, QStringLiteral("Histogrammgrenzen"), QString())
          .trimmed();
  if (Text.isEmpty()) return;
  QString Error;
  if (!ParseBucketList(Text, S.Buckets, Error))
    AddWarning(S.Warning,
               QStringLiteral("Agent/Histogrammgrenzen nicht übernommen: ") +
                   Error + QStringLiteral(" Es gelten die Vorgabegrenzen."));
}

void ReadMaxTargets(const TMemIniFile& Ini, TAgentSettings& S) {
  const QString Text =
      Ini.ReadString(Section, QStringLiteral("HoechstZiele"), QString())
          .trimmed();
  if (Text.isEmpty()) return;
  bool Ok = false;
  // toInt fails on text, fractions and numbers beyond an int, so these get the same warning as 0
  // or a negative number, and MaxTargets keeps its default.
  const int Value = Text.toInt(&Ok);
  if (Ok && Value >= 1) {
    S.MaxTargets = Value;
    return;
  }
  AddWarning(S.Warning,
             QStringLiteral("Agent/HoechstZiele=%1 nicht übernommen: keine "
                            "positive ganze Zahl. Es gilt %2.")
                 .arg(Text)
                 .arg(TAgentSettings::DefaultMaxTargets));
}

void ReadSeries(const TMemIniFile& Ini, TAgentSettings& S) {
  const QString Text =
      Ini.ReadString(Section, QStringLiteral("Reihen"), QString()).trimmed();
  // A missing key and "voll" both leave Series at its initial value, ssFull; case does not matter
  // for either word.
  if (Text.isEmpty() ||
      Text.compare(QLatin1String("voll"), Qt::CaseInsensitive) == 0)
    return;
  if (Text.compare(QLatin1String("kompakt"), Qt::CaseInsensitive) == 0) {
    S.Series = TSeriesSet::ssCompact;
    return;
  }
  AddWarning(S.Warning, QStringLiteral("Agent/Reihen=%1 nicht übernommen: "
                                       "voll oder kompakt. Es gilt voll.")
                            .arg(Text));
}

}  // namespace

QString TooManyTargetsText(int Count, int Limit) {
  // The limit itself is still allowed: with 50000, the 50001st target is the first too many.
  // TAgent takes an empty text as permission to go on.
  if (Count <= Limit) return {};
  return QStringLiteral(
             "%1 Ziele sind mehr, als [Agent] HoechstZiele=%2 erlaubt: die "
             "Grenze in der Einstellungsdatei heraufsetzen oder die Ziele mit "
             "--shard K/N auf mehrere Agenten verteilen.")
      .arg(Count)
      .arg(Limit);
}

double HistoryBytes(int Count, int Days) {
  constexpr double Samples = 3600;
  constexpr double MinutesPerDay = 1440;
  // Computed in double because the product soon exceeds an int. For 2000 targets and 30 days it is
  // 2000 × 8 × (3600 + 43200) = 748.8 million bytes.
  return double(Count) * 8 * (Samples + MinutesPerDay * Days);
}

QString HistoryNotice(bool Kept, int Count, int Days) {
  const QString Megabytes =
      QString::number(std::llround(HistoryBytes(Count, Days) / 1e6));
  // A short list without history got that way by an explicit Verlauf=0, so there is nothing to
  // tell the operator.
  if (!Kept)
    return Count > TTargetList::MaxTargets
               ? QStringLiteral(
                     "Kein Verlauf für %1 Ziele: die Diagramme bleiben "
                     "leer, die Messwerte unter /metrics sind vollständig. "
                     "[Agent] Verlauf=1 hält ihn (bis zu %2 MB bei "
                     "VerlaufTage=%3).")
                     .arg(Count)
                     .arg(Megabytes)
                     .arg(Days)
               : QString();
  constexpr double UnitMemory = 1e9;  // MemoryMax of the service unit
  // The threshold is 250 MB. With 2000 targets, 8 days take about 242 MB and stay silent, while 9
  // days take about 265 MB and bring the notice.
  if (HistoryBytes(Count, Days) <= UnitMemory / 4) return {};
  return QStringLiteral(
             "Der Verlauf von %1 Zielen braucht bis zu %2 MB (VerlaufTage=%3); "
             "die Dienst-Unit erlaubt 1 GB. [Agent] Verlauf=0 oder weniger "
             "VerlaufTage sparen ihn.")
      .arg(Count)
      .arg(Megabytes)
      .arg(Days);
}

// An explicit Verlauf wins in both directions; only when it is unset does the size of the list
// decide, with 2000 targets still kept and 2001 not.
bool TAgentSettings::KeepsHistoryFor(int Count) const {
  // 2000 rings are 58 MB, the desktop program's own; 50 000 would be 1.4 GB.
  return KeepHistory.value_or(Count <= TTargetList::MaxTargets);
}

TAgentSettings TAgentSettings::FromIni(const TMemIniFile& Ini) {
  TAgentSettings S;
  ReadBuckets(Ini, S);
  ReadMaxTargets(Ini, S);
  ReadSeries(Ini, S);
  // The text is read first because a bool alone cannot tell a missing key from a 0. A missing or
  // blank key leaves KeepHistory unset, which KeepsHistoryFor needs to see.
  if (!Ini.ReadString(Section, QStringLiteral("Verlauf"), QString())
           .trimmed()
           .isEmpty())
    S.KeepHistory = Ini.ReadBool(Section, QStringLiteral("Verlauf"), false);
  return S;
}
