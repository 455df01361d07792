// The documents of the JSON interface: the figures of the status page with
// stable English field names, times as ISO 8601 in local time with the
// offset, durations in seconds, response times in milliseconds, and null
// where a figure means nothing yet. "cells", when asked for, holds the
// German texts the status page shows, so that the page's script shows the
// same; they cost about as much as the figures themselves.
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Clock.h"
#include "MonitorSession.h"
#include "StableNames.h"
#include "StatusSummary.h"
#include "TargetCells.h"
#include "WebEscape.h"
#include "WebView.h"

namespace {

// The local offset of the moment of rendering, as "+01:00".
std::string OffsetText() {
  const int Seconds = QDateTime::currentDateTime().offsetFromUtc();
  // The sign is taken from Seconds and the digits from its absolute value, so that / and % work on
  // a positive number: -12600 gives 210 minutes and "-03:30".
  const int Minutes = std::abs(Seconds) / 60;
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "%c%02d:%02d", Seconds < 0 ? '-' : '+',
                Minutes / 60, Minutes % 60);
  return Buffer;
}

// Writes the JSON of one render; knows the offset once for all times.
class TJson {
 public:
  explicit TJson(std::string& Out) : FOut(Out), FOffset(OffsetText()) {}

  // A literal key, its length known when compiled.
  template <size_t N>
  TJson& Key(const char (&Name)[N]) {
    // Like the functions that write a value, a key asks Comma() first, which separates it from the
    // member before it.
    Comma();
    FOut += '"';
    // N counts the terminating zero of the literal, which must not reach the output.
    FOut.append(Name, N - 1);
    FOut.append("\":", 2);
    FFirst = true;  // the value follows without a comma
    return *this;
  }
  // For keys held in a table, such as StatusCells. The name is written without escaping, so it
  // must not contain quotes, backslashes or control characters.
  TJson& Key(std::string_view Name) {
    Comma();
    FOut += '"';
    FOut += Name;
    FOut.append("\":", 2);
    FFirst = true;
    return *this;
  }
  // Works for objects and arrays alike. The writer keeps no stack of open brackets, so the caller
  // must close each one with the matching character.
  TJson& Open(char Bracket) {
    Comma();
    FOut += Bracket;
    FFirst = true;
    return *this;
  }
  TJson& Close(char Bracket) {
    FOut += Bracket;
    // The closed object or array counts as a value, so whatever follows it on the same level gets
    // a comma.
    FFirst = false;
    return *this;
  }
  TJson& Text(const QString& Value) {
    Comma();
    AppendJsonString(FOut, Value);
    return *this;
  }
  TJson& Text(std::string_view Value) {
    Comma();
    AppendJsonString(FOut, Value);
    return *this;
  }
  TJson& Number(double Value) {
    Comma();
    AppendJsonNumber(FOut, Value);
    return *this;
  }
  TJson& Integer(int64_t Value) {
    Comma();
    FOut += std::to_string(Value);
    return *this;
  }
  TJson& Bool(bool Value) {
    Comma();
    FOut += Value ? "true" : "false";
    return *this;
  }
  TJson& Null() {
    Comma();
    FOut += "null";
    return *this;
  }
  // A number, or null when Has is false.
  TJson& NumberOr(bool Has, double Value) {
    return Has ? Number(Value) : Null();
  }
  // "2026-12-20T17:03:07.250+01:00"; null for a time never set.
  TJson& Time(TDateTime Value) {
    // Zero and negative values stand for "never", which is why WriteAgent can pass 0 to get null.
    if (Value <= 0) return Null();
    Comma();
    QDate Date;
    QTime Clock;
    SplitDateTime(Value, Date, Clock);
    // Counted, not printed: a document of 2000 targets holds 4000 times.
    char Buffer[32] = "\"0000-00-00T00:00:00.000";
    // Writes the digits from right to left and keeps the leading zeros: Put(21, 3, 7) gives "007".
    // Positions count the opening quote as 0, so the year starts at 1. Digits beyond the given
    // width are dropped.
    const auto Put = [&Buffer](int At, int Digits, int Value) {
      for (int I = At + Digits - 1; I >= At; --I, Value /= 10)
        Buffer[I] = char('0' + Value % 10);
    };
    Put(1, 4, Date.year());
    Put(6, 2, Date.month());
    Put(9, 2, Date.day());
    Put(12, 2, Clock.hour());
    Put(15, 2, Clock.minute());
    Put(18, 2, Clock.second());
    Put(21, 3, Clock.msec());
    // 24 is the opening quote plus the 23 characters up to the milliseconds; the offset and the
    // closing quote follow.
    FOut.append(Buffer, 24);
    FOut += FOffset;
    FOut += '"';
    return *this;
  }

 private:
  // Puts a comma before an item unless it is the first in its bracket or the value of a key.
  // Open('{'), Key("id"), Integer(7), Key("name") write {"id":7,"name": because Open and Key set
  // FFirst and the number leaves it false.
  void Comma() {
    if (!FFirst) FOut += ',';
    FFirst = false;
  }

