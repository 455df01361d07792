// Date-times as day counts, their regional texts and the tick count.
#include "DateTime.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>

#include <cmath>

namespace {
// Julian day number of 30 December 1899, day 0 of the date-time count. A
// constant, not a computed static, so that other files' start-up code may
// already convert date-times.
constexpr qint64 DayZeroJulianDay = 2415019;
}  // namespace

TDateTime DateTimeFromParts(const QDate& Date, const QTime& Time) {
  const double Days = double(Date.toJulianDay() - DayZeroJulianDay);
  return Days + Time.msecsSinceStartOfDay() / MSecsPerDay;
}

TDateTime DateTimeFromQt(const QDateTime& Value) {
  const QDateTime Local = Value.toLocalTime();
  return DateTimeFromParts(Local.date(), Local.time());
}

QDateTime DateTimeToQt(TDateTime Value) {
  QDate Date;
  QTime Time;
  SplitDateTime(Value, Date, Time);
  return QDateTime(Date, Time);
}

void SplitDateTime(TDateTime Value, QDate& Date, QTime& Time) {
  const double WholeDays = std::floor(Value);
  qint64 MSecs = std::llround((Value - WholeDays) * MSecsPerDay);
  qint64 Day = static_cast<qint64>(WholeDays) + DayZeroJulianDay;
  if (MSecs >= qint64(MSecsPerDay)) {  // rounding reached the next midnight
    MSecs -= qint64(MSecsPerDay);
    ++Day;
  }
  Date = QDate::fromJulianDay(Day);
  Time = QTime::fromMSecsSinceStartOfDay(int(MSecs));
}

TDateTime Now() { return DateTimeFromQt(QDateTime::currentDateTime()); }

QChar TimeSeparator() {
  const QString Format = QLocale().timeFormat(QLocale::ShortFormat);
  for (QChar C : Format)
    if (!C.isLetter() && !C.isSpace()) return C;
  return QLatin1Char(':');
}

QString FormatDateTime(const QString& Pattern, TDateTime Value) {
  QString QtPattern = Pattern;
  const QChar Sep = TimeSeparator();
  if (Sep != QLatin1Char(':'))
    QtPattern.replace(QLatin1Char(':'), QStringLiteral("'%1'").arg(Sep));
  // Formatted as UTC: the digits are the wall-clock ones either way, and a
  // UTC date-time needs no time-zone look-up (a system call) per text.
  QDate Date;
  QTime Time;
  SplitDateTime(Value, Date, Time);
  return QDateTime(Date, Time, Qt::UTC).toString(QtPattern);
}

uint64_t TickCount64() {
  static const QElapsedTimer Clock = [] {
    QElapsedTimer T;
    T.start();
    return T;
  }();
  // A monotonic count that never starts at 0, so 0 can mean "never".
  return uint64_t(Clock.elapsed()) + 1000000;
}

QString FormatEventTime(TDateTime Value) {
  return FormatDateTime(QStringLiteral("dd.MM.yyyy hh:mm:ss"), Value);
}
