// The session's path events on real routers: the engine probes and traces a
// target behind r1 → r2 → r3; an outage made at r2 gives "Pfad bei Ausfall"
// after the outage event, a switched route "Pfad geändert", a hop that
// alternates between two addresses nothing, and every hop goes to
// Pfade.csv. The session's clock runs ahead of the system's on demand, so
// that the periodic traces come without waiting minutes. Needs root.
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <chrono>
#include <functional>

#include "Clock.h"
#include "MonitorSession.h"
#include "QtPrinters.h"
#include "RouterChain.h"
#include "TestSession.h"

namespace {

// The system's clocks plus a shift the test adds to, on both: time passes.
class TShiftedClock : public TClock {
 public:
  TDateTime Now() const override { return ::Now() + FShift; }
  int64_t MonotonicNs() const override { return MonotonicNowNs() + FShiftNs; }
  void AdvanceMinutes(double Minutes) {
    FShift += Minutes / 1440.0;
    FShiftNs += int64_t(Minutes * 60e9);
  }

 private:
  TDateTime FShift = 0;
  int64_t FShiftNs = 0;
};

class TLiveSession {
 public:
  explicit TLiveSession(const QString& TargetsIni) {
    Files.WriteIni(
        QStringLiteral("[Ueberwachung]\r\nIntervallSek=1\r\nTimeoutMs=400\r\n"
                       "AusfallNach=2\r\nErreichbarNach=1\r\nAutostart=0\r\n"
                       "PfadPruefenMin=10\r\n") +
        TargetsIni);
    TMonitorSession::TSetup Setup = Files.Setup();
    Setup.Clock = &Clock;
    Setup.StartProbing = StartEngine;
    Session = std::make_unique<TMonitorSession>(Setup);
    QObject::connect(Session.get(), &TMonitorSession::PathTraceProgress,
                     [this](const TPathTrace& T) {
                       if (T.Done) ++Finished;
                       if (!T.Done) ++Progress;
                     });
    Session->Load();
    Session->StartMonitoring();
  }
  ~TLiveSession() {
    Session->StopMonitoring(QStringLiteral("Programm beendet"));
    Session->Finish();
  }

