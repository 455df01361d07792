// The session's path rules without a network: the outage sentence, the
// route-change rule with its load-balance learning, the schedule of the
// periodic traces, Pfade.csv lines, and the session's way with traces of a
// scripted source.
#include <gtest/gtest.h>

#include "PathLog.h"
#include "PathWatch.h"
#include "QtPrinters.h"
#include "TestSession.h"

namespace {

// "a.b.c.d" answers, "*" is silent, a leading "!" marks the target's own
// (final) answer: "198.18.0.2 * !198.18.3.2".
TPathTrace Trace(const char* Pattern, TTraceReason Reason = trCheck,
                 int32_t Id = 1) {
  TPathTrace T;
  // Traces with the same Id share one memory in TPathWatch, so the default of 1 lets a test feed a
  // sequence by calling this helper repeatedly.
  T.Request.Id = Id;
  T.Request.Reason = Reason;
  T.Done = true;
  int32_t Hop = 0;
  for (const QString& Part :
       QString::fromLatin1(Pattern).split(' ', Qt::SkipEmptyParts)) {
    TPathHop H;
    H.Hop = ++Hop;
    H.Asked = 3;
    const bool Final = Part.startsWith('!');
    // One hop may hold several addresses parted by slashes: "a/b" puts a into Address and b into
    // Others. A "*" fails to parse and is skipped, which leaves the hop without an address and
    // therefore silent.
    for (const QString& Address : Part.mid(Final ? 1 : 0).split('/')) {
      TIpAddress A;
      if (!TryParseIpLiteral(Address, A)) continue;
      if (H.Address.IsNone())
        H.Address = A;
      else
        H.Others.append(A);
    }
    // A silent hop keeps its default answer count and round-trip time. The others get a time that
    // grows with the hop: 1.25 ms at hop 1, 2.5 ms at hop 2.
    if (!H.Silent()) {
      H.Answered = 3;
      H.RttMs = 1.25 * Hop;
    }
    H.IcmpStatus = Final ? 0 : IcmpStatus::TtlExpiredTransit;
    T.Hops.append(H);
    // Without a "!" part the trace stays unreached and its request has no address; a test that
    // needs one has to set the request itself.
    if (Final) {
      T.Reached = true;
      T.Request.Address = H.Address;
    }
  }
  return T;
}

}  // namespace

TEST(OutageSentence, Table) {
  // The path from before the outage; the "vorher" part of a sentence is looked up in it at the
  // first hop that no longer answers.
  const TPathTrace Base = Trace("10.0.0.1 10.0.1.1 10.0.2.1 !10.0.3.2");
  struct TCase {
    const char* Now;
    bool WithBase;
    const char* Text;
  } const Cases[] = {
      {"10.0.0.1 * * *", true,
       "bis Hop 1 (10.0.0.1) erreichbar, ab Hop 2 keine Antwort – vorher "
       "Hop 2: 10.0.1.1"},
      {"10.0.0.1 10.0.1.1 10.0.2.1 * * *", true,
       "bis Hop 3 (10.0.2.1) erreichbar, ab Hop 4 keine Antwort – vorher "
       "Hop 4: 10.0.3.2"},
      {"10.0.0.1 * * *", false,
       "bis Hop 1 (10.0.0.1) erreichbar, ab Hop 2 keine Antwort"},
      {"* * *", true, "ab Hop 1 keine Antwort – vorher Hop 1: 10.0.0.1"},
      {"10.0.0.1 10.0.1.1 10.0.2.1 * * * *", true,
       "bis Hop 3 (10.0.2.1) erreichbar, ab Hop 4 keine Antwort – vorher "
       "Hop 4: 10.0.3.2"},
      {"10.0.0.1 10.0.1.1 10.0.2.1 !10.0.3.2", true,
       "Ziel bei Hop 4 (10.0.3.2) erreichbar"},
  };
  // A null baseline must still give a sentence, just without the "vorher" part. The number of
  // silent hops at the end makes no difference: three or four after hop 3 give the same text.
  for (const TCase& C : Cases)
    EXPECT_EQ(OutageSentence(Trace(C.Now, trOutage),
                             C.WithBase ? &Base.Hops : nullptr),
              QString::fromUtf8(C.Text))
        << C.Now;
}

