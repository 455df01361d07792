// The web view's pages and documents, rendered from a session whose
// results the test scripts: escaping in every context, the order and
// texts of the status page against the JSON, the chart's parts, the events
// filter and what each path answers.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "ChartColumns.h"
#include "ChartMath.h"
#include "MinuteRing.h"
#include "QtPrinters.h"
#include "TestSession.h"
#include "WebEscape.h"
#include "WebRoutes.h"
#include "WebView.h"

namespace {

// Renders pages and JSON documents from a session with scripted results and checks them with text
// searches, regular expressions and real JSON and XML parsers. TFixture opens a session from an
// INI text, and Batches applies rounds of results while moving the test's clock. The render
// functions get the web context, which points at that session, so they see whatever has been
// applied so far. Two of the chart tests go round the session and fill the chart input directly,
// to control each sample or minute.
const QString ScriptName = QStringLiteral("<script>alert(1)</script>");
// Closes an attribute value and its tag before it opens its own, so it tests names placed inside
// attributes, where ScriptName tests names placed between tags.
const QString ImageName = QStringLiteral("\"><img src=x onerror=alert(1)>");

QString Text(const std::string& S) { return QString::fromStdString(S); }

// A parse error marks the test as failed but does not end it. The object is then empty, so later
// lookups find undefined values. A document that is an array at its top gives an empty object too.
QJsonObject Parse(const std::string& Body) {
  QJsonParseError Error{};
  const QJsonDocument Doc =
      QJsonDocument::fromJson(QByteArray::fromStdString(Body), &Error);
  EXPECT_EQ(Error.error, QJsonParseError::NoError)
      << Error.errorString().toStdString() << "\n"
      << Body.substr(0, 400);
  return Doc.object();
}

// Four targets: one answering, one in outage, two with hostile names.
struct TFixture {
  // Declared before the context so that it is destroyed after it, since the context points into
  // the session held here.
  TTestSession S;
  TWebContext C;

