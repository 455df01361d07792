// Regional number texts, response times, durations and text cleaning.
#include "TextFormat.h"

#include <QLocale>

#include <cmath>

#include "DateTime.h"

QString FormatFixed(double Value, int Decimals) {
  QLocale Locale;
  Locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return Locale.toString(Value, 'f', Decimals);
}

// The range is chosen before rounding, so 9.97 still takes the one-decimal form and reads 10.0 ms,
// while 10 reads 10 ms.
QString FormatRtt(double Rtt) {
  if (Rtt < 0) return QStringLiteral("–");
  if (Rtt < 1) return QStringLiteral("< 1 ms");
  if (Rtt < 10) return FormatFixed(Rtt, 1) + QStringLiteral(" ms");
  return FormatFixed(Rtt, 0) + QStringLiteral(" ms");
}

int64_t WholeSeconds(double Days) {
  // The product is first snapped to microseconds, so that 59.5 s given as
  // days (59.49999…) still counts as an exact half.
  const double Seconds = std::round(Days * SecsPerDay * 1e6) / 1e6;
  // In the default rounding mode nearbyint takes halves to the even neighbour: 58.5 gives 58 and
  // 59.5 gives 60.
  return static_cast<int64_t>(std::nearbyint(Seconds));
}

// Rounding to whole seconds comes before the unit is chosen, so 59.6 s reads "1 min 00 s" and
// never "60 s". The larger forms cut off the rest: 3725 s reads "1 h 02 min".
QString FormatDuration(double Days) {
  if (Days < 0) return QString();
  const int64_t S = WholeSeconds(Days);
  auto Two = [](int64_t V) {
    return QStringLiteral("%1").arg(V, 2, 10, QLatin1Char('0'));
  };
  if (S < 60) return QStringLiteral("%1 s").arg(S);
  if (S < 3600)
    return QStringLiteral("%1 min %2 s").arg(S / 60).arg(Two(S % 60));
  if (S < 86400)
    return QStringLiteral("%1 h %2 min")
        .arg(S / 3600)
        .arg(Two((S % 3600) / 60));
  return QStringLiteral("%1 T %2 h")
      .arg(S / 86400)
      .arg(Two((S % 86400) / 3600));
}

bool HasControlChars(const QString& Text) {
  for (const QChar C : Text)
    if (C.unicode() < 32 || C.unicode() == 127) return true;
  return false;
}

bool IsTextFileContent(const QString& Text) {
  for (const QChar C : Text) {
    const char16_t U = C.unicode();
    if (U == u'\t' || U == u'\n' || U == u'\r') continue;
    if (U < 32 || U == 127) return false;
  }
  return true;
}

QString BlankControlChars(const QString& Text) {
  // Returning early keeps the string data shared; the non-const loop below would detach a copy
  // even if it replaced nothing.
  if (!HasControlChars(Text)) return Text;
  QString Result = Text;
  for (QChar& C : Result)
    if (C.unicode() < 32 || C.unicode() == 127) C = QLatin1Char(' ');
  return Result;
}

// The ellipsis comes on top of the MaxChars kept, so a cut text is one character longer than the
// limit.
QString ShownText(const QString& Text, qsizetype MaxChars) {
  return Text.size() <= MaxChars ? Text
                                 : Text.left(MaxChars) + QStringLiteral("…");
}
