// The monitor engine with real probes: TCP to loopback listeners, ICMP on
// both routes, name look-ups and silent targets inside namespaces of the
// test's own.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "IcmpEcho.h"
#include "IcmpRoutes.h"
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

// A result with the moment it was taken from the engine.
struct TArrived {
  TProbeResult R;
  TDateTime At;
};

// Collects results for a while, taking them as the window does (more often,
// so that the moment a result arrived is known to about 10 ms).
std::vector<TArrived> CollectTimed(TMonitorEngine& E, int Ms) {
  std::vector<TArrived> All;
  const auto End = Clock::now() + milliseconds(Ms);
  while (Clock::now() < End) {
    std::this_thread::sleep_for(milliseconds(10));
    const TDateTime At = Now();
    for (const TProbeResult& R : E.TakeResults()) All.push_back({R, At});
  }
  return All;
}

QList<TProbeResult> Collect(TMonitorEngine& E, int Ms) {
  QList<TProbeResult> Out;
  for (const TArrived& A : CollectTimed(E, Ms)) Out.append(A.R);
  return Out;
}

QList<TProbeResult> Of(const QList<TProbeResult>& All, int32_t Id) {
  QList<TProbeResult> Out;
  for (const TProbeResult& R : All)
    if (R.Id == Id) Out.append(R);
  return Out;
}

std::map<int32_t, std::vector<TArrived>> ById(
    const std::vector<TArrived>& All) {
  std::map<int32_t, std::vector<TArrived>> Out;
  for (const TArrived& A : All) Out[A.R.Id].push_back(A);
  return Out;
}

double Ms(TDateTime Days) { return Days * MSecsPerDay; }

// Milliseconds between the starts of consecutive checks.
std::vector<double> Gaps(const QList<TProbeResult>& Results) {
  std::vector<double> Out;
  for (qsizetype I = 1; I < Results.size(); ++I)
    Out.push_back(Ms(Results[I].Time - Results[I - 1].Time));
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

// 127.0.1.1 … 127.0.8.250.
QString ManyAddress(int I) {
  return QStringLiteral("127.0.%1.%2").arg(1 + I / 250).arg(1 + I % 250);
}

// A namespace whose name server never answers; look-ups last Seconds.
NetNs::TOptions HungResolver(const QTemporaryDir& Dir, int Seconds) {
  NetNs::TOptions O;
  O.FileDir = Dir.path();
  O.Hosts = "127.0.0.1 localhost\n";
  O.ResolvConf = QByteArray("nameserver 127.0.0.1\noptions timeout:") +
                 QByteArray::number(Seconds) + " attempts:1\n";
  return O;
}

}  // namespace

// --- RunParallel -------------------------------------------------------------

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

// --- The cycle ---------------------------------------------------------------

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
    EXPECT_GT(Gap, 150);
    EXPECT_LT(Gap, 300);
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
  EXPECT_GT(G[0], 950);
  EXPECT_LT(G[0], 1100);
  EXPECT_GT(G[1], 150);
  EXPECT_LT(G[1], 300);
}

TEST(MonitorEngine, CycleLongerThanTheIntervalIsFollowedAtOnce) {
  SKIP_UNLESS_ROOT();
  NetNs::TOptions O;
  O.NftRules = DropRules;
  IN_NETNS(O, [] {
    TLoopbackListener Listener;
    // Interval 300 ms, time-out 800 ms: the silent target sets the pace.
    TMonitorEngine E({Job(1, "127.0.0.2", ckTcp, 80),
                      Job(2, "127.0.0.1", ckTcp, Listener.Port())},
                     300, 800);
    const QList<TProbeResult> All = Collect(E, 2500);
    E.Shutdown();
    const QList<TProbeResult> Silent = Of(All, 1), Up = Of(All, 2);
    ASSERT_GE(Up.size(), 3);
    EXPECT_LE(std::abs(Silent.size() - Up.size()), 1);
    for (const TProbeResult& R : Silent)
      EXPECT_EQ(R.Info, QString("Zeitüberschreitung"));
    // Each cycle lasts the time-out and the next one starts right after it.
    for (const double Gap : Gaps(Up)) {
      EXPECT_GT(Gap, 790);
      EXPECT_LT(Gap, 900);
    }
  });
}

