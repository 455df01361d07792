// The real agent's HTTP port under attack from local clients: pipelining,
// slow clients, requests over the limits, and what each kind of request
// asks about the end of its connection. Prometheus (a plain scrape here)
// must get through all of it. Clients use addresses of 127.0.0.0/8.
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AgentProcess.h"
#include "NetNs.h"
#include "QtPrinters.h"
#include "RawHttp.h"

namespace {

struct TAgentFolder {
  QTemporaryDir Dir;
  QString Ini() const { return Dir.path() + "/agent/Zentrovia.ini"; }
  QString LogDir() const { return Dir.path() + "/logs"; }
  bool Write(const QStringList& Targets) const {
    return WriteText(Ini(), AgentIni(LogDir(), Targets));
  }
};

// Count TCP checks of loopback addresses on a closed port: the page of a
// large installation, at no cost to the machine.
QStringList ClosedPortTargets(int Count) {
  const quint16 Closed = ClosedLoopbackPort();
  QStringList Targets;
  for (int I = 0; I < Count; ++I)
    Targets << QStringLiteral("Adresse=127.0.%1.%2\r\nTcpPort=%3")
                   .arg(I / 250)
                   .arg(I % 250 + 1)
                   .arg(Closed);
  return Targets;
}

const QByteArray Get = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
const char* const OtherAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4",
                                      "127.0.0.5"};

// Clients that each send one byte of a request every 3 s and connect again
// once they are closed.
void SlowClients(quint16 Port, const std::vector<const char*>& Sources,
                 const std::atomic<bool>& Stop) {
  struct TClient {
    const char* Source;
    int Fd = -1;
    int Sent = 0;
    qint64 Next = 0;
  };
  std::vector<TClient> Clients;
  for (int I = 0; I < 16; ++I) Clients.push_back({Sources[I % Sources.size()]});
  QElapsedTimer Clock;
  Clock.start();
  while (!Stop) {
    for (size_t I = 0; I < Clients.size(); ++I) {
      TClient& C = Clients[I];
      if (C.Fd >= 0 && RawHttp::ClosedWithin(C.Fd, 0)) {
        close(C.Fd);
        C.Fd = -1;
      }
      if (C.Fd < 0) {
        C.Fd = RawHttp::Connect(Port, C.Source);
        C.Sent = 0;
        C.Next = Clock.elapsed() + qint64(I) * 3000 / 16;
      }
      if (C.Fd < 0 || Clock.elapsed() < C.Next) continue;
      RawHttp::Send(C.Fd, Get.mid(C.Sent++ % Get.size(), 1));
      C.Next += 3000;
    }
    QThread::msleep(20);
  }
  for (const TClient& C : Clients)
    if (C.Fd >= 0) close(C.Fd);
}

