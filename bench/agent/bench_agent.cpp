// The agent at 2000 targets: the CPU time and size of one scrape of
// /metrics, the cost of following a batch of 2000 results, and the engine
// alone at 2000 targets and 1 s (the base the agent adds to; the whole
// agent process is measured beside it by bench/agent-bench.sh). At 50 000
// targets: a compact scrape, text and protobuf, gzip-compressed as
// Prometheus takes it (bench/agent-scale-bench.sh prints it beside its
// goal).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include <QEventLoop>

#include "Clock.h"
#include "FileSink.h"
#include "MetricsCollector.h"
#include "MonitorSession.h"
#include "ProbeSource.h"
#include "WebView.h"

namespace {

constexpr int TargetCount = 2000;
constexpr int ScaleCount = 50000;

double CpuSeconds() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
         double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
  timespec Ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Ts);
  return double(Ts.tv_sec) + double(Ts.tv_nsec) / 1e9;
}

QString LoopbackAddress(int I) {
  return QStringLiteral("127.%1.%2.%3")
      .arg(I / 62500)
      .arg(1 + (I / 250) % 250)
      .arg(1 + I % 250);
}

// A source that probes nothing: the benchmark hands the results in.
class TSilentSource final : public TProbeSource {
 public:
  void SetJobs(const QList<TProbeJob>&) override {}
  void SetTiming(int32_t, int32_t) override {}
  QList<TProbeResult> TakeResults() override { return {}; }
  void Shutdown() override {}
};

// The time of a loaded session, which its results set.
class TBenchClock final : public TClock {
 public:
  explicit TBenchClock(const TDateTime& Time) : FTime(Time) {}
  TDateTime Now() const override { return FTime; }
  int64_t MonotonicNs() const override {
    return std::llround((FTime - 46000) * SecsPerDay * 1e9);
  }

 private:
  const TDateTime& FTime;
};

// A running session of 2000 targets (names like a real site's, a tenth by
// TCP) that writes no file, with a few minutes of results applied.
struct TLoadedSession {
  std::unique_ptr<TMonitorSession> Session;
  std::unique_ptr<TMetricsCollector> Collector;
  TDateTime Clock = 46000.5;
  TBenchClock SessionClock{Clock};

  int Count;

  explicit TLoadedSession(bool Follow, int ACount = TargetCount,
                          int Cycles = 300)
      : Count(ACount) {
    TMonitorSession::TSetup Setup;
    Setup.Clock = &SessionClock;
    Setup.DefaultLogDir = QStringLiteral("/nonexistent");
    Setup.Files = &NoFiles();
    Setup.StartProbing = [](const QList<TProbeJob>&, int32_t, int32_t) {
      return std::unique_ptr<TProbeSource>(new TSilentSource);
    };
    Setup.KeepHistory = Count == TargetCount;  // the agent keeps none
    Session = std::make_unique<TMonitorSession>(Setup);
    for (int I = 0; I < Count; ++I) {
      const bool Tcp = I % 10 == 0;
      Session->StartingTargets().Create(
          LoopbackAddress(I),
          QStringLiteral("Standort %1 Gerät %2").arg(I / 100).arg(I % 100),
          Tcp ? ckTcp : ckIcmp, Tcp ? 443 : 0, true, tsStopped, Clock);
    }
    if (Follow) {
      Collector = std::make_unique<TMetricsCollector>(*Session, 1.7e9);
      Collector->SetBuckets({50e-6,   1e-4,   2e-4,   4e-4,    8e-4,
                             1.6e-3,  3.2e-3, 6.4e-3, 1.28e-2, 2.56e-2,
                             5.12e-2, 0.1024, 0.2048, 0.4096,  0.8192,
                             1.6384,  3.2768, 6.5536, 13.1072, 26.2144});
    }
    Session->StartMonitoring();
    for (int Cycle = 0; Cycle < Cycles; ++Cycle) Apply(Cycle);
  }

  // One cycle's results: every target answers in 0.1 … 50 ms, every 50th
  // is silent.
  void Apply(int Cycle) {
    QList<TProbeResult> Batch;
    Batch.reserve(Count);
    for (const auto& T : Session->Targets().Items()) {
      TProbeResult R;
      R.Id = T->Id;
      R.Gen = T->Gen;
      R.Time = Clock;
      R.Ok = T->Id % 50 != 0;
      R.RTT = R.Ok ? 0.1 + double((T->Id * 37 + Cycle * 11) % 500) / 10 : -1;
      R.IP = 0x7F000001;
      R.Outcome = R.Ok ? ocAnswered : ocTimedOut;
      R.Info = OutcomeText(R.Outcome);
      Batch.append(R);
    }
    Session->ApplyResults(Batch);
    Clock += 1.0 / SecsPerDay;
  }
};