// Silent targets hold nobody up: the healthy ones keep their interval, and
// each silent one times out after the time-out, on both ICMP routes.
TEST(MonitorEngine, SilentTargetsDoNotSlowDownTheOthers) {
  SKIP_UNLESS_ROOT();
  constexpr int Targets = 2000;
  constexpr int IntervalMs = 500, TimeoutMs = 400, RunMs = 2300;
  const int SilentCounts[] = {0, 1, 200, Targets};
  std::vector<NetNs::TOptions> Options;
  std::vector<std::pair<int, int>> Runs;  // silent count, route
  for (const int Silent : SilentCounts) {
    QByteArray Rules;
    if (Silent > 0) {
      QStringList Set;
      for (int I = 0; I < Silent; ++I)
        Set.append(ManyAddress(I * Targets / Silent));
      Rules =
          "table ip silent {\n chain input {\n  type filter hook input "
          "priority 0;\n  ip daddr { " +
          Set.join(", ").toLatin1() + " } drop\n }\n}\n";
    }
    for (int R = 0; R < 2; ++R) {
      Options.push_back(RouteOptions(Routes[R], Rules));
      Runs.push_back({Silent, R});
    }
  }
  const std::string Failure = NetNs::RunEach(Options, [&](size_t Run) {
    const int Silent = Runs[Run].first;
    SCOPED_TRACE(std::string(Routes[Runs[Run].second].Name) + ", silent " +
                 std::to_string(Silent));
    std::vector<bool> IsSilent(Targets);
    for (int I = 0; I < Silent; ++I)
      IsSilent[size_t(I * Targets / Silent)] = true;
    QList<TProbeJob> Jobs;
    for (int I = 0; I < Targets; ++I)
      Jobs.append(Job(I, ManyAddress(I), ckIcmp));
    TMonitorEngine E(Jobs, IntervalMs, TimeoutMs);
    const std::vector<TArrived> All = CollectTimed(E, RunMs);
    E.Shutdown();

    const auto Results = ById(All);
    ASSERT_EQ(Results.size(), size_t(Targets));
    int Checked = 0;
    for (const auto& [Id, List] : Results) {
      ASSERT_GE(List.size(), 4u) << Id;
      EXPECT_LE(List.size(), 5u) << Id;
      for (size_t K = 0; K < List.size(); ++K) {
        const TProbeResult& R = List[K].R;
        if (K > 0) {
          // One result per order and cycle, one cycle per interval. The
          // cycles keep to their grid: a cycle that began late (the machine
          // busy with the other tests) is followed by a shorter gap, never
          // by a second cycle; a silent target would stretch every gap by
          // whole time-outs.
          const double Gap = Ms(R.Time - List[K - 1].R.Time);
          EXPECT_GT(Gap, IntervalMs / 2) << Id;
          EXPECT_LT(Gap, IntervalMs + 150) << Id;
        }
        if (!IsSilent[size_t(Id)]) {
          EXPECT_TRUE(R.Ok) << Id << " " << R.Info.toStdString();
          continue;
        }
        EXPECT_EQ(R.Info, QString("Zeitüberschreitung")) << Id;
        const double Waited = Ms(List[K].At - R.Time);
        EXPECT_GT(Waited, TimeoutMs * 0.95) << Id;
        EXPECT_LT(Waited, TimeoutMs + 150) << Id;
        ++Checked;
      }
    }
    EXPECT_GE(Checked, 4 * Silent);
  });
  ASSERT_TRUE(Failure.empty()) << Failure;
}