// Sixteen clients that each pipeline 40 scrapes and never read; a closed
// one connects again.
void Pipeliners(quint16 Port, const std::vector<const char*>& Sources,
                const std::atomic<bool>& Stop) {
  const QByteArray Requests = Get.repeated(40);
  std::vector<int> Fds(16, -1);
  while (!Stop) {
    for (size_t I = 0; I < Fds.size(); ++I) {
      if (Fds[I] >= 0) {
        pollfd P{Fds[I], POLLRDHUP, 0};
        if (poll(&P, 1, 0) > 0 &&
            (P.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
          close(Fds[I]);
          Fds[I] = -1;
        }
      }
      if (Fds[I] < 0) {
        Fds[I] = RawHttp::Connect(Port, Sources[I % Sources.size()]);
        if (Fds[I] >= 0) RawHttp::Send(Fds[I], Requests);
      }
    }
    QThread::msleep(20);
  }
  for (const int Fd : Fds)
    if (Fd >= 0) close(Fd);
}

TEST(AgentHttp, PrometheusScrapesThroughEveryAttackAndMemoryStaysBounded) {
  const struct {
    const char* What;
    void (*Attack)(quint16, const std::vector<const char*>&,
                   const std::atomic<bool>&);
    std::vector<const char*> Sources;
    int SettleMs;  // before the first scrape
    int ScrapeMs;  // each scrape must be complete within this
  } Cases[] = {
      {"16 slow clients from the scraper's own address",
       SlowClients,
       {"127.0.0.1"},
       1000,
       1000},
      {"16 slow clients from four other addresses",
       SlowClients,
       {std::begin(OtherAddresses), std::end(OtherAddresses)},
       1000,
       1000},
      // Their answers stall at once; a scrape takes the place of the one
      // whose client has read nothing for longest.
      {"16 connections with 40 pipelined scrapes each, never read",
       Pipeliners,
       {std::begin(OtherAddresses), std::end(OtherAddresses)},
       1000,
       1000},
  };
  TAgentFolder F;
  ASSERT_TRUE(F.Write(ClosedPortTargets(2000)));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TAgentProcess Agent(F.Dir.path());
    ASSERT_TRUE(Agent.Start(TAgentProcess::Args(F.Ini())))
        << Agent.Stderr().toStdString();
    const THttpReply First = Agent.Metrics();
    ASSERT_EQ(First.Status, 200);
    const qint64 PageKb = First.Body.size() / 1024;
    const qint64 BeforeKb = RawHttp::StatusKb(Agent.Pid(), "VmHWM");
    // Sixteen connections that each rendered a page of their own would
    // take sixteen pages; shared, a few are alive at once (those of the
    // cycles the connections began their answers in).
    const qint64 BoundKb = 6 * PageKb + 24 * 1024;

    std::atomic<bool> Stop{false};
    std::thread Attacker(C.Attack, Agent.Port(), C.Sources, std::cref(Stop));
    QThread::msleep(C.SettleMs);
    int Scrapes = 0;
    int Through = 0;
    QString Missed;  // the first scrape that did not get through
    qint64 GrowthKb = 0;
    QElapsedTimer Clock;
    Clock.start();
    // Twice the time a slow client may take for its request.
    while (Clock.elapsed() < 11000) {
      ++Scrapes;
      const THttpReply R =
          HttpGet(Agent.Port(), "/metrics", "GET", {}, C.ScrapeMs);
      if (R.Status == 200 && R.Body.endsWith("\n"))
        ++Through;
      else if (Missed.isEmpty())
        Missed = QStringLiteral("status %1 after %2 s")
                     .arg(R.Status)
                     .arg(double(Clock.elapsed()) / 1000.0);
      GrowthKb = RawHttp::StatusKb(Agent.Pid(), "VmRSS") - BeforeKb;
      // Stopped before it takes the machine's memory.
      if (GrowthKb > BoundKb) break;
      QThread::msleep(250);
    }
    Stop = true;
    Attacker.join();
    GrowthKb =
        std::max(GrowthKb, RawHttp::StatusKb(Agent.Pid(), "VmHWM") - BeforeKb);
    std::printf(
        "%s: %d of %d scrapes through, memory +%lld kB (bound %lld kB, "
        "page %lld kB)\n",
        C.What, Through, Scrapes, (long long)GrowthKb, (long long)BoundKb,
        (long long)PageKb);
    EXPECT_EQ(Through, Scrapes) << Missed.toStdString();
    EXPECT_LE(GrowthKb, BoundKb);
    EXPECT_EQ(Agent.Metrics().Status, 200) << "the agent lives on";
  }
}

TEST(AgentHttp, EachRequestIsAnsweredAsItAsksAndTheConnectionEndsWhenItShould) {
  const QByteArray Fill = QByteArray(20000, 'a');
  const struct {
    const char* What;
    QByteArray Request;
    QList<int> Statuses;
    QList<bool> HeadOnly;
    bool Closes;
    int AfterMs = 0;  // the earliest end
    int WithinMs = 2000;
  } Cases[] = {
      {"HTTP/1.1 keeps the connection", Get, {200}, {}, false},
      {"\"Connection: close\" ends it",
       "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       {200},
       {},
       true},
      {"HTTP/1.0 ends it", "GET /metrics HTTP/1.0\r\n\r\n", {200}, {}, true},
      {"pipelined requests are answered in order",
       Get + "HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n" +
           "GET /nichts HTTP/1.1\r\nHost: x\r\n\r\n" +
           "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: keep-alive, "
           "close\r\n\r\n" +
           Get,
       {200, 200, 404, 200},
       {false, true},
       true},
      {"a small body is skipped",
       "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhallo" +
           Get,
       {405, 200},
       {},
       false},
      {"a head over 16 KiB",
       "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Fill: " + Fill + "\r\n\r\n",
       {431},
       {},
       true},
      {"a target over 16 KiB",
       "GET /" + Fill + " HTTP/1.1\r\n\r\n",
       {414},
       {},
       true},
      {"a body over 16 KiB",
       "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" +
           Fill,
       {413},
       {},
       true},
      {"a body of unknown length",
       "POST /metrics HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\nhallo\r\n0\r\n\r\n",
       {411},
       {},
       true},
      {"HTTP/1.1 without Host",
       "GET /metrics HTTP/1.1\r\n\r\n",
       {400},
       {},
       true},
      {"another HTTP version",
       "GET /metrics HTTP/2.0\r\n\r\n",
       {505},
       {},
       true},
      {"not HTTP at all",
       QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\r\n\r\n", 13),
       {400},
       {},
       true},
      {"a head that never ends is closed after 5 s",
       "GET /metrics HTTP/1.1\r\nHost: x\r\n",
       {},
       {},
       true,
       4000,
       8000},
  };
  TAgentFolder F;
  ASSERT_TRUE(F.Write({"Adresse=127.0.0.1"}));
  TAgentProcess Agent(F.Dir.path());
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(F.Ini())));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const int Fd = RawHttp::Connect(Agent.Port());
    ASSERT_GE(Fd, 0);
    ASSERT_TRUE(RawHttp::Send(Fd, C.Request));
    QElapsedTimer Clock;
    Clock.start();
    QByteArray Got;
    const bool Closed =
        RawHttp::ClosedWithin(Fd, C.Closes ? C.WithinMs : 1500, &Got);
    const qint64 Took = Clock.elapsed();
    close(Fd);
    QList<int> Statuses;
    for (const RawHttp::TAnswer& A : RawHttp::SplitAnswers(Got, C.HeadOnly))
      Statuses << A.Status;
    EXPECT_EQ(Statuses, C.Statuses) << Got.left(300).toStdString();
    EXPECT_EQ(Closed, C.Closes);
    if (C.Closes) {
      EXPECT_GE(Took, C.AfterMs);
    }
  }
  EXPECT_EQ(Agent.Metrics().Status, 200);
}

