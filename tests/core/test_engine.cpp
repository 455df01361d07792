// The monitor engine with real probes: TCP to loopback listeners, name
// look-ups and slow targets inside namespaces of the test's own.
#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "NetNs.h"
#include "QtPrinters.h"
#include "uMonitor.h"
#include "uPingTools.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t Loopback = 0x7F000001;

TProbeJob Job(int32_t Id, const QString& Address, TCheckKind Kind,
              uint16_t Port = 0, int32_t Gen = 0) {
  TProbeJob J;
  J.Id = Id;
  J.Gen = Gen;
  J.Address = Address;
  J.Kind = Kind;
  J.Port = Port;
  return J;
}

double MsSince(Clock::time_point T) {
  return std::chrono::duration<double, std::milli>(Clock::now() - T).count();
}

// Collects results for a while, taking them as the window does.
QList<TProbeResult> Collect(TMonitorEngine& E, int Ms) {
  QList<TProbeResult> All;
  const auto End = Clock::now() + milliseconds(Ms);
  while (Clock::now() < End) {
    std::this_thread::sleep_for(milliseconds(50));
    All += E.TakeResults();
  }
  return All;
}

QList<TProbeResult> Of(const QList<TProbeResult>& All, int32_t Id) {
  QList<TProbeResult> Out;
  for (const TProbeResult& R : All)
    if (R.Id == Id) Out.append(R);
  return Out;
}

// Milliseconds between the starts of consecutive checks.
std::vector<double> Gaps(const QList<TProbeResult>& Results) {
  std::vector<double> Out;
  for (qsizetype I = 1; I < Results.size(); ++I)
    Out.push_back((Results[I].Time - Results[I - 1].Time) * MSecsPerDay);
  return Out;
}

// A target that never answers: its SYNs and echo requests are dropped.
const QByteArray DropRules = R"(
table ip engine {
  chain input {
    type filter hook input priority 0;
    ip daddr 127.0.0.2 drop
  }
}
)";

}  // namespace

TEST(RunParallel, EveryIndexOnceAndNeverMoreThreadsThanAllowed) {
  constexpr int32_t Count = 2000;
  std::vector<std::atomic<int>> Calls(Count);
  std::atomic<int> InFlight{0}, MostInFlight{0};
  RunParallel(
      Count, 16, [] { return false; },
      [&](int32_t I) {
        const int Now = ++InFlight;
        int Seen = MostInFlight;
        while (Now > Seen && !MostInFlight.compare_exchange_weak(Seen, Now)) {
        }
        ++Calls[I];
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        --InFlight;
        if (I % 7 == 0) throw std::runtime_error("one failed item");
      });
  for (int32_t I = 0; I < Count; ++I) EXPECT_EQ(Calls[I], 1) << I;
  EXPECT_LE(MostInFlight, 16);
  EXPECT_GT(MostInFlight, 1);
}

TEST(RunParallel, CancelledStopsHandingOutItems) {
  // The count and the flag change together, so that however the threads
  // are scheduled, only the items already handed out can follow.
  std::mutex Lock;
  int Done = 0;
  bool Stop = false;
  RunParallel(
      10000, 4,
      [&] {
        std::lock_guard Guard(Lock);
        return Stop;
      },
      [&](int32_t) {
        std::lock_guard Guard(Lock);
        if (++Done == 100) Stop = true;
      });
  EXPECT_GE(Done, 100);
  EXPECT_LE(Done, 103);  // each other worker finishes the item it holds

  bool Called = false;
  RunParallel(
      0, 64, [] { return false; }, [&](int32_t) { Called = true; });
  RunParallel(
      -3, 64, [] { return false; }, [&](int32_t) { Called = true; });
  EXPECT_FALSE(Called);
  int Single = 0;
  RunParallel(
      3, 0, [] { return false; }, [&](int32_t) { ++Single; });
  EXPECT_EQ(Single, 3) << "MaxThreads below 1 still runs on one thread";
}