// Errors of many echoes on the one socket reach their own orders.
TEST(MonitorEngine, IcmpErrorsReachTheirOrdersOnBothRoutes) {
  SKIP_UNLESS_ROOT();
  const std::map<QString, QString> Expected = {
      {"127.0.0.2", "Zeitüberschreitung"},
      {"127.0.0.3", "Zielhost nicht erreichbar"},
      {"127.0.0.4", "Zielnetz nicht erreichbar"},
      {"127.0.0.5", "Protokoll nicht erreichbar"},
      {"127.0.0.6", "Port nicht erreichbar"},
      {"127.0.0.9", "Antwort von fremder Adresse 127.0.0.8"},
      {"127.0.0.11", "allgemeiner Fehler (keine Route?)"},
  };
  const std::string Failure =
      NetNs::RunEach(BothRoutes(LoopbackFilterRules), [&](size_t R) {
        SCOPED_TRACE(Routes[R].Name);
        QList<TProbeJob> Jobs;
        std::map<int32_t, QString> Want;
        int32_t Id = 0;
        // The failing targets between many healthy ones, each
        // three times.
        for (int Round = 0; Round < 3; ++Round)
          for (const auto& [Address, Info] : Expected) {
            for (int I = 0; I < 50; ++I) {
              ++Id;
              Jobs.append(Job(Id, ManyAddress(Id), ckIcmp));
              Want[Id] = QString();
            }
            ++Id;
            Jobs.append(Job(Id, Address, ckIcmp));
            Want[Id] = Info;
          }
        // Cycles at 0 and 800 ms, each over after 400 ms.
        TMonitorEngine E(Jobs, 800, 400);
        const QList<TProbeResult> All = Collect(E, 1300);
        E.Shutdown();
        std::map<int32_t, int> Count;
        for (const TProbeResult& Res : All) {
          ++Count[Res.Id];
          EXPECT_EQ(Res.Info, Want[Res.Id]) << Res.Id;
          EXPECT_EQ(Res.Ok, Want[Res.Id].isEmpty()) << Res.Id;
        }
        for (const auto& [JobId, Info] : Want)
          EXPECT_EQ(Count[JobId], 2) << JobId;
      });
  ASSERT_TRUE(Failure.empty()) << Failure;
}

// TCP to an open, a closed and a silent port with time-outs from 500 ms to
// 10 s, all four engines at once: the silent port takes the whole time-out.
TEST(MonitorEngine, TcpOpenClosedAndSilentWithTimeOutsUpToTenSeconds) {
  SKIP_UNLESS_ROOT();
  NetNs::TOptions O;
  O.NftRules = DropRules;
  IN_NETNS(O, [] {
    TLoopbackListener Listener;
    const uint16_t Closed = ClosedLoopbackPort();
    const int32_t TimeoutsMs[] = {500, 2500, 5000, 10000};
    std::vector<std::thread> Threads;
    for (const int32_t TimeoutMs : TimeoutsMs)
      Threads.emplace_back([&, TimeoutMs] {
        SCOPED_TRACE(TimeoutMs);
        TMonitorEngine E({Job(1, "127.0.0.1", ckTcp, Listener.Port()),
                          Job(2, "127.0.0.1", ckTcp, Closed),
                          Job(3, "127.0.0.2", ckTcp, 80)},
                         60000, TimeoutMs);
        std::vector<TArrived> All;
        const auto End = Clock::now() + milliseconds(TimeoutMs * 12 / 10 + 200);
        while (All.size() < 3 && Clock::now() < End) {
          std::vector<TArrived> More = CollectTimed(E, 10);
          All.insert(All.end(), More.begin(), More.end());
        }
        E.Shutdown();
        auto Results = ById(All);
        ASSERT_EQ(Results[1].size(), 1u);
        ASSERT_EQ(Results[2].size(), 1u);
        ASSERT_EQ(Results[3].size(), 1u);
        EXPECT_TRUE(Results[1][0].R.Ok);
        EXPECT_EQ(Results[2][0].R.Info,
                  QString("Port %1 geschlossen").arg(Closed));
        const TArrived& Silent = Results[3][0];
        EXPECT_EQ(Silent.R.Info, QString("Zeitüberschreitung"));
        EXPECT_EQ(Silent.R.IP, 0x7F000002u);
        const double Took = Ms(Silent.At - Silent.R.Time);
        EXPECT_GE(Took, TimeoutMs * 0.95);
        EXPECT_LE(Took, TimeoutMs * 1.1);
      });
    for (std::thread& T : Threads) T.join();
  });
}

