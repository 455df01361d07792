// The pages of the web view: German like the window, readable without
// script, every style and script from the agent itself (the page's own
// security policy allows nothing else, not even inline styles).
#include <algorithm>

#include "ChartColumns.h"
#include "ChartMath.h"
#include "Clock.h"
#include "MonitorSession.h"
#include "StableNames.h"
#include "StateOrder.h"
#include "StatusSummary.h"
#include "TargetCells.h"
#include "WebEscape.h"
#include "WebView.h"

namespace {

// The status page's columns, in order.
constexpr TTargetColumn StatusColumns[] = {
    tcState,  tcName, tcAddress,      tcCheck,     tcRtt,
    tcAvgRtt, tcLost, tcAvailability, tcStateSince};
// The figures of a target page's table.
constexpr TTargetColumn DetailColumns[] = {
    tcState,   tcAddress,  tcIp,           tcCheck,   tcRtt,
    tcAvgRtt,  tcMinMax,   tcSent,         tcLost,    tcStateSince,
    tcOutages, tcDownTime, tcAvailability, tcLastInfo};

// Names, addresses and other texts from outside go through here to be escaped. Markup and the
// program's own constants are appended to Out directly.
void Add(std::string& Out, const QString& Text) { AppendHtml(Out, Text); }

// Leaves body and main open; the page's content follows, and PageEnd closes both. The title is
// escaped here, so callers pass plain text.
void PageHead(std::string& Out, const QString& Title, bool WithScript) {
  Out +=
      "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\"><meta name=\"color-scheme\" content=\"light dark\">"
      "<title>";
  Add(Out, Title);
  Out += "</title><link rel=\"stylesheet\" href=\"/static/zentrovia.css\">";
  if (WithScript) Out += "<script src=\"/static/zentrovia.js\" defer></script>";
  Out +=
      "</head><body><header class=\"bar\"><a class=\"home\" href=\"/\">"
      "KP-Zentrovia</a><span class=\"sub\">Agent</span></header><main>";
}

// Has to come before PageEnd, since it is written inside main. It reads the clock itself and, as
// in WriteAgent, holds the uptime at zero if the clock was set back.
void AgentFooter(std::string& Out, const TWebContext& C) {
  const TMonitorSession& S = *C.Session;
  const TDateTime Now = S.Clock().Now();
  Out += "<footer id=\"agent\">kp-zentrovia-agent <span id=\"version\">";
  Add(Out, C.Version);
  Out += "</span> · läuft seit <span id=\"uptime\">";
  Add(Out, FormatDuration(std::max(0.0, Now - C.AgentStart)));
  Out += "</span> · Protokollordner <span id=\"logdir\">";
  Add(Out, S.Settings().LogDir);
  Out += "</span></footer>";
}

void PageEnd(std::string& Out) { Out += "</main></body></html>\n"; }

// Writes the whole cell including its td, so callers must not wrap it in another one.
void StateCell(std::string& Out, const TTarget& T) {
  Out += "<td class=\"state\"><span class=\"dot\"></span>";
  Out += StateTexts[T.State];  // the program's own text, no markup
  Out += "</td>";
}

// Writes the cells in the order of StatusColumns, which the header row in RenderStatusPage follows
// too. The state gets its dot and the name its link; the other columns are plain text.
void StatusRow(std::string& Out, const TWebContext& C, const TTarget& T,
               TDateTime Now) {
  // Only digits, so it can go into the attributes and the link without escaping.
  const std::string Id = std::to_string(T.Id);
  Out += "<tr class=\"s-";
  Out += StateNames[T.State];
  Out += "\" data-id=\"" + Id + "\">";
  for (const TTargetColumn Column : StatusColumns) {
    if (Column == tcState) {
      StateCell(Out, T);
      continue;
    }
    if (Column == tcName) {
      Out += "<td><a href=\"/ziel/" + Id + "\">";
      Add(Out, ShownText(T.DisplayName()));
      Out += "</a></td>";
      continue;
    }
    Out += "<td>";
    Add(Out, TargetCellText(Column, T, Now));
    Out += "</td>";
  }
  // The same condition as for the "Gruppe" header in RenderStatusPage. Both must stay alike, or
  // rows and header differ in their number of cells.
  if (C.GroupOf) {
    Out += "<td>";
    Add(Out, ShownText(C.GroupOf(T)));
    Out += "</td>";
  }
  Out += "</tr>";
}

void EventsTable(std::string& Out, const TMonitorSession& S, const TTarget& T) {
  // Half as many as the JSON document of a target, which asks for 100.
  const QList<const TMonEvent*> Events = EventsOfTarget(S, T, 50);
  Out += "<h2>Ereignisse</h2>";
  if (Events.isEmpty()) {
    Out += "<p class=\"muted\">Keine Ereignisse im Ausfallprotokoll.</p>";
    return;
  }
  Out +=
      "<table class=\"events\"><thead><tr><th>Zeit</th><th>Ereignis</th>"
      "<th>Dauer</th><th>Details</th></tr></thead><tbody>";
  for (const TMonEvent* E : Events) {
    Out += "<tr class=\"e-";
    // EventKindNames gives the class and EventKindTexts the visible word. Both are the program's
    // own constants, so they skip Add; the details of the event do not.
    Out += EventKindNames[E->Kind];
    Out += "\"><td>";
    Add(Out, FormatEventTime(E->Time));
    Out += "</td><td>";
    Out += EventKindTexts[E->Kind];
    Out += "</td><td>";
    Add(Out, FormatDuration(E->Duration));
    Out += "</td><td>";
    Add(Out, ShownText(E->Details));
    Out += "</td></tr>";
  }
  Out += "</tbody></table>";
}

// The position of a text in ChartRangeTexts is the value of "zeitraum", which WebAnswer reads back
// as the range index. Reordering the texts therefore changes what existing links show.
void RangeLinks(std::string& Out, const TTarget& T, int RangeIndex) {
  Out += "<nav class=\"ranges\" aria-label=\"Zeitraum\">";
  const QStringList Texts = ChartRangeTexts();
  for (int I = 0; I < Texts.size(); ++I) {
    Out += "<a href=\"/ziel/" + std::to_string(T.Id) +
           "?zeitraum=" + std::to_string(I) + "\"";
    if (I == RangeIndex) Out += " aria-current=\"page\"";
    Out += ">";
    Add(Out, Texts[I]);
    Out += "</a>";
  }
  Out += "</nav>";
}

}  // namespace