// Workers are lent from parked threads: calls at the same time, and a call
// from inside a work item, each get their items done.
TEST(RunParallel, ConcurrentAndNestedCallsEachFinish) {
  std::atomic<int> Outer{0}, Inner{0};
  std::vector<std::thread> Callers;
  for (int C = 0; C < 3; ++C)
    Callers.emplace_back([&] {
      RunParallel(
          200, 64, [] { return false; },
          [&](int32_t I) {
            ++Outer;
            if (I % 50 == 0)
              RunParallel(
                  10, 4, [] { return false; }, [&](int32_t) { ++Inner; });
          });
    });
  for (std::thread& T : Callers) T.join();
  EXPECT_EQ(Outer, 600);
  EXPECT_EQ(Inner, 3 * 4 * 10);
}

TEST(MonitorEngine, EmptyOrderListWaitsAndStopsAtOnce) {
  TMonitorEngine E({}, 10000, 1000);
  std::this_thread::sleep_for(milliseconds(100));
  const auto Start = Clock::now();
  E.Shutdown();
  EXPECT_LT(MsSince(Start), 1000) << "Shutdown waited for the interval";
  EXPECT_TRUE(E.TakeResults().isEmpty());
}

TEST(MonitorEngine, ProbesEveryIntervalAndQueuesCompleteResults) {
  TLoopbackListener Listener;
  const uint16_t Closed = ClosedLoopbackPort();
  const TDateTime Before = Now();
  TMonitorEngine E({Job(1, "127.0.0.1", ckTcp, Listener.Port(), 7),
                    Job(2, " 127.0.0.1 ", ckTcp, Closed, 3)},
                   200, 1000);
  const QList<TProbeResult> All = Collect(E, 1100);
  E.Shutdown();
  const TDateTime After = Now();

  const QList<TProbeResult> Up = Of(All, 1), Refused = Of(All, 2);
  ASSERT_GE(Up.size(), 5);
  EXPECT_LE(Up.size(), 7);
  // A cycle that began just as Shutdown came may have queued only one.
  EXPECT_LE(std::abs(Refused.size() - Up.size()), 1);
  for (const double Gap : Gaps(Up)) {
    EXPECT_GT(Gap, 100);
    EXPECT_LT(Gap, 350);
  }
  for (const TProbeResult& R : Up) {
    EXPECT_EQ(R.Gen, 7);
    EXPECT_TRUE(R.Ok);
    EXPECT_EQ(R.IP, Loopback);
    EXPECT_GE(R.RTT, 0);
    EXPECT_TRUE(R.Info.isEmpty());
    // Local wall-clock time of the check's start, to the millisecond.
    EXPECT_GE(R.Time, Before - 1 / MSecsPerDay);
    EXPECT_LE(R.Time, After + 1 / MSecsPerDay);
  }
  for (const TProbeResult& R : Refused) {
    EXPECT_EQ(R.Gen, 3);
    EXPECT_FALSE(R.Ok);
    EXPECT_EQ(R.IP, Loopback);
    EXPECT_EQ(R.RTT, -1);
    EXPECT_EQ(R.Info, QString("Port %1 geschlossen").arg(Closed));
  }
}

TEST(MonitorEngine, TakeResultsHandsEachResultOutOnce) {
  TLoopbackListener Listener;
  TMonitorEngine E({Job(1, "127.0.0.1", ckTcp, Listener.Port())}, 5000, 1000);
  const auto Deadline = Clock::now() + milliseconds(2000);
  QList<TProbeResult> First;
  while (First.isEmpty() && Clock::now() < Deadline) {
    std::this_thread::sleep_for(milliseconds(20));
    First = E.TakeResults();
  }
  EXPECT_EQ(First.size(), 1);
  EXPECT_TRUE(E.TakeResults().isEmpty());
  E.Shutdown();
}

