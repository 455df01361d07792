#pragma once
// Date-times of the program: local wall-clock time as days since 30 Dec
// 1899, their texts in the regional format, and a monotonic tick count.

#include <QString>

#include <cstdint>

// Local wall-clock time as days since 30 Dec 1899, the fraction
// being the time of day. Durations are days. 0 means "not set".
using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double SecsPerDay = 86400.0;

TDateTime Now();
class QDate;
class QDateTime;
class QTime;
TDateTime DateTimeFromQt(const QDateTime& Value);
QDateTime DateTimeToQt(TDateTime Value);

// The calendar day and wall-clock time of a date-time, and back, counted
// directly: no time-zone look-up (a system call per text with 2000 targets)
// and no shift of a wall-clock time inside a daylight-saving gap.
void SplitDateTime(TDateTime Value, QDate& Date, QTime& Time);
TDateTime DateTimeFromParts(const QDate& Date, const QTime& Time);

// The time separator of the user's regional settings (":" in German settings),
// taken from the locale's short time format.
QChar TimeSeparator();

// Formats Value with a Qt date-time pattern in which every ':' stands for the
// regional time separator, e.g. "dd.MM.yyyy hh:mm:ss".
QString FormatDateTime(const QString& Pattern, TDateTime Value);
// An event's time as the log, the notifications and the pages show it
// ("dd.MM.yyyy hh:mm:ss").
QString FormatEventTime(TDateTime Value);

// Milliseconds of the monotonic system clock (for timeouts and status expiry).
uint64_t TickCount64();