// Returns pointers into the session's targets and owns nothing, so they are good only while that
// list stays unchanged.
std::vector<const TTarget*> TargetsWorstFirst(const TMonitorSession& S) {
  std::vector<const TTarget*> Order;
  Order.reserve(S.Targets().Items().size());
  for (const auto& T : S.Targets().Items()) Order.push_back(&*T);
  // Stable, so that targets of equal rank keep their order in the session and do not jump about
  // between two renderings.
  std::stable_sort(Order.begin(), Order.end(),
                   [](const TTarget* A, const TTarget* B) {
                     return StateSortRank(A->State) < StateSortRank(B->State);
                   });
  return Order;
}

// Returns at most Max events, the last one in the list first. The pointers lead into S.Events()
// and must not be kept beyond a change of that list.
QList<const TMonEvent*> EventsOfTarget(const TMonitorSession& S,
                                       const TTarget& T, int Max) {
  // Events name the target by its address text at the time: a renamed
  // target keeps its history, one pointed elsewhere starts a new one.
  const QString Address = T.AddressText();
  QList<const TMonEvent*> Found;
  const QList<TMonEvent>& Events = S.Events();
  // Going backwards lets the search stop as soon as Max are found; with fewer matches it walks the
  // whole list. The signed index starts at -1 for an empty list, so the loop does not run.
  for (qsizetype I = Events.size() - 1; I >= 0 && Found.size() < Max; --I)
    if (SameAddress(Events[I].Address, Address)) Found.append(&Events[I]);
  return Found;
}

std::string RenderStatusPage(const TWebContext& C) {
  const TMonitorSession& S = *C.Session;
  // One time for the whole table, so that the rows are computed for the same moment.
  const TDateTime Now = S.Clock().Now();
  std::string Out;
  Out.reserve(size_t(S.Targets().Count()) * 420 + 4096);
  PageHead(Out, QStringLiteral("KP-Zentrovia – Status"), true);
  Out += "<p id=\"summary\" class=\"summary\">";
  Add(Out, StatusSummaryText(S));
  Out += "</p><table id=\"targets\" class=\"targets\"><thead><tr>";
  for (const TTargetColumn Column : StatusColumns) {
    Out += "<th>";
    Add(Out, TargetColumnHeader(Column));
    Out += "</th>";
  }
  if (C.GroupOf) Out += "<th>Gruppe</th>";
  Out += "</tr></thead><tbody id=\"rows\">";
  for (const TTarget* T : TargetsWorstFirst(S)) StatusRow(Out, C, *T, Now);
  Out += "</tbody></table>";
  // The empty table is written even without targets; the note comes in addition to it, not instead
  // of it.
  if (S.Targets().IsEmpty())
    Out += "<p class=\"muted\">Keine Ziele in der Einstellungsdatei.</p>";
  AgentFooter(Out, C);
  PageEnd(Out);
  return Out;
}