// A page as the server gets it: asked for, then written on the
// collector's thread and handed back through the event loop.
// ThreadCpu: adds the CPU time the asking thread (the session's) spent
// before the page went to the other thread.
TPagePtr Fetch(TMetricsCollector& Collector, TExpositionFormat Format,
               bool Gzip, double* ThreadCpu = nullptr) {
  TPagePtr Got;
  QEventLoop Loop;
  const double Before = ThreadCpuSeconds();
  Collector.RequestPage(Format, Gzip, [&](TPagePtr Page) {
    Got = std::move(Page);
    Loop.quit();
  });
  if (ThreadCpu) *ThreadCpu += ThreadCpuSeconds() - Before;
  if (!Got) Loop.exec();
  return Got;
}

// As the agent answers Prometheus: the first scrape of a cycle has the
// page written (and compressed). The CPU time is the whole process's,
// both threads.
void ScrapeAs(benchmark::State& State, TLoadedSession& Loaded,
              TExpositionFormat Format, bool Gzip) {
  size_t Plain = 0;
  size_t Sent = 0;
  double OnSession = 0;
  // The first scrape makes the series' labels, once per target list: told
  // apart from what every later scrape costs.
  const double First = CpuSeconds();
  Loaded.Collector->ObserveCycle(0.001);
  Fetch(*Loaded.Collector, Format, Gzip);
  State.counters["first_scrape_ms"] = (CpuSeconds() - First) * 1e3;
  for (auto _ : State) {
    Loaded.Collector->ObserveCycle(0.001);  // a new cycle
    const TPagePtr Page = Fetch(*Loaded.Collector, Format, Gzip, &OnSession);
    Sent = size_t(Page->Body.size());
    benchmark::DoNotOptimize(Page->Body.constData());
  }
  Plain = Fetch(*Loaded.Collector, Format, false)->Text.size();
  State.counters["bytes_per_scrape"] = double(Plain);
  if (Gzip) State.counters["gzip_bytes_per_scrape"] = double(Sent);
  // What the event loop gives to a scrape: the figures taken.
  State.counters["session_thread_ms"] =
      OnSession * 1e3 / double(std::max<int64_t>(1, State.iterations()));
}

void Scrape(benchmark::State& State, TExpositionFormat Format,
            bool Gzip = false) {
  TLoadedSession Loaded(true);
  ScrapeAs(State, Loaded, Format, Gzip);
  State.counters["series"] = double(TargetCount) * (11 + 7 + 23);
}

void BM_Scrape2000FullGzip(benchmark::State& State) {
  Scrape(State, TExpositionFormat::efText, true);
}
void BM_Scrape2000Protobuf(benchmark::State& State) {
  Scrape(State, TExpositionFormat::efProtobuf);
}
void BM_Scrape2000ProtobufGzip(benchmark::State& State) {
  Scrape(State, TExpositionFormat::efProtobuf, true);
}

void Scrape50000Compact(benchmark::State& State, TExpositionFormat Format) {
  TLoadedSession Loaded(true, ScaleCount, 20);
  Loaded.Collector->SetSeriesSet(TSeriesSet::ssCompact);
  ScrapeAs(State, Loaded, Format, true);
}
void BM_Scrape50000CompactTextGzip(benchmark::State& State) {
  Scrape50000Compact(State, TExpositionFormat::efText);
}
void BM_Scrape50000CompactProtobufGzip(benchmark::State& State) {
  Scrape50000Compact(State, TExpositionFormat::efProtobuf);
}

void BM_Scrape2000Text(benchmark::State& State) {
  Scrape(State, TExpositionFormat::efText);
}
void BM_Scrape2000OpenMetrics(benchmark::State& State) {
  Scrape(State, TExpositionFormat::efOpenMetrics);
}

