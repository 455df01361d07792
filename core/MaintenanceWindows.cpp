/*
 * Turns the text list of weekly windows into numbers and back, and tests whether a moment falls
 * into one of them. Parsing splits the text at commas and hands each piece to ParseEntry, whose
 * three field readers return -1 for a bad field, which becomes a numbered message. One weekday
 * table serves both directions, so written text can be read again. The test puts the moment and
 * each window's start on the same scale, minutes since Monday 00:00, and compares them modulo one
 * week.
 */
#include "MaintenanceWindows.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cmath>

namespace {

// The position is the weekday number stored in TWeeklyWindow and used in the week arithmetic, so
// the order must stay Monday first.
constexpr std::array<const char*, 7> WeekdayTexts{"Mo", "Di", "Mi", "Do",
                                                  "Fr", "Sa", "So"};

int WeekdayOf(const QString& Text) {
  for (int Day = 0; Day < int(WeekdayTexts.size()); ++Day)
    if (Text.compare(QLatin1String(WeekdayTexts[size_t(Day)]),
                     Qt::CaseInsensitive) == 0)
      return Day;
  return -1;
}

// Minutes after midnight of "hh:mm" or "h:mm"; -1 when it is none.
int StartMinuteOf(const QString& Text) {
  static const QRegularExpression Pattern(
      QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
  const QRegularExpressionMatch Match = Pattern.match(Text);
  if (!Match.hasMatch()) return -1;
  const int Hour = Match.captured(1).toInt();
  const int Minute = Match.captured(2).toInt();
  // The pattern alone would let 24:00 or 12:75 through. "7:05" gives 7 * 60 + 5 = 425.
  if (Hour > 23 || Minute > 59) return -1;
  return Hour * 60 + Minute;
}

int LengthOf(const QString& Text) {
  // At most five digits, so toInt cannot overflow; signs and fractions fail here, while 0 and
  // 10081 fail the range check below.
  static const QRegularExpression Digits(QStringLiteral("^[0-9]{1,5}$"));
  if (!Digits.match(Text).hasMatch()) return -1;
  const int Minutes = Text.toInt();
  return Minutes >= 1 && Minutes <= TWeeklyWindow::MinutesPerWeek ? Minutes
                                                                  : -1;
}

QString EntryError(int Number, const QString& What) {
  return QStringLiteral("Wartungsfenster %1: %2").arg(Number).arg(What);
}

// Fills Window field by field and stops at the first fault, so after false it may be partly set
// and must not be used.
bool ParseEntry(const QString& Entry, int Number, TWeeklyWindow& Window,
                QString& Error) {
  static const QRegularExpression Blanks(QStringLiteral("[ \\t]+"));
  const QStringList Parts = Entry.trimmed().split(Blanks, Qt::SkipEmptyParts);
  if (Parts.size() != 3) {
    Error = EntryError(Number,
                       QStringLiteral("\"%1\" ist kein Fenster – erwartet "
                                      "Wochentag, Beginn und Dauer in Minuten, "
                                      "z. B. \"So 02:00 120\".")
                           .arg(ShownText(Entry.trimmed(), 60)));
    return false;
  }
  Window.Weekday = WeekdayOf(Parts[0]);
  if (Window.Weekday < 0) {
    Error = EntryError(Number, QStringLiteral("unbekannter Wochentag \"%1\" "
                                              "(Mo, Di, Mi, Do, Fr, Sa, So).")
                                   .arg(ShownText(Parts[0], 20)));
    return false;
  }
  Window.StartMinute = StartMinuteOf(Parts[1]);
  if (Window.StartMinute < 0) {
    Error = EntryError(Number, QStringLiteral("ungültige Uhrzeit \"%1\" "
                                              "(hh:mm, 00:00 bis 23:59).")
                                   .arg(ShownText(Parts[1], 20)));
    return false;
  }
  Window.Minutes = LengthOf(Parts[2]);
  if (Window.Minutes < 0) {
    Error = EntryError(Number, QStringLiteral("ungültige Dauer \"%1\" "
                                              "(ganze Minuten von 1 bis %2).")
                                   .arg(ShownText(Parts[2], 20))
                                   .arg(TWeeklyWindow::MinutesPerWeek));
    return false;
  }
  return true;
}

// Minutes since Monday 00:00 of the week Time lies in. Day 0 of the
// date-time count, 30 December 1899, was a Saturday.
int MinuteOfWeek(TDateTime Time) {
  // The small addend keeps a time on a full minute from landing in the minute before when the
  // floating-point product comes out just below the whole number.
  const int64_t Minutes = int64_t(std::floor(Time * 1440.0 + 1e-7));
  // Saturday is weekday 5, hence five days are added: day 2, a Monday, gives 2880 + 7200 = 10080,
  // which is 0 modulo the week.
  const int64_t FromMonday = Minutes + 5 * 1440;
  const int64_t Week = TWeeklyWindow::MinutesPerWeek;
  // The remainder is negative for times before day 0; adding a week and reducing again brings it
  // into 0 … 10079.
  return int(((FromMonday % Week) + Week) % Week);
}

}  // namespace

bool ParseWeeklyWindows(const QString& Text, QList<TWeeklyWindow>& Windows,
                        QString& Error) {
  Windows.clear();
  Error.clear();
  if (Text.trimmed().isEmpty()) return true;
  // Empty pieces are kept, so a trailing or doubled comma fails as an entry without three parts.
  const QStringList Entries = Text.split(QLatin1Char(','));
  for (int I = 0; I < Entries.size(); ++I) {
    TWeeklyWindow Window;
    if (!ParseEntry(Entries[I], I + 1, Window, Error)) {
      // Drops the entries already accepted, so a caller never gets half a list.
      Windows.clear();
      return false;
    }
    Windows.append(Window);
  }
  return true;
}

QString WeekdayShortText(int32_t Weekday) {
  if (Weekday < 0 || Weekday >= int32_t(WeekdayTexts.size())) return {};
  return QLatin1String(WeekdayTexts[size_t(Weekday)]);
}

QString StartMinuteText(int32_t StartMinute) {
  return QStringLiteral("%1:%2")
      .arg(StartMinute / 60, 2, 10, QLatin1Char('0'))
      .arg(StartMinute % 60, 2, 10, QLatin1Char('0'));
}

QString WeeklyWindowsText(const QList<TWeeklyWindow>& Windows) {
  QStringList Texts;
  for (const TWeeklyWindow& W : Windows)
    Texts.append(
        QStringLiteral("%1 %2 %3")
            .arg(WeekdayShortText(W.Weekday), StartMinuteText(W.StartMinute))
            .arg(W.Minutes));
  return Texts.join(QStringLiteral(", "));
}

bool InWeeklyWindow(const QList<TWeeklyWindow>& Windows, TDateTime Time) {
  if (Windows.isEmpty()) return false;
  const int Now = MinuteOfWeek(Time);
  for (const TWeeklyWindow& W : Windows) {
    const int Start = W.Weekday * 1440 + W.StartMinute;
    // Minutes since the window's latest start, wrapped over the end of the week. "So 23:00 120"
    // starts at 10020; on Monday 00:30 Now is 30, and 30 - 10020 + 10080 = 90, which lies inside.
    const int Since = ((Now - Start) % TWeeklyWindow::MinutesPerWeek +
                       TWeeklyWindow::MinutesPerWeek) %
                      TWeeklyWindow::MinutesPerWeek;
    // The end minute is outside: that window no longer holds at Monday 01:00, where Since is 120.
    // A length of a full week always matches, as Since is at most 10079.
    if (Since < W.Minutes) return true;
  }
  return false;
}