namespace {

// The link-quality figures under the loss: jitter, p95, the loss of the
// last 100 checks and the score, as the window's columns show them.
void QualityRows(std::string& Out, const TTarget& T) {
  // The headers are literals and are appended as they are, while the formatted values go through
  // Add. The MOS is computed from the quality figures together with the average response time.
  const std::pair<const char*, QString> Rows[] = {
      {"Jitter", FormatQualityMs(T.Quality.Jitter())},
      {"p95", FormatQualityMs(RttPercentiles(T).P95)},
      {"Verlust (100)", FormatLossPercent(T.Quality.RecentLossPercent())},
      {"MOS", FormatMos(T.Quality.Mos(T.AvgRtt()))}};
  for (const auto& [Header, Value] : Rows) {
    Out += "<tr><th>";
    Out += Header;
    Out += "</th><td>";
    Add(Out, Value);
    Out += "</td></tr>";
  }
}

}  // namespace

// Builds the page from top to bottom: title, range links, chart, figures, events, footer. The
// chart is SVG inside the page, and no script is loaded.
std::string RenderTargetPage(const TWebContext& C, const TTarget& T,
                             int RangeIndex) {
  const TMonitorSession& S = *C.Session;
  const TDateTime Now = S.Clock().Now();
  // Done before the first use, so the marked link, the chart and its time span agree on the index.
  // A value such as 9 shows range 0. The limit 4 has to match the number of chart ranges.
  if (RangeIndex < 0 || RangeIndex > 4) RangeIndex = 0;
  std::string Out;
  Out.reserve(64 * 1024);
  PageHead(Out, ShownText(T.DisplayName()) + QStringLiteral(" – KP-Zentrovia"),
           false);
  Out += "<p class=\"back\"><a href=\"/\">← Alle Ziele</a></p><h1>";
  Add(Out, ChartTitleText(&T));
  Out += "</h1>";
  RangeLinks(Out, T, RangeIndex);

  TSvgChartInput In;
  In.NowTime = Now;
  In.RangeIndex = RangeIndex;
  In.IntervalSec = S.Settings().IntervalSec;
  In.TimeoutMs = S.Settings().TimeoutMs;
  In.WarnMs = S.Settings().WarnMs;
  In.Samples.reserve(T.HistoryCount());
  // The chart gets its own copy of the samples, in the order of the target's history.
  for (int32_t I = 0; I < T.HistoryCount(); ++I)
    In.Samples.append(T.HistoryItem(I));
  // Minute data is fetched only for ranges that are drawn from it and only if SmokeOf is set;
  // otherwise In.Minutes stays at its default. The span ends at Now and reaches back by the days
  // of the range.
  if (C.SmokeOf && ChartRangeFromMinutes(RangeIndex))
    In.Minutes = C.SmokeOf(T, Now - ChartRangeDays(RangeIndex), Now);
  Out += "<figure class=\"chart\">";
  // Finished markup, so it must not go through Add, which would turn its tags into visible text.
  Out += RenderChartSvg(In);
  Out += "</figure><h2>Statistik</h2><table class=\"stats s-";
  Out += StateNames[T.State];
  Out += "\"><tbody>";
  for (const TTargetColumn Column : DetailColumns) {
    Out += "<tr><th>";
    Add(Out, TargetColumnHeader(Column));
    Out += "</th>";
    if (Column == tcState) {
      StateCell(Out, T);
    } else {
      Out += "<td>";
      Add(Out, TargetCellText(Column, T, Now));
      Out += "</td>";
    }
    Out += "</tr>";
    // The quality rows are tied to the loss column: without tcLost in DetailColumns they would
    // vanish from the page.
    if (Column == tcLost) QualityRows(Out, T);
  }
  Out += "</tbody></table>";
  EventsTable(Out, S, T);
  AgentFooter(Out, C);
  PageEnd(Out);
  return Out;
}

// A fixed text that needs no session or context, so it also has no agent footer. It carries its
// own head instead of calling PageHead.
std::string RenderNotFoundPage() {
  std::string Out;
  Out +=
      "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
      "<title>Nicht gefunden – KP-Zentrovia</title><link rel=\"stylesheet\" "
      "href=\"/static/zentrovia.css\"></head><body><header class=\"bar\"><a "
      "class=\"home\" href=\"/\">KP-Zentrovia</a><span class=\"sub\">Agent"
      "</span></header><main><h1>Nicht gefunden</h1><p>Diese Seite gibt es "
      "nicht. <a href=\"/\">Zur Übersicht aller Ziele</a></p></main></body>"
      "</html>\n";
  return Out;
}
