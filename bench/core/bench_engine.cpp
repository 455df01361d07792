// The monitor engine at full load: N loopback targets (127.0.x.y), or with
// ZENTROVIA_ENGINE_FAMILY=6 as many IPv6 addresses (2001:db8:1::1 …) on a
// link of the namespace, one check each per second, measured over whole
// cycles. Reports CPU time per probe, cycle length, the longest gap between
// two checks of one answering target, peak memory and the median round-trip
// time. Beside it, the reference the TCP figures are compared with: a
// minimal single-thread epoll connect loop.
//
// bench/engine-bench.sh runs each of these in a network namespace of its own
// at the same time as fping or the reference loop, and prints the ratios.
// Environment:
//   ZENTROVIA_ENGINE_CYCLES  cycles per run (default 3, so that the whole
//                            benchmark suite stays short)
//   ZENTROVIA_SILENT_EVERY   every n-th target is known to be silent (the
//                            script drops it); its gaps are not counted
//   ZENTROVIA_ENGINE_FAMILY  6: the IPv6 targets, which the script puts on a
//                            link of the namespace first; else IPv4
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "uMonitor.h"

namespace {

double ProcessCpuSeconds() {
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

int EnvInt(const char* Name, int Default) {
  const char* Value = std::getenv(Name);
  return Value ? std::atoi(Value) : Default;
}

int Cycles() { return std::max(2, EnvInt("ZENTROVIA_ENGINE_CYCLES", 3)); }

bool IPv6Targets() { return EnvInt("ZENTROVIA_ENGINE_FAMILY", 4) == 6; }

// Target I (from 0): 127.0.(1 + I / 250).(1 + I % 250), or 2001:db8:1::
// and I + 1 in hexadecimal, as bench/engine-bench.sh writes them.
QString TargetAddress(int I) {
  if (IPv6Targets())
    return QStringLiteral("2001:db8:1::") + QString::number(I + 1, 16);
  return QStringLiteral("127.0.%1.%2").arg(1 + I / 250).arg(1 + I % 250);
}

uint32_t TargetIp(int I) {
  return 0x7F000000u | uint32_t(1 + I / 250) << 8 | uint32_t(1 + I % 250);
}

// Accepts and closes every connection to its port on all addresses of the
// targets' family; its own CPU time is kept apart so that only the prober
// counts.
class TAcceptor {
 public:
  TAcceptor() {
    const bool V6 = IPv6Targets();
    FFd = socket(V6 ? AF_INET6 : AF_INET,
                 SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int On = 1;
    setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
    sockaddr_storage A{};
    A.ss_family = V6 ? AF_INET6 : AF_INET;
    socklen_t L = V6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    bind(FFd, reinterpret_cast<sockaddr*>(&A), L);
    getsockname(FFd, reinterpret_cast<sockaddr*>(&A), &L);
    // The port is at the same place in both kinds of socket address.
    FPort = ntohs(reinterpret_cast<sockaddr_in*>(&A)->sin_port);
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

QList<TProbeJob> LoopbackJobs(int Count, TCheckKind Kind, uint16_t Port) {
  QList<TProbeJob> Jobs;
  for (int I = 0; I < Count; ++I) {
    TProbeJob J;
    J.Id = I;
    J.Address = TargetAddress(I);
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
// first check's start to the end of its last answered check. Gaps count
// only for the answering targets.
TFigures Evaluate(const QList<TProbeResult>& All, int Cycles, int SilentEvery) {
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
  std::vector<double> CycleStart(size_t(Cycles), 1e300),
      CycleEnd(size_t(Cycles), 0);
  for (const auto& [Id, List] : ByTarget) {
    const bool Silent = SilentEvery > 0 && Id % SilentEvery == 0;
    for (size_t K = 0; K < List.size(); ++K) {
      const double StartMs = List[K]->Time * MSecsPerDay;
      if (K > 0 && !Silent)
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
  for (size_t K = 0; K < size_t(Cycles); ++K)
    if (CycleEnd[K] > 0) Durations.push_back(CycleEnd[K] - CycleStart[K]);
  F.MedianCycleMs = Median(Durations);
  F.MaxCycleMs = Durations.empty()
                     ? -1
                     : *std::max_element(Durations.begin(), Durations.end());
  F.MedianRttMs = Median(Rtts);
  return F;
}

void Report(benchmark::State& State, double CpuSeconds, int64_t Probes) {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  State.counters["probes"] = double(Probes);
  State.counters["cpu_us_per_probe"] =
      Probes ? CpuSeconds * 1e6 / double(Probes) : -1;
  State.counters["peak_rss_mb"] = double(U.ru_maxrss) / 1024.0;
}

// The engine as the window drives it: results taken every 250 ms until the
// last wanted cycle has begun, then stopped.
void RunEngine(benchmark::State& State, TCheckKind Kind) {
  const int Count = int(State.range(0));
  const int SilentEvery = EnvInt("ZENTROVIA_SILENT_EVERY", 0);
  for (auto _ : State) {
    TAcceptor Acceptor;
    // What a running program has done long before: the orders are built
    // (by the window) and the local time zone is loaded.
    const QList<TProbeJob> Jobs = LoopbackJobs(Count, Kind, Acceptor.Port());
    benchmark::DoNotOptimize(Now());
    const double CpuBefore = ProcessCpuSeconds();
    QList<TProbeResult> All;
    {
      TMonitorEngine Engine(Jobs, 1000, 1000);
      const auto End = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(1000 * (Cycles() - 1) + 500);
      while (std::chrono::steady_clock::now() < End) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        All += Engine.TakeResults();
      }
      // The last cycle's silent probes end with their time-out.
      if (SilentEvery)
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
      Engine.Shutdown();
      All += Engine.TakeResults();
    }
    const double Cpu = ProcessCpuSeconds() - CpuBefore - Acceptor.Stop();
    const TFigures F = Evaluate(All, Cycles(), SilentEvery);
    Report(State, Cpu, F.Results);
    State.counters["failed"] = double(F.Failed);
    State.counters["cycle_ms_median"] = F.MedianCycleMs;
    State.counters["cycle_ms_max"] = F.MaxCycleMs;
    State.counters["max_gap_ms"] = F.MaxGapMs;
    State.counters["rtt_ms_median"] = F.MedianRttMs;
  }
}

void BM_EngineIcmp(benchmark::State& State) { RunEngine(State, ckIcmp); }
void BM_EngineTcp(benchmark::State& State) { RunEngine(State, ckTcp); }

// The least a prober must do for a TCP check, on one thread: per target a
// non-blocking socket with SO_LINGER 0, connect, wait in epoll, SO_ERROR,
// close; all targets of a cycle at once, one cycle a second.
void BM_TcpReferenceLoop(benchmark::State& State) {
  const int Count = int(State.range(0));
  for (auto _ : State) {
    TAcceptor Acceptor;
    const int Epoll = epoll_create1(EPOLL_CLOEXEC);
    int64_t Probes = 0, Failed = 0;
    const double CpuBefore = ThreadCpuSeconds();
    auto Next = std::chrono::steady_clock::now();
    for (int Cycle = 0; Cycle < Cycles(); ++Cycle) {
      std::this_thread::sleep_until(Next);
      Next += std::chrono::seconds(1);
      int Open = 0;
      for (int I = 0; I < Count; ++I) {
        const int Fd =
            socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const linger Abort{1, 0};
        setsockopt(Fd, SOL_SOCKET, SO_LINGER, &Abort, sizeof Abort);
        sockaddr_in To{};
        To.sin_family = AF_INET;
        To.sin_port = htons(Acceptor.Port());
        To.sin_addr.s_addr = htonl(TargetIp(I));
        if (connect(Fd, reinterpret_cast<sockaddr*>(&To), sizeof To) != 0 &&
            errno == EINPROGRESS) {
          epoll_event E{};
          E.events = EPOLLOUT;
          E.data.fd = Fd;
          epoll_ctl(Epoll, EPOLL_CTL_ADD, Fd, &E);
          ++Open;
          continue;
        }
        ++Probes;
        close(Fd);
      }
      epoll_event Events[256];
      while (Open > 0) {
        const int N = epoll_wait(Epoll, Events, 256, 1000);
        if (N <= 0) break;
        for (int I = 0; I < N; ++I) {
          int Error = 0;
          socklen_t Length = sizeof Error;
          getsockopt(Events[I].data.fd, SOL_SOCKET, SO_ERROR, &Error, &Length);
          close(Events[I].data.fd);
          ++Probes;
          if (Error) ++Failed;
          --Open;
        }
      }
    }
    const double Cpu = ThreadCpuSeconds() - CpuBefore;
    close(Epoll);
    Acceptor.Stop();
    Report(State, Cpu, Probes);
    State.counters["failed"] = double(Failed);
  }
}

}  // namespace

BENCHMARK(BM_EngineIcmp)
    ->Arg(2000)
    ->Arg(250)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_EngineTcp)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TcpReferenceLoop)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