TEST(MonitorEngine, TimingChangeTakesEffectWithTheNextCycle) {
  TLoopbackListener Listener;
  TMonitorEngine E({Job(1, "127.0.0.1", ckTcp, Listener.Port())}, 1000, 1000);
  std::this_thread::sleep_for(milliseconds(100));
  E.SetTiming(200, 1000);  // the running wait keeps its 1000 ms
  const QList<TProbeResult> All = Collect(E, 1550);
  E.Shutdown();
  const std::vector<double> G = Gaps(All);
  ASSERT_GE(G.size(), 2u);
  EXPECT_GT(G[0], 850);
  EXPECT_LT(G[0], 1300);
  EXPECT_GT(G[1], 100);
  EXPECT_LT(G[1], 400);
}

TEST(MonitorEngine, SlowCycleIsFollowedAtOnceAndNewOrdersWaitForIt) {
  SKIP_UNLESS_ROOT();
  NetNs::TOptions O;
  O.NftRules = DropRules;
  IN_NETNS(O, [] {
    TLoopbackListener Listener;
    // Interval 300 ms, time-out 800 ms: the silent target sets the pace.
    TMonitorEngine E({Job(1, "127.0.0.2", ckTcp, 80),
                      Job(2, "127.0.0.1", ckTcp, Listener.Port())},
                     300, 800);
    std::this_thread::sleep_for(milliseconds(200));
    // Mid-cycle: this cycle goes on with its own orders.
    E.SetJobs({Job(3, "127.0.0.2", ckTcp, 80),
               Job(4, "127.0.0.1", ckTcp, Listener.Port())});
    const QList<TProbeResult> All = Collect(E, 2300);
    E.Shutdown();

    ASSERT_EQ(Of(All, 1).size(), 1);
    ASSERT_EQ(Of(All, 2).size(), 1);
    EXPECT_EQ(Of(All, 1)[0].Info, QString("Zeitüberschreitung"));
    const QList<TProbeResult> Later = Of(All, 4);
    ASSERT_GE(Later.size(), 2);
    // The second cycle starts when the first one's time-out is over, not
    // one interval after that.
    const double FirstToSecond =
        (Later[0].Time - Of(All, 2)[0].Time) * MSecsPerDay;
    EXPECT_GT(FirstToSecond, 750);
    EXPECT_LT(FirstToSecond, 1060);
    for (const double Gap : Gaps(Later)) {
      EXPECT_GT(Gap, 750);
      EXPECT_LT(Gap, 1060);
    }
  });
}

TEST(MonitorEngine, ShutdownDuringProbesDropsTheirResults) {
  SKIP_UNLESS_ROOT();
  NetNs::TOptions O;
  O.NftRules = DropRules;
  IN_NETNS(O, [] {
    QList<TProbeJob> Jobs;
    for (int32_t I = 1; I <= 100; ++I)  // more than one round of workers
      Jobs.append(Job(I, "127.0.0.2", I % 2 ? ckTcp : ckIcmp, 80));
    TMonitorEngine E(Jobs, 1000, 1500);
    std::this_thread::sleep_for(milliseconds(300));
    const auto Start = Clock::now();
    E.Shutdown();
    const double Took = MsSince(Start);
    EXPECT_GT(Took, 900) << "returned before the probes in flight ended";
    EXPECT_LT(Took, 2400) << "queued orders were still probed";
    EXPECT_TRUE(E.TakeResults().isEmpty());
  });
}