// A process whose descriptors do not suffice for its TCP orders: the soft
// limit goes up to the hard one, the probes take turns, and the user is
// told once.
TEST(MonitorEngine, TooFewDescriptorsSpreadTheTcpProbesAndSaySoOnce) {
  const QByteArray Out = NetNs::RunInChild([]() -> QByteArray {
    rlimit L{150, 200};
    if (setrlimit(RLIMIT_NOFILE, &L) != 0) return "!setrlimit";
    TLoopbackListener Listener;
    QList<TProbeJob> Jobs;
    for (int32_t I = 1; I <= 300; ++I)
      Jobs.append(Job(I, ManyAddress(I), ckTcp, Listener.Port()));
    TMonitorEngine E(Jobs, 400, 1000);
    const QList<TProbeResult> All = Collect(E, 1000);
    const QStringList First = E.TakeNotices(), Second = E.TakeNotices();
    E.Shutdown();
    getrlimit(RLIMIT_NOFILE, &L);
    std::map<int32_t, int> Ok;
    QByteArray Failed;
    for (const TProbeResult& R : All) {
      if (R.Ok)
        ++Ok[R.Id];
      else
        Failed += R.Info.toUtf8() + ";";
    }
    int Complete = 0;
    for (const auto& [Id, N] : Ok)
      if (N >= 2) ++Complete;
    const bool Told = First.value(0).startsWith(
        QString::fromUtf8("Zu wenige Dateideskriptoren für 300 TCP-Ziele"));
    return "soft " + QByteArray::number(qulonglong(L.rlim_cur)) + ", " +
           QByteArray::number(Complete) + " complete, failed [" + Failed +
           "], notices " + QByteArray::number(First.size()) + "+" +
           QByteArray::number(Second.size()) + (Told ? " told" : " silent");
  });
  EXPECT_EQ(Out, "soft 200, 300 complete, failed [], notices 1+0 told");
}

// --- SetJobs and Shutdown at every phase of a cycle --------------------------

// Orders of every kind: an answering echo, a silent echo (in flight until
// the time-out), an open TCP port and a name whose look-up hangs (held).
QList<TProbeJob> PhaseJobs(int32_t FirstId, uint16_t Port) {
  return {Job(FirstId, "127.0.0.1", ckIcmp),
          Job(FirstId + 1, "127.0.0.2", ckIcmp),
          Job(FirstId + 2, "127.0.0.1", ckTcp, Port),
          Job(FirstId + 3, "haengt.test", ckIcmp)};
}

// Interval 1000 ms, time-out 600 ms: 0 is the first cycle's start, 2 ms its
// probes going out, 300 ms probes in flight and the name held, 700 ms the
// wait between cycles, 1000 and 1003 ms the second cycle's start.
constexpr int PhaseDelaysMs[] = {0, 2, 300, 700, 1000, 1003};

// Body(Engine, DelayMs, Port) once per phase, all phases at once, each on a
// thread of its own with an engine of PhaseJobs(1, Port) started DelayMs
// before; in a namespace whose name server hangs, 127.0.0.2 silent, and a
// TCP listener on Port.
template <typename TBody>
void AtEveryPhase(const TBody& Body) {
  QTemporaryDir Dir;
  NetNs::TOptions O = HungResolver(Dir, 5);
  O.NftRules = DropRules;
  IN_NETNS(O, [&] {
    TSilentNameServer Dns;
    ASSERT_TRUE(Dns.Bound());
    TLoopbackListener Listener;
    std::vector<std::thread> Threads;
    for (const int DelayMs : PhaseDelaysMs)
      Threads.emplace_back([&, DelayMs] {
        SCOPED_TRACE(DelayMs);
        TMonitorEngine E(PhaseJobs(1, Listener.Port()), 1000, 600);
        std::this_thread::sleep_for(milliseconds(DelayMs));
        Body(E, DelayMs, Listener.Port());
      });
    for (std::thread& T : Threads) T.join();
  });
}