TEST(OutageSentence, ARouterThatRefusesIsNamedWithItsAnswer) {
  TPathTrace T = Trace("10.0.0.1 10.0.1.1", trOutage);
  // The pattern can only express time-exceeded or a final answer, so the refusal is set by hand.
  // Index 1 is hop 2.
  T.Hops[1].IcmpStatus = IcmpStatus::NetUnreachable;
  EXPECT_EQ(OutageSentence(T, nullptr),
            "bis Hop 2 (10.0.1.1) erreichbar, Hop 2 meldet: Zielnetz nicht "
            "erreichbar");
}

// Sequences of traces while the target answers, and the changes counted.
TEST(PathWatch, RouteChangesAndLoadBalancedHops) {
  // The first trace sets the baseline, and a differing one counts only when the next confirms it.
  // With a2, b2, a2, b2 at hop 2 no two differing traces follow each other. With a2/b2 in the
  // first trace, b2 is already known there and its later appearance is no change.
  struct TCase {
    const char* Name;
    std::vector<const char*> Traces;
    int64_t Changes;
  } const Cases[] = {
      {"the same path", {"a1 a2 !t", "a1 a2 !t", "a1 a2 !t"}, 0},
      {"a new router, confirmed", {"a1 a2 !t", "a1 b2 !t", "a1 b2 !t"}, 1},
      {"a new router once only", {"a1 a2 !t", "a1 b2 !t", "a1 a2 !t"}, 0},
      {"alternating across traces",
       {"a1 a2 !t", "a1 b2 !t", "a1 a2 !t", "a1 b2 !t", "a1 a2 !t", "a1 b2 !t"},
       0},
      {"alternating within a trace",
       {"a1 a2/b2 !t", "a1 b2 !t", "a1 b2 !t"},
       0},
      {"silent hops are no change",
       {"a1 a2 !t", "a1 * !t", "* a2 !t", "a1 * !t"},
       0},
      {"the target one hop further",
       {"a1 a2 !t", "a1 a2 a3 !t", "a1 a2 a3 !t"},
       1},
  };
  // Turns the short names into literals the helper can parse. The replacements can run one after
  // another because the addresses inserted contain no letters; "!" and "/" pass through unchanged.
  const auto Real = [](const char* P) {
    QString S = QString::fromLatin1(P);
    S.replace(QStringLiteral("a1"), QStringLiteral("10.0.0.1"))
        .replace(QStringLiteral("a2"), QStringLiteral("10.0.1.1"))
        .replace(QStringLiteral("b2"), QStringLiteral("10.0.9.1"))
        .replace(QStringLiteral("a3"), QStringLiteral("10.0.2.1"))
        .replace(QStringLiteral("t"), QStringLiteral("10.0.3.2"));
    return S.toLatin1();
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A fresh watch per case, since baseline, learnt addresses and change count carry over from
    // trace to trace.
    TPathWatch W;
    int Events = 0;
    for (const char* P : C.Traces) {
      const QByteArray Pattern = Real(P);
      const TPathWatch::TVerdict V = W.Take(Trace(Pattern.constData()), true);
      if (V.Event) {
        EXPECT_EQ(V.Kind, ekPathChanged);
        ++Events;
      }
    }
    EXPECT_EQ(Events, C.Changes);
    // The stored count has to agree with the events raised, so a change can't be counted silently.
    EXPECT_EQ(W.Memory(1)->Changes, C.Changes);
  }
}

TEST(PathWatch, TheChangeSaysBothPathsAndTheNewOneIsTheBaseline) {
  TPathWatch W;
  W.Take(Trace("10.0.0.1 10.0.1.1 !10.0.3.2"), true);
  // The first differing trace only asks for a confirmation; the same path a second time yields the
  // event and replaces the baseline.
  EXPECT_TRUE(W.Take(Trace("10.0.0.1 10.0.9.1 * !10.0.3.2"), true).Confirm);
  const TPathWatch::TVerdict V =
      W.Take(Trace("10.0.0.1 10.0.9.1 * !10.0.3.2"), true);
  EXPECT_EQ(V.Details,
            "vorher 10.0.0.1 · 10.0.1.1 · 10.0.3.2 – jetzt 10.0.0.1 · "
            "10.0.9.1 · * · 10.0.3.2");
  EXPECT_EQ(ShortPath(W.Memory(1)->Baseline),
            "10.0.0.1 · 10.0.9.1 · * · 10.0.3.2");
  // An outage's trace is no baseline, and a trace while down changes none.
  W.Take(Trace("10.0.0.1 * * *", trOutage), false);
  W.Take(Trace("10.0.0.1 10.0.7.1 !10.0.3.2"), false);
  EXPECT_EQ(ShortPath(W.Memory(1)->Baseline),
            "10.0.0.1 · 10.0.9.1 · * · 10.0.3.2");
}