  bool TickUntil(const std::function<bool()>& Done, double Seconds) {
    const auto Until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(qint64(Seconds * 1000));
    while (std::chrono::steady_clock::now() < Until) {
      Session->Tick();
      if (Done()) return true;
      QThread::msleep(100);
    }
    return false;
  }
  const TTarget& First() const { return Session->Targets().At(0); }
  const TPathMemory* Memory() const {
    return Session->Paths().Memory(First().Id);
  }
  QList<TMonEvent> EventsOf(TEventKind Kind) const {
    QList<TMonEvent> Found;
    for (const TMonEvent& E : Session->Events())
      if (E.Kind == Kind) Found.append(E);
    return Found;
  }
  qsizetype IndexOf(TEventKind Kind) const {
    const QList<TMonEvent>& All = Session->Events();
    for (qsizetype I = 0; I < All.size(); ++I)
      if (All[I].Kind == Kind) return I;
    return -1;
  }
  // Lets one periodic trace come and waits for it.
  bool NextCheck(double Minutes = 10) {
    const int Before = Finished;
    Clock.AdvanceMinutes(Minutes);
    return TickUntil([&] { return Finished > Before; }, 8);
  }
  QStringList PathLogLines() const {
    QFile F(Session->PathLogPath());
    if (!F.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(F.readAll())
        .remove(QChar(0xFEFF))
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }

  TShiftedClock Clock;
  TTestSession Files;
  std::unique_ptr<TMonitorSession> Session;
  int Finished = 0;
  int Progress = 0;
};

const QString OneTarget = QStringLiteral(
    "[Ziele]\r\nAnzahl=1\r\n"
    "[Ziel.1]\r\nAdresse=198.18.3.2\r\nBezeichnung=Fern\r\n");

// Up, then its first periodic trace (within the first minute) sets the
// baseline.
bool UpWithBaseline(TLiveSession& L) {
  return L.TickUntil([&] { return L.First().State == tsUp; }, 10) &&
         L.NextCheck(1) && L.Memory() && L.Memory()->HasBaseline;
}

#define CHAIN_OR_FAIL(Chain) \
  ASSERT_TRUE((Chain).Ok()) << "router chain: " << (Chain).Failure()

}  // namespace

TEST(PathEventsNetns, OutageNamesTheLastAnsweringHopAndLogsEveryHop) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [&] {
    TRouterChain Chain;
    CHAIN_OR_FAIL(Chain);
    TLiveSession L(OneTarget);
    ASSERT_TRUE(UpWithBaseline(L));
    EXPECT_EQ(ShortPath(L.Memory()->Baseline),
              "198.18.0.2 · 198.18.1.2 · 198.18.2.2 · 198.18.3.2");

    ASSERT_TRUE(TRouterChain::Nft(
        Chain.R2,
        "table ip t { chain pre { type filter hook prerouting priority -300\n"
        "ip daddr 198.18.3.2 drop\n}\n}\n"));
    ASSERT_TRUE(
        L.TickUntil([&] { return !L.EventsOf(ekPathAtOutage).isEmpty(); }, 15));
    const TMonEvent E = L.EventsOf(ekPathAtOutage).front();
    EXPECT_EQ(E.Target, "Fern");
    EXPECT_EQ(E.Details,
              "bis Hop 1 (198.18.0.2) erreichbar, ab Hop 2 keine Antwort – "
              "vorher Hop 2: 198.18.1.2");
    EXPECT_LT(L.IndexOf(ekDown), L.IndexOf(ekPathAtOutage));
    EXPECT_EQ(QString::fromUtf8(EventKindTexts[ekPathAtOutage]),
              "Pfad bei Ausfall");

    // The baseline's four hops and the outage's four, as the file keeps
    // them; the outage log reads the new kind back.
    const QStringList Lines = L.PathLogLines();
    ASSERT_EQ(Lines.size(), 9) << Lines.join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(Lines[0],
              "Zeit;Ziel;Adresse;Hop;Hop-Adresse;RTT (ms);"
              "Antworten;Anlass");
    EXPECT_TRUE(Lines[1].contains(";\"Fern\";\"198.18.3.2\";1;198.18.0.2;"));
    EXPECT_TRUE(Lines[1].endsWith(";3;\"Prüfung\"")) << Lines[1].toStdString();
    EXPECT_TRUE(Lines[5].contains(";1;198.18.0.2;")) << Lines[5].toStdString();
    EXPECT_TRUE(Lines[6].endsWith(";2;;;0;\"Ausfall\""))
        << Lines[6].toStdString();
    TOutageLog Reread(DiskFiles());
    Reread.Load(L.Session->Settings().LogDir);
    bool Found = false;
    for (const TMonEvent& R : Reread.Events())
      Found = Found || (R.Kind == ekPathAtOutage && R.Details == E.Details);
    EXPECT_TRUE(Found);
  });
}