  // Not owned: the string must outlive the writer. The callers add the final newline to it
  // directly, after the last Close.
  std::string& FOut;
  std::string FOffset;
  bool FFirst = true;
};

// The status page's columns and the keys of their texts in "cells".
struct TCellKey {
  TTargetColumn Column;
  std::string_view Key;
};
// The same columns in the same order as StatusColumns of the status page. The two lists are
// separate, so a change to one has to be made in the other too.
constexpr TCellKey StatusCells[] = {{tcState, "state"},
                                    {tcName, "name"},
                                    {tcAddress, "address"},
                                    {tcCheck, "check"},
                                    {tcRtt, "rtt"},
                                    {tcAvgRtt, "avg_rtt"},
                                    {tcLost, "lost"},
                                    {tcAvailability, "availability"},
                                    {tcStateSince, "state_since"}};

// Writes one complete object, so it can stand as an array element or after a key. Now is used only
// for the texts in "cells".
void WriteTarget(TJson& J, const TWebContext& C, const TTarget& T,
                 TDateTime Now, bool WithTexts) {
  J.Open('{');
  J.Key("id").Integer(T.Id);
  J.Key("name").Text(T.Name);
  J.Key("display_name").Text(T.DisplayName());
  J.Key("address").Text(T.Address);
  J.Key("address_text").Text(T.AddressText());
  const TIpAddress InUse = T.AddressInUse();
  if (!InUse.IsNone())
    J.Key("ip").Text(InUse.Text());
  else
    J.Key("ip").Null();
  J.Key("check").Text(CheckName(T.Kind, T.Port));
  J.Key("active").Bool(T.Active);
  J.Key("reference").Bool(T.Reference);
  // GroupOf may be unset. The key is written anyway, with null, so the object keeps the same
  // fields.
  if (C.GroupOf)
    J.Key("group").Text(C.GroupOf(T));
  else
    J.Key("group").Null();
  J.Key("state").Text(StateNames[T.State]);
  J.Key("state_since").Time(T.StateSince);
  // Without a check there is neither a last response time nor a loss to report. The averages
  // depend on RttCount instead: with 4 checks sent and no response time counted, loss_percent has
  // a value while avg, min and max are null.
  const bool Checked = T.Sent > 0;
  J.Key("last_rtt_ms").NumberOr(Checked && T.LastRtt >= 0, T.LastRtt);
  J.Key("avg_rtt_ms").NumberOr(T.RttCount > 0, T.AvgRtt());
  J.Key("min_rtt_ms").NumberOr(T.RttCount > 0, T.RttMin);
  J.Key("max_rtt_ms").NumberOr(T.RttCount > 0, T.RttMax);
  J.Key("sent").Integer(T.Sent);
  J.Key("lost").Integer(T.Lost);
  J.Key("loss_percent").NumberOr(Checked, T.LossPercent());
  J.Key("outages").Integer(T.Outages);
  // Spans of time are held in days: half a day becomes 43200 seconds.
  J.Key("downtime_seconds").Number(T.DownTimeTotal() * SecsPerDay);
  // A fraction, negative when there is no figure yet: 0.995 is written as 99.5 percent, -1 as
  // null.
  const double A = T.Availability();
  J.Key("availability_percent").NumberOr(A >= 0, A * 100);
  J.Key("last_check").Time(T.LastSample);
  J.Key("last_info").Text(T.LastInfo);
  if (!WithTexts) {
    J.Close('}');
    return;
  }
  J.Key("cells").Open('{');
  // The name goes through ShownText, as in StatusRow, while the other columns take their text from
  // TargetCellText.
  for (const TCellKey& K : StatusCells)
    J.Key(K.Key).Text(K.Column == tcName ? ShownText(T.DisplayName())
                                         : TargetCellText(K.Column, T, Now));
  J.Close('}');
  J.Close('}');
}

void WriteEvent(TJson& J, const TMonEvent& E) {
  J.Open('{');
  J.Key("time").Time(E.Time);
  J.Key("kind").Text(EventKindNames[E.Kind]);
  J.Key("kind_text").Text(QString::fromUtf8(EventKindTexts[E.Kind]));
  J.Key("target").Text(E.Target);
  J.Key("address").Text(E.Address);
  // A negative duration means the event has none and becomes null. Otherwise days are turned into
  // seconds.
  J.Key("duration_seconds").NumberOr(E.Duration >= 0, E.Duration * SecsPerDay);
  J.Key("details").Text(E.Details);
  J.Close('}');
}

