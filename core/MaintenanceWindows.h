#pragma once
// Weekly maintenance windows: a weekday, a start on the wall clock and a
// length in minutes, several of them, as the INI file keeps them
// ("So 02:00 120, Mi 22:30 60"). During a window probing goes on, but
// outages alert nobody. A window may reach past midnight and past Sunday
// into Monday.

#include <QList>
#include <QString>

#include <cstdint>

#include "uMonitor.h"

struct TWeeklyWindow {
  static constexpr int32_t MinutesPerWeek = 7 * 24 * 60;
  int32_t Weekday = 0;      // 0 = Monday … 6 = Sunday
  int32_t StartMinute = 0;  // minutes after midnight, 0 … 1439
  int32_t Minutes = 0;      // length, 1 … MinutesPerWeek
  bool operator==(const TWeeklyWindow&) const = default;
};

// Parses the list strictly: entries separated by commas, each a weekday
// ("Mo", "Di", "Mi", "Do", "Fr", "Sa", "So", letter case ignored), a time
// "hh:mm" (or "h:mm") and the length in whole minutes, separated by blanks.
// A blank text is no window. False on any fault, with Error the German
// message naming the entry; Windows is then empty.
bool ParseWeeklyWindows(const QString& Text, QList<TWeeklyWindow>& Windows,
                        QString& Error);
// "Mo" … "So" for 0 … 6, as ParseWeeklyWindows reads them.
QString WeekdayShortText(int32_t Weekday);
// "02:00" for 120 minutes after midnight.
QString StartMinuteText(int32_t StartMinute);
// The list as ParseWeeklyWindows reads it: "So 02:00 120, Mi 22:30 60".
QString WeeklyWindowsText(const QList<TWeeklyWindow>& Windows);
// Whether Time (local wall-clock time) lies in one of the windows: from
// the start minute on, for the given minutes.
bool InWeeklyWindow(const QList<TWeeklyWindow>& Windows, TDateTime Time);