TEST(PathEventsNetns, RouteSwitchIsAChangeAnAlternatingHopIsNot) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [&] {
    TRouterChain Chain;
    CHAIN_OR_FAIL(Chain);
    TLiveSession L(OneTarget);
    ASSERT_TRUE(UpWithBaseline(L));

    ASSERT_TRUE(Chain.UseSecondRoute(true));
    // The first differing trace is confirmed by one more, at once.
    ASSERT_TRUE(L.NextCheck());
    ASSERT_TRUE(
        L.TickUntil([&] { return !L.EventsOf(ekPathChanged).isEmpty(); }, 10));
    EXPECT_EQ(L.EventsOf(ekPathChanged).front().Details,
              "vorher 198.18.0.2 · 198.18.1.2 · 198.18.2.2 · 198.18.3.2 – "
              "jetzt 198.18.0.2 · 198.18.4.2 · 198.18.2.2 · 198.18.3.2");
    EXPECT_EQ(L.Memory()->Changes, 1);

    // r2b's time-exceeded now come alternately from two addresses.
    ASSERT_TRUE(TRouterChain::Nft(
        Chain.R1,
        "table ip t { chain forw { type filter hook forward priority 0\n"
        "ip saddr 198.18.4.2 icmp type time-exceeded ip saddr set numgen "
        "inc mod 2 map { 0 : 198.18.4.2, 1 : 198.18.4.66 }\n}\n}\n"));
    for (int I = 0; I < 4; ++I) ASSERT_TRUE(L.NextCheck()) << I;
    L.TickUntil([] { return false; }, 2);  // a confirmation, if any
    EXPECT_EQ(L.EventsOf(ekPathChanged).size(), 1);
    EXPECT_EQ(L.Memory()->Changes, 1);
    // Both addresses were learnt at hop 2, within traces or across them
    // (the routers' rate limit leaves some rounds unanswered).
    ASSERT_GE(L.Memory()->Seen.size(), 2);
    QStringList Hop2;
    for (const TIpAddress& A : L.Memory()->Seen[1]) Hop2.append(A.Text());
    EXPECT_TRUE(Hop2.contains("198.18.4.66")) << Hop2.join(' ').toStdString();
    EXPECT_TRUE(Hop2.contains("198.18.4.2")) << Hop2.join(' ').toStdString();
  });
}

// While the own connection is down the reference is traced once, and the
// own connection's path event says where the path ends.
TEST(PathEventsNetns, OwnConnectionLostTracesTheReference) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [&] {
    TRouterChain Chain;
    CHAIN_OR_FAIL(Chain);
    TLiveSession L(
        QStringLiteral("[Ziele]\r\nAnzahl=2\r\n"
                       "[Ziel.1]\r\nAdresse=198.18.3.2\r\nBezeichnung=Fern\r\n"
                       "Referenzziel=1\r\n"
                       "[Ziel.2]\r\nAdresse=198.18.2.2\r\nBezeichnung=R3\r\n"));
    ASSERT_TRUE(UpWithBaseline(L));
    ASSERT_TRUE(TRouterChain::Nft(
        Chain.R2,
        "table ip t { chain pre { type filter hook prerouting priority -300\n"
        "ip daddr 198.18.3.2 drop\nip daddr 198.18.2.2 drop\n}\n}\n"));
    ASSERT_TRUE(
        L.TickUntil([&] { return !L.EventsOf(ekPathAtOutage).isEmpty(); }, 15));
    L.TickUntil([] { return false; }, 3);  // no trace of R3 may follow
    const QList<TMonEvent> Paths = L.EventsOf(ekPathAtOutage);
    ASSERT_EQ(Paths.size(), 1);
    EXPECT_EQ(Paths[0].Target, "Eigene Verbindung");
    EXPECT_EQ(Paths[0].Details,
              "über Fern: bis Hop 1 (198.18.0.2) erreichbar, ab Hop 2 keine "
              "Antwort – vorher Hop 2: 198.18.1.2");
    EXPECT_TRUE(L.Session->IsOwnConnectionLost());
  });
}

// A trace the user asks for reports its hops as they arrive.
TEST(PathEventsNetns, TraceNowReportsHopsAsTheyArrive) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [&] {
    TRouterChain Chain;
    CHAIN_OR_FAIL(Chain);
    TLiveSession L(OneTarget);
    ASSERT_TRUE(L.TickUntil([&] { return L.First().State == tsUp; }, 10));
    const int Before = L.Finished;
    L.Session->TraceNow(L.First().Id);
    ASSERT_TRUE(L.TickUntil([&] { return L.Finished > Before; }, 8));
    EXPECT_GE(L.Progress, 4);
    EXPECT_TRUE(L.PathLogLines().last().endsWith(";\"manuell\""));
  });
}