// Writes two members, "agent" and "summary", without an enclosing bracket, so the caller must have
// an object open. If the clock was set back behind AgentStart, max keeps the uptime at zero
// instead of negative.
void WriteAgent(TJson& J, const TWebContext& C, TDateTime Now) {
  const TMonitorSession& S = *C.Session;
  J.Key("agent").Open('{');
  J.Key("version").Text(C.Version);
  J.Key("now").Time(Now);
  J.Key("started").Time(C.AgentStart);
  J.Key("uptime_seconds")
      .Number(std::max(0.0, Now - C.AgentStart) * SecsPerDay);
  J.Key("uptime_text").Text(FormatDuration(std::max(0.0, Now - C.AgentStart)));
  J.Key("log_folder").Text(S.Settings().LogDir);
  J.Key("running").Bool(S.Running());
  J.Key("monitoring_since").Time(S.Running() ? S.StartTime() : 0);
  J.Close('}');
  const TStateCounts Counts = CountStates(S.Targets());
  J.Key("summary").Open('{');
  J.Key("targets").Integer(S.Targets().Count());
  J.Key("up").Integer(Counts.Up);
  J.Key("warning").Integer(Counts.Warning);
  J.Key("down").Integer(Counts.Down);
  J.Key("paused").Integer(Counts.Paused);
  J.Key("text").Text(StatusSummaryText(S));
  J.Close('}');
}

}  // namespace

std::string TargetsJson(const TWebContext& C, bool WithTexts) {
  const TMonitorSession& S = *C.Session;
  // Read once and passed on, so the agent's figures and the texts of the targets refer to the same
  // moment.
  const TDateTime Now = S.Clock().Now();
  std::string Out;
  // An estimate that saves regrowing: 2000 targets reserve 1,801,024 bytes. A longer document
  // still fits, as the string grows by itself.
  Out.reserve(size_t(S.Targets().Count()) * 900 + 1024);
  TJson J(Out);
  J.Open('{');
  WriteAgent(J, C, Now);
  J.Key("targets").Open('[');
  for (const TTarget* T : TargetsWorstFirst(S))
    WriteTarget(J, C, *T, Now, WithTexts);
  J.Close(']');
  J.Close('}');
  Out += '\n';
  return Out;
}

std::string TargetJson(const TWebContext& C, const TTarget& T) {
  const TMonitorSession& S = *C.Session;
  const TDateTime Now = S.Clock().Now();
  std::string Out;
  Out.reserve(size_t(T.HistoryCount()) * 48 + 4096);
  TJson J(Out);
  J.Open('{');
  // The key stays open and the object written by WriteTarget becomes its value. The texts in
  // "cells" are always included here.
  J.Key("target");
  WriteTarget(J, C, T, Now, true);
  J.Key("history").Open('[');
  for (int32_t I = 0; I < T.HistoryCount(); ++I) {
    const THistSample H = T.HistoryItem(I);
    J.Open('{');
    J.Key("time").Time(H.Time);
    J.Key("rtt_ms").NumberOr(H.RTT >= 0, H.RTT);
    J.Close('}');
  }
  J.Close(']');
  J.Key("events").Open('[');
  // At most 100 events, taken from the end of the session's list backwards.
  for (const TMonEvent* E : EventsOfTarget(S, T, 100)) WriteEvent(J, *E);
  J.Close(']');
  J.Close('}');
  Out += '\n';
  return Out;
}

std::string EventsJson(const TWebContext& C, TDateTime Since) {
  const QList<TMonEvent>& Events = C.Session->Events();
  std::string Out;
  Out.reserve(4096);
  TJson J(Out);
  J.Open('{');
  J.Key("events").Open('[');
  // Only events strictly later than Since count, so one at exactly that time is left out. They
  // keep the order of the session's list.
  for (const TMonEvent& E : Events)
    if (E.Time > Since) WriteEvent(J, E);
  J.Close(']');
  J.Close('}');
  Out += '\n';
  return Out;
}

std::string ErrorJson(int Status, const QString& Message) {
  std::string Out;
  TJson J(Out);
  J.Open('{');
  J.Key("error").Open('{');
  J.Key("status").Integer(Status);
  J.Key("message").Text(Message);
  J.Close('}');
  J.Close('}');
  Out += '\n';
  return Out;
}

// Takes seconds since 1970, with fractions, or an ISO 8601 time. On failure it returns false and
// leaves Since as it was.
bool ParseSince(const QString& Text, TDateTime& Since) {
  const QString T = Text.trimmed();
  if (T.isEmpty()) return false;
  bool IsNumber = false;
  const double Seconds = T.toDouble(&IsNumber);
  if (IsNumber) {
    if (!std::isfinite(Seconds) || Seconds < 0 || Seconds > 253402300799.0)
      return false;
    Since = DateTimeFromQt(
        QDateTime::fromMSecsSinceEpoch(qint64(Seconds * 1000), Qt::UTC));
    return true;
  }
  const QDateTime Time = QDateTime::fromString(T, Qt::ISODateWithMs);
  if (!Time.isValid()) return false;
  Since = DateTimeFromQt(Time);
  return true;
}