TEST(PathLog, LinesGuardTheCellsAndLeaveSilentHopsEmpty) {
  TPathTrace T = Trace("10.0.0.1 *", trOutage);
  // The time is a day number with a fraction: the half day in 46000.5 gives 12:00:00.
  const QStringList Lines =
      PathCsvLines(T, 46000.5, QStringLiteral("=HYPERLINK(\"x\")"),
                   QStringLiteral("198.18.3.2"), QLatin1Char(':'));
  ASSERT_EQ(Lines.size(), 2);
  // The apostrophe before "=" keeps a spreadsheet from running the name as a formula, and quotes
  // inside the cell are doubled. The 1.25 ms of hop 1 appear rounded to one place with a decimal
  // comma, 1,3.
  EXPECT_EQ(Lines[0],
            "\"09.12.2025 12:00:00\";\"'=HYPERLINK(\"\"x\"\")\";"
            "\"198.18.3.2\";1;10.0.0.1;1,3;3;\"Ausfall\"");
  EXPECT_EQ(Lines[1],
            "\"09.12.2025 12:00:00\";\"'=HYPERLINK(\"\"x\"\")\";"
            "\"198.18.3.2\";2;;;0;\"Ausfall\"");
}

// The session with a scripted source: an outage asks for a trace, the
// finished trace gives the event after the outage and its lines.
TEST(SessionPaths, AnOutageAsksForATraceAndItsResultIsAnEvent) {
  TTestSession S;
  // AusfallNach=1 makes a single failed result an outage, and PfadPruefenMin=0 turns the periodic
  // traces off, so the one request counted below can only stem from the outage.
  S.WriteIni(
      "[Ueberwachung]\r\nAusfallNach=1\r\nPfadPruefenMin=0\r\n"
      "[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\nAdresse=198.18.3.2\r\n");
  S.Open();
  S->StartMonitoring();
  const TTarget& T = S->Targets().At(0);
  S->ApplyResults({S.Result(T, true, 1.0)});
  EXPECT_TRUE(S.Sources.TraceRequests.isEmpty());  // never periodically
  S->ApplyResults({S.Result(T, false)});
  ASSERT_EQ(S.Sources.TraceRequests.size(), 1);
  const TTraceRequest R = S.Sources.TraceRequests[0];
  EXPECT_EQ(R.Reason, trOutage);
  EXPECT_EQ(R.Address.Text(), "198.18.3.2");

  TPathTrace Done = Trace("198.18.0.2 * * *", trOutage, T.Id);
  // The session's own request replaces the helper's, so that the finished trace carries the Id,
  // reason and address that were asked for.
  Done.Request = R;
  S.Sources.TraceQueue.push_back(Done);
  // Tick collects the queued trace; the path event is appended only then, directly behind the
  // outage event.
  S->Tick();
  const QList<TMonEvent>& E = S->Events();
  ASSERT_GE(E.size(), 2);
  EXPECT_EQ(E[E.size() - 2].Kind, ekDown);
  EXPECT_EQ(E.back().Kind, ekPathAtOutage);
  EXPECT_EQ(E.back().Details,
            "bis Hop 1 (198.18.0.2) erreichbar, ab Hop 2 keine Antwort");
  TEventKind Kind;
  // The event's text must map back to its kind, as a stored log is read by text.
  EXPECT_TRUE(EventKindFromText(QStringLiteral("Pfad geändert"), Kind));
  EXPECT_EQ(Kind, ekPathChanged);
}

// The machine itself has no path: its outages are not traced.
TEST(SessionPaths, LoopbackTargetsAreNotTraced) {
  TTestSession S;
  S.WriteIni(
      "[Ueberwachung]\r\nAusfallNach=1\r\n"
      "[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\nAdresse=127.0.0.1\r\n");
  S.Open();
  S->StartMonitoring();
  const TTarget& T = S->Targets().At(0);
  S->ApplyResults({S.Result(T, true, 1.0)});
  S->ApplyResults({S.Result(T, false)});
  // An hour passes so that a periodic trace would have time to fall due. Together with the outage
  // above and the explicit TraceNow below, the final check covers three ways to a trace.
  S.Clock.AdvanceSeconds(3600);
  S->Tick();
  S->TraceNow(T.Id);
  EXPECT_TRUE(S.Sources.TraceRequests.isEmpty());
}