  TFixture() {
    // Sections count from 1 while Target counts from 0, so [Ziel.1] is Target(0). Both names are
    // filled in by one call of arg, so text inside the first name is never taken for a
    // placeholder. The warning limit of 50 ms comes back in the chart test as the height of the
    // warning line.
    S.WriteIni(QStringLiteral(
                   "[Ueberwachung]\r\nAusfallNach=2\r\nWarnungAbMs=50\r\n"
                   "[Ziele]\r\nAnzahl=4\r\n"
                   "[Ziel.1]\r\nAdresse=127.0.0.1\r\nBezeichnung=Schleife\r\n"
                   "[Ziel.2]\r\nAdresse=127.0.0.2\r\nTcpPort=443\r\n"
                   "Bezeichnung=Drucker Süd\r\n"
                   "[Ziel.3]\r\nAdresse=127.0.0.3\r\nBezeichnung=%1\r\n"
                   "[Ziel.4]\r\nAdresse=127.0.0.4\r\nBezeichnung=%2\r\n")
                   .arg(ScriptName, ImageName));
    S.Open();
    // Taken after Open, and only borrowed: the context does not own the session.
    C.Session = &*S;
    C.Version = QStringLiteral("1.0.0");
    C.AgentStart = S.Clock.Now();
  }
  const TTarget& Target(int I) const { return S->Targets().At(I); }
  // Target 0, 2 and 3 answer in Rtt ms, target 1 fails.
  void Batches(int Count, double Rtt) {
    // The clock moves after each round, so the first round falls on the time before the call, and
    // afterwards the clock stands one second past the last round.
    for (int I = 0; I < Count; ++I) {
      S->ApplyResults(
          {S.Result(Target(0), true, Rtt), S.Result(Target(1), false),
           S.Result(Target(2), true, Rtt), S.Result(Target(3), true, Rtt)});
      S.Clock.AdvanceSeconds(1);
    }
  }
};

TEST(WebEscape, EveryContextGetsItsEscapes) {
  const struct {
    const char* In;
    // Both kinds of quotes become entities, so a text fits into an attribute as well as between
    // tags. Tab and newline turn into blanks.
    const char* Html;
    const char* Json;
  } Cases[] = {
      {"a&b", "a&amp;b", "\"a\\u0026b\""},
      {"<script>", "&lt;script&gt;", "\"\\u003cscript\\u003e\""},
      {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;", "\"\\\"q\\\" 'a'\""},
      {"back\\slash", "back\\slash", "\"back\\\\slash\""},
      {"tab\tline\nend", "tab line end", "\"tab\\u0009line\\u000aend\""},
      {"Süd ✓", "Süd ✓", "\"Süd ✓\""},
      {"x\xE2\x80\xA8y", "x\xE2\x80\xA8y", "\"x\\u2028y\""},
  };
  for (const auto& C : Cases) {
    std::string Html;
    AppendHtml(Html, QString::fromUtf8(C.In));
    EXPECT_EQ(Html, C.Html) << C.In;
    std::string Json;
    AppendJsonString(Json, QString::fromUtf8(C.In));
    EXPECT_EQ(Json, C.Json) << C.In;
  }
  std::string Number;
  // JSON has no NaN, so it becomes null. The comma between the two calls also shows that the
  // function adds to the string and does not replace it.
  AppendJsonNumber(Number, std::nan(""));
  Number += ',';
  AppendJsonNumber(Number, 2.5);
  EXPECT_EQ(Number, "null,2.5");
}

TEST(WebView, HostileNamesStayTextOnEveryPageAndInTheJson) {
  TFixture F;
  F.S->StartMonitoring();
  F.Batches(3, 1.5);
  const std::string Page = RenderStatusPage(F.C);
  // Target(3) carries ImageName, so the detail page is tested with the name that breaks out of
  // attributes. The status page holds both names.
  const std::string Detail = RenderTargetPage(F.C, F.Target(3), 1);
  for (const std::string* Html : {&Page, &Detail}) {
    // These pieces can appear only if a name got through as markup. The words onerror=alert(1) may
    // still stand in the page, but followed by an entity and not by a real closing bracket.
    EXPECT_EQ(Html->find("<script>alert"), std::string::npos);
    EXPECT_EQ(Html->find("<img"), std::string::npos);
    EXPECT_EQ(Html->find("onerror=alert(1)>"), std::string::npos);
  }
  EXPECT_NE(Page.find("&lt;script&gt;alert(1)&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(Page.find("&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"),
            std::string::npos);
  // The only script is the agent's own file.
  EXPECT_EQ(QString::fromStdString(Page).count(QStringLiteral("<script")), 1);

  const std::string Json = TargetsJson(F.C);
  EXPECT_EQ(Json.find('<'), std::string::npos);
  QStringList Names;
  // Reading the document back must give the names unchanged, so the escapes are only a spelling
  // and lose nothing.
  for (const QJsonValue T : Parse(Json)["targets"].toArray())
    Names.append(T["name"].toString());
  EXPECT_TRUE(Names.contains(ScriptName));
  EXPECT_TRUE(Names.contains(ImageName));
}

TEST(WebView, TheStatusPageShowsTheJsonsTextsWorstFirst) {
  TFixture F;
  F.S->StartMonitoring();
  F.Batches(4, 2.5);
  // The second argument asks for the cells object with the display texts. The check below makes
  // sure that it is left out otherwise.
  const QJsonObject Doc = Parse(TargetsJson(F.C, true));
  const QJsonArray Targets = Doc["targets"].toArray();
  ASSERT_EQ(Targets.size(), 4);
  EXPECT_FALSE(
      Parse(TargetsJson(F.C))["targets"][0].toObject().contains("cells"));
  EXPECT_EQ(Targets[0]["state"].toString(), "down");
  EXPECT_EQ(Targets[0]["name"].toString(), QStringLiteral("Drucker Süd"));
  EXPECT_EQ(Targets[1]["name"].toString(), "Schleife");  // then list order

  // Row by row, the page's cells are the JSON's texts, escaped.
  const QString Page = Text(RenderStatusPage(F.C));
  // Takes the state from the class and the id from data-id. The lazy group ends at the first
  // closing tag, so each match is one row, and since the dot does not match a newline, a row has
  // to stand on a single line.
  static const QRegularExpression Row(
      QStringLiteral("<tr class=\"s-(\\w+)\" data-id=\"(\\d+)\">(.*?)</tr>"));
  static const QRegularExpression Cell(QStringLiteral("<td[^>]*>(.*?)</td>"));
  static const QRegularExpression Tags(QStringLiteral("<[^>]+>"));
  auto Rows = Row.globalMatch(Page);
  for (const QJsonValue T : Targets) {
    ASSERT_TRUE(Rows.hasNext());
    const auto M = Rows.next();
    EXPECT_EQ(M.captured(1), T["state"].toString());
    EXPECT_EQ(M.captured(2).toInt(), T["id"].toInt());
    QStringList Shown;
    auto Cells = Cell.globalMatch(M.captured(3));
    while (Cells.hasNext()) {
      QString Inner = Cells.next().captured(1).remove(Tags);
      // Undoes the escaping. The ampersand has to come last: done first, an escaped &amp;lt; would
      // turn into &lt; and then into a bracket that the page never showed.
      Inner.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
      Inner.replace("&#39;", "'").replace("&amp;", "&");
      Shown.append(Inner);
    }
    const QJsonObject Texts = T["cells"].toObject();
    // The order of the columns on the page. Without groups there are nine cells, so an added or
    // moved column fails the comparison.
    const QStringList Expected = {
        Texts["state"].toString(),      Texts["name"].toString(),
        Texts["address"].toString(),    Texts["check"].toString(),
        Texts["rtt"].toString(),        Texts["avg_rtt"].toString(),
        Texts["lost"].toString(),       Texts["availability"].toString(),
        Texts["state_since"].toString()};
    EXPECT_EQ(Shown, Expected);
  }
  // The page must not have rows beyond those of the JSON.
  EXPECT_FALSE(Rows.hasNext());
  EXPECT_TRUE(Page.contains(Doc["summary"]["text"].toString()));
  EXPECT_TRUE(
      Page.contains(QStringLiteral("4 Ziele: 3 erreichbar, 0 Warnung, "
                                   "1 Ausfall, 0 pausiert")));
  EXPECT_TRUE(Page.contains(F.S->Settings().LogDir));
  // No group column without groups.
  EXPECT_FALSE(Page.contains(QStringLiteral("Gruppe")));
}

TEST(WebView, TheJsonSaysNullForWhatIsNotKnownYet) {
  TFixture F;
  const QJsonObject Doc = Parse(TargetsJson(F.C));
  EXPECT_EQ(Doc["agent"]["version"].toString(), "1.0.0");
  // The default of true is what a missing key would give, so this passes only when the document
  // really says false. The -1 for the sent count below works the same way.
  EXPECT_FALSE(Doc["agent"]["running"].toBool(true));
  EXPECT_TRUE(Doc["agent"]["monitoring_since"].isNull());
  EXPECT_EQ(Doc["summary"]["targets"].toInt(), 4);
  const QJsonObject T = Doc["targets"][0].toObject();
  // A missing key gives an undefined value, for which isNull is false. The keys must therefore be
  // present and hold null.
  for (const char* Key :
       {"last_rtt_ms", "avg_rtt_ms", "min_rtt_ms", "max_rtt_ms", "loss_percent",
        "availability_percent", "last_check", "ip", "group"})
    EXPECT_TRUE(T[Key].isNull()) << Key;
  EXPECT_EQ(T["state"].toString(), "stopped");
  EXPECT_EQ(T["sent"].toInt(-1), 0);

  F.S->StartMonitoring();
  F.Batches(12, 2.5);
  // The target in outage is sorted to the front, so the first answering one is at index 1 and the
  // failing one at index 0.
  const QJsonObject Up = Parse(TargetsJson(F.C))["targets"][1].toObject();
  EXPECT_EQ(Up["check"].toString(), "icmp");
  EXPECT_DOUBLE_EQ(Up["last_rtt_ms"].toDouble(), 2.5);
  EXPECT_DOUBLE_EQ(Up["availability_percent"].toDouble(), 100);
  EXPECT_EQ(Up["sent"].toInt(), 12);
  // Local time with its offset, to the millisecond.
  static const QRegularExpression Iso(QStringLiteral(
      "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
  EXPECT_TRUE(Iso.match(Up["last_check"].toString()).hasMatch())
      << Up["last_check"].toString().toStdString();
  const QJsonObject Down = Parse(TargetsJson(F.C))["targets"][0].toObject();
  EXPECT_EQ(Down["check"].toString(), "tcp:443");
  EXPECT_TRUE(Down["last_rtt_ms"].isNull());
  EXPECT_DOUBLE_EQ(Down["loss_percent"].toDouble(), 100);
  EXPECT_EQ(Down["outages"].toInt(), 1);
}

TEST(WebView, TheChartHasItsOutageBandsWarningLineAndSmokeHook) {
  TFixture F;
  F.S->StartMonitoring();
  F.Batches(20, 30);
  const TTarget& Down = F.Target(1);
  const std::string Svg = RenderTargetPage(F.C, Down, 0);
  const auto Start = Svg.find("<svg");
  const auto End = Svg.find("</svg>");
  ASSERT_NE(Start, std::string::npos);
  // The 6 is the length of the closing tag, which belongs to the part cut out.
  const std::string Chart = Svg.substr(Start, End + 6 - Start);
  // Well-formed XML on its own, too.
  QXmlStreamReader Xml(QByteArray::fromStdString(Chart));
  while (!Xml.atEnd()) Xml.readNext();
  EXPECT_FALSE(Xml.hasError()) << Xml.errorString().toStdString();
  // Twenty failures in a row are one band, and no line.
  EXPECT_EQ(QString::fromStdString(Chart).count("class=\"c-fail\""), 1);
  // The line element is present but its path is empty, since no check has a time to plot.
  EXPECT_NE(Chart.find("class=\"c-line\" d=\"\""), std::string::npos);
  EXPECT_NE(Chart.find("20 Prüfungen im Zeitraum, 20 ohne Antwort"),
            std::string::npos);

  // 30 ms answers: a scale of 50 ms, so the warning line at 50 is drawn.
  // One check per pixel column at most: line and dots, no band.
  const std::string Up = RenderTargetPage(F.C, F.Target(0), 0);
  EXPECT_NE(Up.find("class=\"c-warn\""), std::string::npos);
  EXPECT_NE(Up.find(">50 ms</text>"), std::string::npos);
  EXPECT_EQ(Text(Up).count("class=\"c-dot\""), 20);
  EXPECT_EQ(Up.find("c-smoke"), std::string::npos);
  EXPECT_EQ(Up.find("c-loss"), std::string::npos);
  // The long ranges draw what the hook hands over: a minute with spread
  // and a quarter of its checks lost.
  const TDateTime Now = F.S.Clock.Now();
  // Stands in for the stored minutes and also checks the period asked for: range 3 covers 6 hours,
  // a quarter of a day. It returns one minute, 30 minutes before now, with 15 of 60 checks lost.
  // P10 and P90 lie apart at 20 and 45 ms, which gives the band its height.
  F.C.SmokeOf = [Now](const TTarget&, TDateTime From, TDateTime To) {
    EXPECT_NEAR(To - From, 1.0 / 4, 1e-9);
    TMinuteAggregate A;
    A.Start = MinuteStart(MinuteOf(Now) - 30);
    A.Checks = 60;
    A.Lost = 15;
    A.Min = 10;
    A.P10 = 20;
    A.Median = 30;
    A.P90 = 45;
    A.Max = 60;
    return std::vector<TMinuteAggregate>{A};
  };
  // Range 3 is drawn from the hook's minutes, so the totals below are the 60 and 15 of that
  // aggregate and not the 20 checks applied before.
  const std::string Day = RenderTargetPage(F.C, F.Target(0), 3);
  EXPECT_NE(Day.find("class=\"c-smoke\""), std::string::npos);
  EXPECT_EQ(Text(Day).count("class=\"c-loss\""), 1);
  EXPECT_NE(Day.find("60 Prüfungen im Zeitraum, 15 ohne Antwort"),
            std::string::npos)
      << Day;
}

// A check a minute over 6 h: one check in every minute aggregate still
// draws the median line, with no band to show.
TEST(WebView, MinutesOfOneCheckEachStillDrawTheLine) {
  TSvgChartInput In;
  In.NowTime = 46000.5;
  // A fixed time, in days, so that the drawing does not depend on when the test runs.
  In.RangeIndex = 3;
  In.IntervalSec = 60;
  // The test proves something only for a range that is drawn from minutes, so it stops here if
  // range 3 no longer is one.
  ASSERT_TRUE(ChartRangeFromMinutes(In.RangeIndex));
  const int64_t Newest = MinuteOf(In.NowTime) - 1;
  // Both ends are included, which makes 121 minutes of one check each, the number the caption must
  // show. The newest is the last full minute before now.
  for (int64_t M = Newest - 120; M <= Newest; ++M) {
    TMinuteAggregate A;
    A.Start = MinuteStart(M);
    A.Checks = 1;
    // With a single check all five figures are the same, between 20 and 24 ms, so the spread is
    // zero and only the median can be drawn.
    A.Min = A.P10 = A.Median = A.P90 = A.Max = float(20 + M % 5);
    In.Minutes.push_back(A);
  }
  const std::string Svg = RenderChartSvg(In);
  // Asks for a move followed by at least one line segment. A path of moves alone would draw
  // nothing.
  const QRegularExpression Line("class=\"c-line\" d=\"M[^\"]+L");
  EXPECT_TRUE(Line.match(Text(Svg)).hasMatch()) << Svg;
  EXPECT_NE(Svg.find("121 Prüfungen im Zeitraum"), std::string::npos) << Svg;
}

// An hour of checks a second: about four in every pixel column.
TEST(WebView, DenseChecksDrawTheSpreadAsABandAndLossesAsBars) {
  TSvgChartInput In;
  In.NowTime = 46000.5;
  In.RangeIndex = 2;
  // The left edge of the range. Each sample lies in the middle of its second, so none falls on
  // either edge.
  const TDateTime T0 = In.NowTime - ChartRangeDays(2);
  for (int I = 0; I < 3600; ++I) {
    // The first half 10 … 19 ms; in the second half every other check is
    // lost, and ten in a row near the end.
    const bool Lost = (I >= 1800 && I % 2 == 0) || (I >= 3500 && I < 3510);
    // A negative time marks a lost check.
    In.Samples.append(
        {T0 + (I + 0.5) / SecsPerDay, Lost ? -1.f : float(10 + I % 10)});
  }
  const std::string Svg = RenderChartSvg(In);
  QXmlStreamReader Xml(QByteArray::fromStdString(Svg));
  while (!Xml.atEnd()) Xml.readNext();
  EXPECT_FALSE(Xml.hasError()) << Xml.errorString().toStdString();
  // 3600 checks on 926 pixels are about 3.9 in a column, enough for a spread in each, so the band
  // replaces the single dots.
  EXPECT_EQ(Text(Svg).count("class=\"c-smoke\""), 1);
  EXPECT_EQ(Text(Svg).count("class=\"c-dot\""), 0);
  // Bars of about half the lowest quarter (the plot is 214 px high) over
  // the right half only.
  const QRegularExpression Bar(
      "class=\"c-loss\" x=\"([0-9.]+)\" y=\"[0-9.]+\" width=\"[0-9.]+\" "
      "height=\"([0-9.]+)\"");
  int Bars = 0;
  for (auto It = Bar.globalMatch(Text(Svg)); It.hasNext(); ++Bars) {
    const auto M = It.next();
    // The middle of the plot is 60 + 463 = 523, and one pixel is allowed for rounding.
    EXPECT_GE(M.captured(1).toDouble(), 60 + 926 / 2 - 1);
    // The lowest quarter is 53.5 px high, and half of the checks lost fills about 27 px of it. The
    // limits of 10.7 and 53.6 leave room for columns that happen to catch fewer or more lost
    // checks.
    EXPECT_GE(M.captured(2).toDouble(), 214 / 4.0 * 0.2);
    EXPECT_LE(M.captured(2).toDouble(), 214 / 4.0 + 0.1);
  }
  // The right half has 463 columns, and with every other check lost nearly each of them needs a
  // bar.
  EXPECT_GT(Bars, 400);
  // A single lost check is narrower than a column and left to the loss
  // bars; the ten in a row are an outage band.
  EXPECT_EQ(Text(Svg).count("class=\"c-fail\""), 1);
}

TEST(WebView, TheTargetShowsItsLinkQuality) {
  TFixture F;
  F.S->StartMonitoring();
  // 10, 30, 10, 30 … ms: the jitter grows towards 20 ms.
  for (int I = 0; I < 40; ++I) {
    // Only the first target gets results here, one a second, so its figures come from this series
    // alone.
    F.S->ApplyResults({F.S.Result(F.Target(0), true, I % 2 ? 30 : 10)});
    F.S.Clock.AdvanceSeconds(1);
  }
  const QJsonObject T =
      Parse(TargetJson(F.C, F.Target(0)))["target"].toObject();
  // Neighbouring answers always differ by 20 ms. The tolerance leaves room for a value that is
  // still on its way there after 40 checks.
  EXPECT_NEAR(T["jitter_seconds"].toDouble(), 0.020, 0.002);
  // Half of the answers take 30 ms, so the 95th percentile has to be one of them.
  EXPECT_DOUBLE_EQ(T["p95_seconds"].toDouble(), 0.030);
  EXPECT_DOUBLE_EQ(T["loss_recent_ratio"].toDouble(), 0);
  EXPECT_GE(T["mos"].toDouble(), 4.0);
  EXPECT_LE(T["mos"].toDouble(), 4.5);
  // The list of all targets stays as short as it was.
  EXPECT_FALSE(
      Parse(TargetsJson(F.C))["targets"][0].toObject().contains("mos"));
  const std::string Page = RenderTargetPage(F.C, F.Target(0), 0);
  EXPECT_NE(Page.find("<th>p95</th><td>30 ms</td>"), std::string::npos);
  EXPECT_NE(Page.find("<th>Jitter</th>"), std::string::npos);
  EXPECT_NE(Page.find("<th>MOS</th>"), std::string::npos);
}

TEST(WebView, TheTargetPageNamesItsEventsAndTheDocumentHasTheHistory) {
  TFixture F;
  F.S->StartMonitoring();
  F.Batches(5, 1);
  const std::string Page = RenderTargetPage(F.C, F.Target(1), 1);
  EXPECT_NE(Page.find("Ausfall"), std::string::npos);
  EXPECT_NE(Page.find("Drucker Süd  (127.0.0.2:443, TCP 443)"),
            std::string::npos);
  const QJsonObject Doc = Parse(TargetJson(F.C, F.Target(1)));
  // One entry for each of the five rounds, failed ones included, with null as their time.
  EXPECT_EQ(Doc["history"].toArray().size(), 5);
  // Nothing answered: no jitter, percentile or score; all of the recent
  // checks lost.
  const QJsonObject Down = Doc["target"].toObject();
  for (const char* Key : {"jitter_seconds", "p95_seconds", "mos"})
    EXPECT_TRUE(Down[Key].isNull()) << Key;
  EXPECT_DOUBLE_EQ(Down["loss_recent_ratio"].toDouble(), 1);
  EXPECT_NE(Page.find("<th>Verlust (100)</th><td>100 %</td>"),
            std::string::npos);
  EXPECT_TRUE(Doc["history"][0]["rtt_ms"].isNull());
  bool SawDown = false;
  for (const QJsonValue E : Doc["events"].toArray()) {
    // The document of one target must not carry events of the others.
    EXPECT_EQ(E["address"].toString(), "127.0.0.2:443");
    SawDown |= E["kind"].toString() == "down";
  }
  EXPECT_TRUE(SawDown);
}

TEST(WebView, EventsAfterAGivenTime) {
  TFixture F;
  F.S->StartMonitoring();
  // The clock has not moved yet, so this lies half a second after the start event and the first
  // round, and before the second round.
  const TDateTime Middle = F.S.Clock.Now() + 0.5 / SecsPerDay;
  F.Batches(4, 1);
  const QJsonArray All = Parse(EventsJson(F.C, 0))["events"].toArray();
  const QJsonArray Later = Parse(EventsJson(F.C, Middle))["events"].toArray();
  ASSERT_FALSE(All.isEmpty());
  EXPECT_EQ(All[0]["kind"].toString(), "start");
  EXPECT_LT(Later.size(), All.size());
  for (const QJsonValue E : Later) EXPECT_NE(E["kind"].toString(), "start");

  // Accepted are ISO times, with or without an offset, and Unix seconds with an optional fraction.
  // Negative numbers are refused, and so is 1e400, which is too large for a double.
  const struct {
    const char* Text;
    bool Ok;
  } Cases[] = {{"2026-12-20T17:03:07", true},
               {"2026-12-20T17:03:07.250+01:00", true},
               {"2026-12-20T16:03:07Z", true},
               {"1797782587", true},
               {"1797782587.5", true},
               {"", false},
               {"gestern", false},
               {"-5", false},
               {"1e400", false}};
  for (const auto& C : Cases) {
    TDateTime Since = 0;
    EXPECT_EQ(ParseSince(QString::fromUtf8(C.Text), Since), C.Ok) << C.Text;
  }
  TDateTime A = 0;
  TDateTime B = 0;
  ASSERT_TRUE(ParseSince("2026-12-20T16:03:07Z", A));
  ASSERT_TRUE(ParseSince("1797782587", B));
  // The same moment written as UTC and as Unix seconds. The tolerance of 1e-9 days is below a
  // tenth of a millisecond.
  EXPECT_NEAR(A, B, 1e-9);
}

TEST(WebRoutes, EachPathAnswersWithItsKindAndStatus) {
  TFixture F;
  const struct {
    // The number in a path is the target's id and must be written in its plain form: 1 is found,
    // while 01 and -1 are answered like an unknown id.
    const char* Path;
    const char* Query;
    int Status;
    // Errors follow the path as well: below /api/ they come as JSON with the status in the body,
    // elsewhere as an HTML page.
    const char* Type;
    const char* Contains;
  } Cases[] = {
      {"/", "", 200, "text/html", "<table id=\"targets\""},
      {"/ziel/1", "", 200, "text/html", "<svg"},
      {"/ziel/1", "zeitraum=4", 200, "text/html", "24 Stunden"},
      {"/ziel/01", "", 404, "text/html", "Nicht gefunden"},
      {"/ziel/99", "", 404, "text/html", "Nicht gefunden"},
      {"/ziel/-1", "", 404, "text/html", "Nicht gefunden"},
      {"/irgendwo", "", 404, "text/html", "Nicht gefunden"},
      {"/static/zentrovia.css", "", 200, "text/css", "--chart-back"},
      {"/static/zentrovia.js", "", 200, "text/javascript", "/api/v1/targets"},
      {"/api/v1/targets", "", 200, "application/json", "\"targets\":["},
      {"/api/v1/targets", "texts=1", 200, "application/json", "\"cells\":{"},
      {"/api/v1/targets/2", "", 200, "application/json", "\"history\":["},
      {"/api/v1/targets/9", "", 404, "application/json", "\"status\":404"},
      {"/api/v1/targets/x", "", 404, "application/json", "\"error\""},
      {"/api/v1/events", "", 200, "application/json", "\"events\":["},
      {"/api/v1/events", "since=1797782587", 200, "application/json",
       "\"events\":["},
      {"/api/v1/events", "since=bald", 400, "application/json",
       "\"status\":400"},
      {"/api/v2/nichts", "", 404, "application/json", "\"status\":404"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Path) + "?" + C.Query);
    // Monitoring was never started, so each path also has to answer for a session without results.
    const TWebAnswer A = WebAnswer(F.C, QString::fromUtf8(C.Path),
                                   QUrlQuery(QString::fromUtf8(C.Query)));
    EXPECT_EQ(A.Status, C.Status);
    EXPECT_TRUE(A.ContentType.startsWith(C.Type)) << A.ContentType.data();
    EXPECT_NE(A.Body.find(C.Contains), std::string::npos)
        << A.Body.substr(0, 300);
    // Error documents go through the parser too, which fails the test if they are not valid JSON.
    if (A.ContentType.startsWith("application/json")) Parse(A.Body);
  }
  EXPECT_EQ(WebMethodNotAllowed("/api/v1/targets").Status, 405);
  EXPECT_NE(WebMethodNotAllowed("/api/v1/targets").Body.find("\"error\""),
            std::string::npos);
}

}  // namespace