TEST(MonitorEngine, NameCacheKeepsResolvedNamesPerExactText) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  NetNs::TOptions O;
  O.FileDir = Dir.path();
  O.Hosts = "127.0.0.5 zielhost.test\n";
  O.ResolvConf = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  IN_NETNS(O, [&] {
    TMonitorEngine E({Job(1, "zielhost.test", ckIcmp)}, 200, 500);
    QList<TProbeResult> All = Collect(E, 1000);
    ASSERT_FALSE(All.isEmpty());
    EXPECT_EQ(All[0].IP, 0x7F000005u);
    EXPECT_TRUE(All[0].Ok) << All[0].Info.toStdString();

    // The name moves; the engine keeps its resolution, but the same name in
    // other letters is another text with a look-up of its own.
    ASSERT_TRUE(
        NetNs::WriteFile(Dir.path() + "/hosts", "127.0.0.6 zielhost.test\n"));
    E.SetJobs({Job(1, "zielhost.test", ckIcmp), Job(2, "ZIELHOST.test", ckIcmp),
               Job(3, "zielhost.test", ckIcmp)});
    All = Collect(E, 700);
    E.Shutdown();
    ASSERT_FALSE(Of(All, 1).isEmpty());
    ASSERT_FALSE(Of(All, 2).isEmpty());
    ASSERT_FALSE(Of(All, 3).isEmpty());
    for (const TProbeResult& R : Of(All, 1)) EXPECT_EQ(R.IP, 0x7F000005u);
    for (const TProbeResult& R : Of(All, 3)) EXPECT_EQ(R.IP, 0x7F000005u);
    for (const TProbeResult& R : Of(All, 2)) EXPECT_EQ(R.IP, 0x7F000006u);
  });
}

TEST(MonitorEngine, FailedNameIsLookedUpAgainAfterTenSeconds) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  NetNs::TOptions O;
  O.FileDir = Dir.path();
  O.Hosts = "127.0.0.5 anderer.test\n";
  O.ResolvConf = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  IN_NETNS(O, [&] {
    TMonitorEngine E({Job(1, "spaeter.test", ckIcmp)}, 500, 500);
    QList<TProbeResult> All = Collect(E, 150);
    ASSERT_EQ(All.size(), 1);
    const TProbeResult Failed = All[0];
    EXPECT_FALSE(Failed.Ok);
    EXPECT_EQ(Failed.IP, 0u);
    EXPECT_EQ(Failed.RTT, -1);
    EXPECT_EQ(Failed.Info, QString("Name nicht auflösbar"));

    ASSERT_TRUE(
        NetNs::WriteFile(Dir.path() + "/hosts", "127.0.0.5 spaeter.test\n"));
    All += Collect(E, 11000);
    E.Shutdown();
    double FirstOk = -1;
    for (const TProbeResult& R : All) {
      const double Since = (R.Time - Failed.Time) * MSecsPerDay;
      if (Since < 9800) {
        EXPECT_EQ(R.Info, QString("Name nicht auflösbar")) << Since;
      }
      if (R.Ok && FirstOk < 0) FirstOk = Since;
    }
    EXPECT_GE(FirstOk, 9800) << "the failure was not kept for 10 s";
    EXPECT_LT(FirstOk, 11500) << "the name was not looked up again";
  });
}

// A name server that takes every query and never answers: each look-up lasts
// the resolver's full time-out.
TEST(MonitorEngine, ShutdownSkipsLookUpsStillWaitingForTheResolver) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  NetNs::TOptions O;
  O.FileDir = Dir.path();
  O.Hosts = "127.0.0.1 localhost\n";
  O.ResolvConf = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  IN_NETNS(O, [&] {
    const int Dns = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(53);
    A.sin_addr.s_addr = htonl(Loopback);
    ASSERT_EQ(bind(Dns, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);

    QList<TProbeJob> Jobs;
    for (int32_t I = 1; I <= 20; ++I)
      Jobs.append(Job(I, QString("still%1.test").arg(I), ckIcmp));
    TMonitorEngine E(Jobs, 1000, 500);
    std::this_thread::sleep_for(milliseconds(300));
    const auto Start = Clock::now();
    E.Shutdown();
    // One look-up in flight may finish; the 19 behind it must not start.
    EXPECT_LT(MsSince(Start), 5000);
    EXPECT_TRUE(E.TakeResults().isEmpty());
    close(Dns);
  });
}
