/*
 * Turns a target's fields and computed figures into table text, with one header and one cell text
 * per column. The overload taking alert rules answers the two columns that depend on them and
 * hands every other column to the overload without rules. Both only read the target and keep
 * nothing between calls, so a cell is as current as the target and the Now passed in. A figure
 * that does not exist yet gives an empty text or a dash.
 */
#include "TargetCells.h"

#include <array>

#include "AlertRules.h"
#include "LinkQuality.h"
#include "NameReport.h"

namespace {

// UTF-8.
constexpr std::array<const char*, TargetColumnCount> TargetColumnHeaders{
    "Status",        "Bezeichnung",   "Adresse",
    "IP-Adresse",    "Prüfung",       "Antwortzeit",
    "Ø Antwortzeit", "Min / Max",     "Gesendet",
    "Verloren",      "Status seit",   "Ausfälle",
    "Ausfallzeit",   "Verfügbarkeit", "Letzte Meldung",
    "Jitter",        "p95",           "Verlust (100)",
    "MOS",           "Gruppe",        "Verfügbarkeit ohne Wartung",
    "DNS-Zeit"};

// A is a fraction, so 0.99954 shows as 99.954 with a percent sign; a negative value means there is
// no figure and leaves the cell empty.
QString AvailabilityText(double A) {
  if (A < 0) return {};
  return FormatFixed(A * 100, 3) + QStringLiteral(" %");
}

}  // namespace

// The column value indexes the array directly, so it must lie below TargetColumnCount and the
// headers must keep the order of the enum.
QString TargetColumnHeader(TTargetColumn Column) {
  return QString::fromUtf8(TargetColumnHeaders[Column]);
}

QString FormatRttNumber(double Ms) {
  if (Ms < 0) return QStringLiteral("–");
  if (Ms < 1) return QStringLiteral("<1");
  if (Ms < 10) return FormatFixed(Ms, 1);
  return FormatFixed(Ms, 0);
}

QString TargetCellText(TTargetColumn Column, const TTarget& T, TDateTime Now) {
  switch (Column) {
    case tcState:
      return QString::fromUtf8(StateTexts[T.State]);
    case tcName:
      return ShownText(T.Name);
    case tcAddress:
      return ShownText(T.Address);
    case tcIp:
      return T.AddressInUse().Text();
    case tcCheck:
      return T.CheckText();
    case tcRtt:
      if (T.State == tsPaused || T.State == tsStopped || T.Sent <= 0) return {};
      return FormatRtt(T.LastRtt);
    case tcAvgRtt:
      return T.RttCount > 0 ? FormatRtt(T.AvgRtt()) : QString();
    case tcMinMax:
      // RttMin and RttMax hold -1 until a response time is counted, which would otherwise show as
      // two dashes.
      if (T.RttCount <= 0) return {};
      return FormatRttNumber(T.RttMin) + QStringLiteral(" / ") +
             FormatRttNumber(T.RttMax) + QStringLiteral(" ms");
    case tcSent:
      return QString::number(T.Sent);
    case tcLost:
      if (T.Sent <= 0) return {};
      return QStringLiteral("%1 (%2 %)")
          .arg(T.Lost)
          .arg(FormatFixed(T.LossPercent(), 1));
    case tcStateSince:
      // A state time of 0 was never set; a duration since 1899 means nothing.
      if (T.State == tsStopped || T.StateSince <= 0) return {};
      // If Now lies before StateSince, the negative duration comes back as an empty text.
      return FormatDuration(Now - T.StateSince);
    case tcOutages:
      return QString::number(T.Outages);
    case tcDownTime:
      return T.Outages > 0 ? FormatDuration(T.DownTimeTotal()) : QString();
    case tcAvailability:
      return AvailabilityText(T.Availability());
    case tcLastInfo:
      if (!T.Down) return T.LastInfo;
      // Both values go into one arg call, so a "%2" inside LastInfo stays as it is instead of
      // being replaced.
      return QStringLiteral("%1 (seit %2)")
          .arg(T.LastInfo,
               FormatDateTime(QStringLiteral("dd.MM. hh:mm:ss"), T.DownSince));
    case tcDnsTime:
      return FormatLookUpTime(T.LookUpMs);
    case tcJitter:
      return FormatQualityMs(T.Quality.Jitter());
    case tcP95:
      return FormatQualityMs(RttPercentiles(T).P95);
    case tcRecentLoss:
      return FormatLossPercent(T.Quality.RecentLossPercent());
    case tcMos:
      return FormatMos(T.Quality.Mos(T.AvgRtt()));
    case tcGroup:
    case tcAvailabilityNoMaintenance:
    case TargetColumnCount:
      break;
  }
  return {};
}

QString TargetCellText(TTargetColumn Column, const TTarget& T,
                       const TAlertRules& Rules, TDateTime Now) {
  switch (Column) {
    case tcGroup:
      return ShownText(Rules.Of(T.Id).Group);
    case tcAvailabilityNoMaintenance:
      return AvailabilityText(Rules.AvailabilityWithoutMaintenance(T));
    default:
      return TargetCellText(Column, T, Now);
  }
}
