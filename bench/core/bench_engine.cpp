// The monitor engine at full load: 2000 loopback targets (127.0.x.y), one
// check each per second, measured over whole cycles. Reports CPU time per
// 1000 probes, cycle duration, the longest gap between two checks of one
// target, peak memory and the median round-trip time.
//
// bench/engine-bench.sh runs this inside a network namespace with ping
// sockets allowed and puts fping and iputils ping beside it. The number of
// cycles comes from ZENTROVIA_ENGINE_CYCLES (default 3, so that the whole
// benchmark suite stays short).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "IcmpEcho.h"
#include "uMonitor.h"

namespace {

constexpr int TargetCount = 2000;

double CpuSeconds() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
         double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

// Accepts and closes every connection to Port on all loopback addresses;
// its own CPU time is kept apart so that only the engine is counted.
class TAcceptor {
 public:
  TAcceptor() {
    FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int On = 1;
    setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    bind(FFd, reinterpret_cast<sockaddr*>(&A), sizeof A);
    socklen_t L = sizeof A;
    getsockname(FFd, reinterpret_cast<sockaddr*>(&A), &L);
    FPort = ntohs(A.sin_port);
    listen(FFd, 4096);
    FThread = std::thread([this] {
      while (!FStop) {
        pollfd P{FFd, POLLIN, 0};
        if (poll(&P, 1, 50) <= 0) continue;
        int C;
        while ((C = accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0)
          close(C);
      }
      FCpu = ThreadCpuSeconds();
    });
  }
  ~TAcceptor() {
    Stop();
    close(FFd);
  }
  double Stop() {
    if (FThread.joinable()) {
      FStop = true;
      FThread.join();
    }
    return FCpu;
  }
  uint16_t Port() const { return FPort; }

 private:
  int FFd = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  double FCpu = 0;
  std::thread FThread;
};

QList<TProbeJob> LoopbackJobs(TCheckKind Kind, uint16_t Port) {
  QList<TProbeJob> Jobs;
  for (int I = 0; I < TargetCount; ++I) {
    TProbeJob J;
    J.Id = I + 1;
    J.Address = QStringLiteral("127.0.%1.%2").arg(1 + I / 250).arg(1 + I % 250);
    J.Kind = Kind;
    J.Port = Port;
    Jobs.append(J);
  }
  return Jobs;
}

double Median(std::vector<double> V) {
  if (V.empty()) return -1;
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

struct TFigures {
  double MaxGapMs = 0, MedianCycleMs = 0, MaxCycleMs = 0, MedianRttMs = -1;
  int64_t Results = 0, Failed = 0;
};

// Per target, the k-th result belongs to cycle k. A cycle lasts from its
// first check's start to the end of its last check.
TFigures Evaluate(const QList<TProbeResult>& All, int Cycles) {
  TFigures F;
  std::map<int32_t, std::vector<const TProbeResult*>> ByTarget;
  std::vector<double> Rtts;
  for (const TProbeResult& R : All) {
    ByTarget[R.Id].push_back(&R);
    ++F.Results;
    if (!R.Ok)
      ++F.Failed;
    else
      Rtts.push_back(R.RTT);
  }
  std::vector<double> CycleStart(Cycles, 1e300), CycleEnd(Cycles, 0);
  for (const auto& [Id, List] : ByTarget) {
    for (size_t K = 0; K < List.size(); ++K) {
      const double StartMs = List[K]->Time * MSecsPerDay;
      if (K > 0)
        F.MaxGapMs =
            std::max(F.MaxGapMs, StartMs - List[K - 1]->Time * MSecsPerDay);
      if (int(K) < Cycles) {
        CycleStart[K] = std::min(CycleStart[K], StartMs);
        CycleEnd[K] =
            std::max(CycleEnd[K], StartMs + std::max(0.0, List[K]->RTT));
      }
    }
  }
  std::vector<double> Durations;
  for (int K = 0; K < Cycles; ++K)
    if (CycleEnd[K] > 0) Durations.push_back(CycleEnd[K] - CycleStart[K]);
  F.MedianCycleMs = Median(Durations);
  F.MaxCycleMs = Durations.empty()
                     ? -1
                     : *std::max_element(Durations.begin(), Durations.end());
  F.MedianRttMs = Median(Rtts);
  return F;
}

void RunEngine(benchmark::State& State, TCheckKind Kind) {
  const char* Env = std::getenv("ZENTROVIA_ENGINE_CYCLES");
  const int Cycles = std::max(2, Env ? std::atoi(Env) : 3);
  for (auto _ : State) {
    TAcceptor Acceptor;
    const double CpuBefore = CpuSeconds();
    QList<TProbeResult> All;
    {
      TMonitorEngine Engine(LoopbackJobs(Kind, Acceptor.Port()), 1000, 1000);
      // Take results as the window does, every 250 ms, until the last wanted
      // cycle has begun; the engine stops after it.
      const auto End = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(1000 * (Cycles - 1) + 500);
      while (std::chrono::steady_clock::now() < End) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        All += Engine.TakeResults();
      }
      Engine.Shutdown();
      All += Engine.TakeResults();
    }
    const double AcceptorCpu = Acceptor.Stop();
    const double Cpu = CpuSeconds() - CpuBefore - AcceptorCpu;
    const TFigures F = Evaluate(All, Cycles);
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    State.counters["probes"] = double(F.Results);
    State.counters["failed"] = double(F.Failed);
    State.counters["cpu_ms_per_1000"] =
        F.Results ? Cpu * 1e3 * 1000.0 / double(F.Results) : -1;
    State.counters["cycle_ms_median"] = F.MedianCycleMs;
    State.counters["cycle_ms_max"] = F.MaxCycleMs;
    State.counters["max_gap_ms"] = F.MaxGapMs;
    State.counters["rtt_ms_median"] = F.MedianRttMs;
    State.counters["peak_rss_mb"] = double(U.ru_maxrss) / 1024.0;
    if (Kind == ckIcmp)
      State.counters["ping_sockets"] =
          EchoViaPingSocket(0x7F000001, 100).Refused ? 0 : 1;
  }
}

void BM_Engine2000Icmp(benchmark::State& State) { RunEngine(State, ckIcmp); }
void BM_Engine2000Tcp(benchmark::State& State) { RunEngine(State, ckTcp); }

}  // namespace

BENCHMARK(BM_Engine2000Icmp)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Engine2000Tcp)->Iterations(1)->Unit(benchmark::kSecond);