// One batch of 2000 results applied by the session, with and without the
// collector following it: the difference is what the agent adds per probe.
void ApplyBatch(benchmark::State& State, bool Follow) {
  TLoadedSession Loaded(Follow);
  int Cycle = 300;
  for (auto _ : State) Loaded.Apply(Cycle++);
  State.counters["probes"] = benchmark::Counter(
      double(State.iterations()) * TargetCount,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ApplyBatch2000(benchmark::State& State) { ApplyBatch(State, false); }
void BM_ApplyBatch2000Followed(benchmark::State& State) {
  ApplyBatch(State, true);
}

// The web view of the loaded session: the status page, the JSON of every
// target, and a target's page with a full history (3600 samples, a chart of
// 24 hours). Their size is the body as sent.
struct TLoadedWeb : TLoadedSession {
  TWebContext Context;
  explicit TLoadedWeb(int Cycles = 300) : TLoadedSession(false, Cycles) {
    Context.Session = Session.get();
    Context.Version = QStringLiteral(ZENTROVIA_VERSION);
    Context.AgentStart = Clock - 300 / SecsPerDay;
  }
};

template <typename TRender>
void WebBody(benchmark::State& State, TRender Render, int Cycles = 300) {
  TLoadedWeb Web(Cycles);
  size_t Bytes = 0;
  for (auto _ : State) {
    const QByteArray Body = QByteArray::fromStdString(Render(Web));
    Bytes = size_t(Body.size());
    benchmark::DoNotOptimize(Body.constData());
  }
  State.counters["bytes"] = double(Bytes);
}

void BM_StatusPage2000(benchmark::State& State) {
  WebBody(State, [](TLoadedWeb& W) { return RenderStatusPage(W.Context); });
}
void BM_TargetsJson2000(benchmark::State& State) {
  WebBody(State, [](TLoadedWeb& W) { return TargetsJson(W.Context); });
}
void BM_TargetsJsonWithTexts2000(benchmark::State& State) {
  WebBody(State, [](TLoadedWeb& W) { return TargetsJson(W.Context, true); });
}
void BM_TargetPage3600Samples(benchmark::State& State) {
  WebBody(
      State,
      [](TLoadedWeb& W) {
        return RenderTargetPage(W.Context, W.Session->Targets().At(1), 4);
      },
      3600);
}

// The engine alone probing 2000 loopback targets by ICMP every second,
// its results taken every 250 ms and thrown away; CPU over whole seconds
// after a warm-up of two. ZENTROVIA_AGENT_BENCH_SECONDS sets the length.
void BM_EngineAlone2000Icmp(benchmark::State& State) {
  const char* Env = std::getenv("ZENTROVIA_AGENT_BENCH_SECONDS");
  const int Seconds = std::max(2, Env ? std::atoi(Env) : 3);
  QList<TProbeJob> Jobs;
  for (int I = 0; I < TargetCount; ++I)
    Jobs.append({I + 1, 0, LoopbackAddress(I), ckIcmp, 0});
  for (auto _ : State) {
    std::unique_ptr<TProbeSource> Engine = StartEngine(Jobs, 1000, 1000);
    int64_t Results = 0;
    int64_t Failed = 0;
    const auto Run = [&](int Ms) {
      const auto End =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
      while (std::chrono::steady_clock::now() < End) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        for (const TProbeResult& R : Engine->TakeResults()) {
          ++Results;
          Failed += R.Ok ? 0 : 1;
        }
      }
    };
    Run(2000);
    Results = Failed = 0;
    const double Before = CpuSeconds();
    Run(Seconds * 1000);
    const double Cpu = CpuSeconds() - Before;
    Engine->Shutdown();
    State.counters["core_percent"] = Cpu * 100 / Seconds;
    State.counters["cpu_us_per_probe"] = Results ? Cpu * 1e6 / Results : -1;
    State.counters["probes"] = double(Results);
    State.counters["failed"] = double(Failed);
  }
}

}  // namespace

// The scrapes use two threads: their CPU time is the whole process's.
#define ZENTROVIA_SCRAPE_BENCHMARK(Name) \
  BENCHMARK(Name)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()
ZENTROVIA_SCRAPE_BENCHMARK(BM_Scrape2000Text);
ZENTROVIA_SCRAPE_BENCHMARK(BM_Scrape2000OpenMetrics);
ZENTROVIA_SCRAPE_BENCHMARK(BM_Scrape2000FullGzip);
ZENTROVIA_SCRAPE_BENCHMARK(BM_Scrape2000Protobuf);
ZENTROVIA_SCRAPE_BENCHMARK(BM_Scrape2000ProtobufGzip);
ZENTROVIA_SCRAPE_BENCHMARK(BM_Scrape50000CompactTextGzip);
ZENTROVIA_SCRAPE_BENCHMARK(BM_Scrape50000CompactProtobufGzip);
BENCHMARK(BM_StatusPage2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargetsJson2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargetsJsonWithTexts2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargetPage3600Samples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyBatch2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyBatch2000Followed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineAlone2000Icmp)->Iterations(1)->Unit(benchmark::kSecond);