TEST(MonitorEngine, ShutdownAtEveryPhaseReturnsAtOnceAndQueuesNothingMore) {
  SKIP_UNLESS_ROOT();
  AtEveryPhase([](TMonitorEngine& E, int, uint16_t) {
    const auto Start = Clock::now();
    E.Shutdown();
    EXPECT_LT(MsSince(Start), 300);
    // The wall clock reads whole milliseconds; a result's time has the
    // steady clock's fractions.
    const TDateTime Stopped = Now() + 1 / MSecsPerDay;
    for (const TProbeResult& R : E.TakeResults())
      EXPECT_LE(R.Time, Stopped) << R.Id;
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_TRUE(E.TakeResults().isEmpty());
  });
}

TEST(MonitorEngine, SetJobsAtEveryPhaseTakesEffectWithTheNextCycle) {
  SKIP_UNLESS_ROOT();
  AtEveryPhase([](TMonitorEngine& E, int DelayMs, uint16_t Port) {
    const TDateTime Before = Now();
    E.SetJobs(PhaseJobs(11, Port));
    const TDateTime After = Now();
    // Cycles at 0, 1000 and 2000 ms, the last one over at 2600 ms.
    const QList<TProbeResult> All = Collect(E, 2800 - DelayMs);
    E.Shutdown();
    // A cycle that took its orders just before the change may start
    // its probes a moment after it (on a loaded machine or under a
    // sanitizer up to a tenth of a second); the next cycle starts at
    // least 300 ms after the change in every phase tried. No cycle
    // mixes the two lists.
    std::map<int32_t, std::vector<TDateTime>> Starts;
    TDateTime LastOld = 0, FirstNew = 1e9;
    for (const TProbeResult& R : All) {
      Starts[R.Id].push_back(R.Time);
      if (R.Id < 11) {
        LastOld = std::max(LastOld, R.Time);
        EXPECT_LE(Ms(R.Time - After), 250) << "an old order in a later cycle";
      } else {
        FirstNew = std::min(FirstNew, R.Time);
        EXPECT_GE(R.Time, Before) << "a new order in an earlier cycle";
      }
    }
    EXPECT_LT(LastOld, FirstNew);
    // Every order of a cycle gives one result in it.
    for (int32_t Id = 2; Id <= 4; ++Id)
      EXPECT_EQ(Starts[Id].size(), Starts[1].size()) << Id;
    for (int32_t Id = 12; Id <= 14; ++Id)
      EXPECT_EQ(Starts[Id].size(), Starts[11].size()) << Id;
    EXPECT_GE(Starts[11].size(), 1u);
    EXPECT_EQ(Starts[1].size() + Starts[11].size(), 3u);
  });
}

// --- Names -------------------------------------------------------------------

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
    for (const TProbeResult& R : Of(All, 2)) {
      EXPECT_EQ(R.IP, 0x7F000006u);
      EXPECT_TRUE(R.Ok) << R.Info.toStdString();
    }
  });
}

TEST(MonitorEngine, FailedNameIsLookedUpAgainAfterTenSeconds) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  NetNs::TOptions O;
  O.FileDir = Dir.path();
  O.Hosts = "127.0.0.5 anderer.test\n";
  // Nothing listens there: every query is refused at once.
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
      const double Since = Ms(R.Time - Failed.Time);
      if (Since < 9800) {
        EXPECT_EQ(R.Info, QString("Name nicht auflösbar")) << Since;
      }
      if (R.Ok && FirstOk < 0) FirstOk = Since;
    }
    EXPECT_GE(FirstOk, 9800) << "the failure was not kept for 10 s";
    EXPECT_LT(FirstOk, 10600) << "the name was not looked up again";
  });
}

