#include "AgentSettings.h"

#include <cmath>

#include "IniFile.h"

std::vector<double> DefaultResponseBuckets() {
  std::vector<double> Bounds;
  double Bound = 50e-6;
  for (int I = 0; I < 20; ++I, Bound *= 2) Bounds.push_back(Bound);
  return Bounds;
}

bool ParseBucketList(const QString& Text, std::vector<double>& Bounds,
                     QString& Error) {
  std::vector<double> Read;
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

TAgentSettings TAgentSettings::FromIni(const TMemIniFile& Ini) {
  TAgentSettings S;
  S.Buckets = DefaultResponseBuckets();
  const QString Text =
      Ini.ReadString(QStringLiteral("Agent"),
                     QStringLiteral("Histogrammgrenzen"), QString())
          .trimmed();
  if (Text.isEmpty()) return S;
  QString Error;
  if (!ParseBucketList(Text, S.Buckets, Error))
    S.Warning = QStringLiteral("Agent/Histogrammgrenzen nicht übernommen: ") +
                Error + QStringLiteral(" Es gelten die Vorgabegrenzen.");
  return S;
}