// A new client takes the place of the one that has waited longest for its
// request, but a client address holds only four places.
TEST(AgentHttp, ANewConnectionTakesThePlaceOfTheLongestStalledOne) {
  TAgentFolder F;
  ASSERT_TRUE(F.Write({"Adresse=127.0.0.1"}));
  TAgentProcess Agent(F.Dir.path());
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(F.Ini())));
  const auto Stalled = [&](const char* Source) {
    const int Fd = RawHttp::Connect(Agent.Port(), Source);
    RawHttp::Send(Fd, "GET /metrics HTTP/1.1\r\n");
    QThread::msleep(30);  // an order the agent sees
    return Fd;
  };
  std::vector<int> Fds;
  for (const char* Source : OtherAddresses)
    for (int I = 0; I < 4; ++I) Fds.push_back(Stalled(Source));
  // All sixteen places taken: the oldest gives way.
  const int Newcomer = Stalled("127.0.0.6");
  EXPECT_TRUE(RawHttp::ClosedWithin(Fds[0], 1000));
  for (size_t I = 1; I < Fds.size(); ++I)
    EXPECT_FALSE(RawHttp::ClosedWithin(Fds[I], 0)) << I;
  // A fifth from 127.0.0.5 takes that address's oldest, not the older ones
  // of the other addresses.
  const int Fifth = Stalled("127.0.0.5");
  EXPECT_TRUE(RawHttp::ClosedWithin(Fds[12], 1000));
  for (size_t I = 1; I < 12; ++I)
    EXPECT_FALSE(RawHttp::ClosedWithin(Fds[I], 0)) << I;
  // And the newcomer's request, once complete, is answered.
  RawHttp::Send(Newcomer, "Host: x\r\nConnection: close\r\n\r\n");
  QByteArray Got;
  EXPECT_TRUE(RawHttp::ClosedWithin(Newcomer, 2000, &Got));
  EXPECT_TRUE(Got.startsWith("HTTP/1.1 200 OK\r\n"))
      << Got.left(200).toStdString();
  for (const int Fd : Fds) close(Fd);
  close(Newcomer);
  close(Fifth);
}

// ":PORT" listens on every address, IPv4 and IPv6; in a namespace of the
// test's own, so that nothing beyond its loopback ever sees the port.
TEST(AgentHttp, AnEmptyHostListensOnEveryAddress) {
  SKIP_UNLESS_ROOT();
  TAgentFolder F;
  ASSERT_TRUE(F.Write({"Adresse=127.0.0.1"}));
  NetNs::TOptions Options;
  Options.OpenPingSockets = false;
  IN_NETNS(Options, [&] {
    TAgentProcess Agent(F.Dir.path());
    ASSERT_TRUE(Agent.Start({"--config", F.Ini(), "--listen", ":0"}))
        << Agent.Stderr().toStdString();
    EXPECT_TRUE(Agent.Stderr().contains("Messwerte unter http://[::]:"))
        << Agent.Stderr().toStdString();
    EXPECT_EQ(HttpGet(Agent.Port(), "/metrics").Status, 200);
    QTcpSocket Six;
    Six.connectToHost(QHostAddress::LocalHostIPv6, Agent.Port());
    EXPECT_TRUE(Six.waitForConnected(5000)) << "::1 as well";
  });
}

}  // namespace