// A name server that never answers beside 100 dotted addresses: the
// addresses keep their rate, the names say that their look-up is running
// (which no target counts) until it has failed, and stopping does not wait.
TEST(MonitorEngine, HungNameServerHoldsUpNeitherAddressesNorStopping) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  IN_NETNS(HungResolver(Dir, 2), [&] {
    TSilentNameServer Dns;
    ASSERT_TRUE(Dns.Bound());
    constexpr int Names = 20, Dotted = 100, IntervalMs = 500, TimeoutMs = 400;
    QList<TProbeJob> Jobs;
    for (int32_t I = 1; I <= Names; ++I)
      Jobs.append(Job(I, QString("still%1.test").arg(I), ckIcmp));
    for (int32_t I = 1; I <= Dotted; ++I)
      Jobs.append(Job(100 + I, ManyAddress(I), ckIcmp));
    std::map<int32_t, std::unique_ptr<TTarget>> Targets;
    for (const TProbeJob& J : Jobs) {
      auto T = std::make_unique<TTarget>();
      T->Id = J.Id;
      T->Address = J.Address;
      T->SetState(tsUnknown, Now());
      Targets[J.Id] = std::move(T);
    }
    TMonSettings S;
    S.FailCount = 1;
    QList<TMonEvent> Events;

    TMonitorEngine E(Jobs, IntervalMs, TimeoutMs);
    const std::vector<TArrived> All = CollectTimed(E, 3300);
    const auto Start = Clock::now();
    E.Shutdown();
    EXPECT_LT(MsSince(Start), 300) << "Shutdown waited for a look-up";

    const QString Pending = QString::fromUtf8("Namensauflösung läuft …");
    const auto Results = ById(All);
    for (const auto& [Id, List] : Results) {
      SCOPED_TRACE(Id);
      ASSERT_GE(List.size(), 6u);
      EXPECT_LE(List.size(), 7u);
      bool Failed = false;
      for (size_t K = 0; K < List.size(); ++K) {
        const TProbeResult& R = List[K].R;
        if (K > 0) {
          EXPECT_LT(Ms(R.Time - List[K - 1].R.Time), IntervalMs + 60);
        }
        Targets[Id]->Apply(R, S, Events);
        if (Id > 100) {
          EXPECT_TRUE(R.Ok) << R.Info.toStdString();
          continue;
        }
        EXPECT_EQ(R.IP, 0u);
        if (R.Outcome == ocNamePending) {
          EXPECT_EQ(R.Info, Pending);
          EXPECT_FALSE(Failed) << "pending again after the look-up failed";
          EXPECT_TRUE(IsLookUpPending(R));
          EXPECT_GT(Ms(List[K].At - R.Time), TimeoutMs * 0.95);
        } else {
          EXPECT_EQ(R.Outcome, ocNameFailed);
          EXPECT_EQ(R.Info, QString("Name nicht auflösbar"));
          Failed = true;
        }
      }
      const TTarget& T = *Targets[Id];
      if (Id > 100) {
        EXPECT_EQ(T.Sent, int64_t(List.size()));
        EXPECT_EQ(T.State, tsUp);
        continue;
      }
      // Pending results count nothing; only the failed look-ups do.
      int64_t Counted = 0;
      for (const TArrived& A : List) Counted += IsLookUpPending(A.R) ? 0 : 1;
      EXPECT_EQ(T.Sent, Counted);
      EXPECT_EQ(T.Lost, Counted);
      EXPECT_EQ(T.HistoryCount(), Counted);
      EXPECT_EQ(T.State, Counted ? tsDown : tsUnknown);
      EXPECT_EQ(T.LastInfo,
                Counted ? QString("Name nicht auflösbar") : Pending);
    }
    // Eight look-ups run at once, two seconds each: the first eight names
    // have failed by now, the last four are still waiting for their turn.
    int FailedNames = 0;
    for (int32_t Id = 1; Id <= Names; ++Id)
      FailedNames += Targets[Id]->Sent > 0 ? 1 : 0;
    EXPECT_GE(FailedNames, 8);
    EXPECT_LE(FailedNames, 16);
  });
}
