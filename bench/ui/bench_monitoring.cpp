// Cost of one update cycle with 2000 targets (the session takes a batch from
// its probe source and applies it, a window follows its signals), and of
// reading the outage log back at start for a normal and a 1 GB log.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <string>

#include <QComboBox>
#include <QCoreApplication>

#include "MinuteRing.h"
#include "OutageLog.h"
#include "TestWindow.h"

namespace {

// A memory figure of /proc/self/status ("VmRSS:", "VmHWM:") in MiB.
double StatusMiB(const std::string& Key) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind(Key, 0) == 0)
      return std::stod(Line.substr(Key.size())) / 1024;
  return 0;
}

// Peak resident memory of the process in MiB since the last ResetPeakRss.
double PeakRssMiB() { return StatusMiB("VmHWM:"); }
double CurrentRssMiB() { return StatusMiB("VmRSS:"); }

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A window on a session with 2000 targets in a run, fed by a probe source
// the benchmark fills.
struct TBenchRun {
  TSessionWindow W;

  explicit TBenchRun(const std::function<void(TMonSettings&)>& Change) {
    QStringList Addresses;
    for (int I = 0; I < 2000; ++I)
      Addresses.append(
          QStringLiteral("127.0.%1.%2").arg(I / 250).arg(I % 250 + 1));
    Session().AddTargets(Addresses, {}, ckIcmp, 0, QStringLiteral("Bench"));
    TMonSettings Settings = Session().Settings();
    Change(Settings);
    Session().SetSettings(Settings);
    Session().StartMonitoring();
  }

  TMonitorSession& Session() const { return W.Session(); }

  // One result per target at the clock's time, queued for the next cycle;
  // the clock then moves on a second.
  void QueueBatch(bool Ok) {
    QList<TProbeResult> Results;
    Results.reserve(Session().Targets().Count());
    const TDateTime Time = W.S.Clock.Now();
    for (const auto& T : Session().Targets().Items()) {
      TProbeResult R;
      R.Id = T->Id;
      R.Gen = T->Gen;
      R.Time = Time;
      R.Ok = Ok;
      R.RTT = Ok ? 0.3 + (T->Id % 7) : -1;
      R.IP = 0x7F000001;
      R.Outcome = Ok ? ocAnswered : ocTimedOut;
      R.Info = OutcomeText(R.Outcome);
      Results.append(R);
    }
    W.S.Queue(Results);
    W.S.Clock.AdvanceSeconds(1);
  }
};

// One cycle's batch of 2000 successful results: apply, buffer and append the
// raw data (one append per file), per cycle.
void BM_ApplyResults2000(benchmark::State& State) {
  const bool Raw = State.range(0) != 0;
  TBenchRun B([Raw](TMonSettings& S) { S.RawLog = Raw; });
  for (auto _ : State) {
    State.PauseTiming();
    B.QueueBatch(true);
    State.ResumeTiming();
    B.Session().Tick();
  }
  State.SetItemsProcessed(State.iterations() * 2000);
}
BENCHMARK(BM_ApplyResults2000)
    ->ArgName("raw")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The worst cycle: all 2000 go down at once (2000 events in one append,
// raw data on, one alert) and come back in the next one.
void BM_ApplyResults2000OutagesAndReturns(benchmark::State& State) {
  TBenchRun B([](TMonSettings& S) {
    S.RawLog = true;
    S.FailCount = 1;
    S.RecoverCount = 1;
  });
  bool Ok = false;
  for (auto _ : State) {
    State.PauseTiming();
    B.QueueBatch(Ok);
    Ok = !Ok;
    State.ResumeTiming();
    B.Session().Tick();
  }
}
BENCHMARK(BM_ApplyResults2000OutagesAndReturns)->Unit(benchmark::kMillisecond);

QByteArray LogLines(int Count, int First) {
  QByteArray Bytes;
  TMonEvent E;
  E.Kind = ekUp;
  E.Address = QStringLiteral("127.0.0.17:443");
  E.Details = QStringLiteral("Ausfall seit 17.12.2026 09:39:00");
  for (int I = 0; I < Count; ++I) {
    E.Time = 46000 + (First + I) / SecsPerDay;
    E.Target = QStringLiteral("Router Halle %1").arg((First + I) % 2000);
    E.Duration = (I % 600) / SecsPerDay;
    Bytes += EventToCsv(E).toUtf8() + "\r\n";
  }
  return Bytes;
}

void WriteLog(const QString& FileName, qint64 TargetBytes) {
  QDir().mkpath(QFileInfo(FileName).absolutePath());
  QFile F(FileName);
  F.open(QIODevice::WriteOnly | QIODevice::Truncate);
  F.write("\xEF\xBB\xBFZeit;Ziel;Adresse;Ereignis;Dauer;Dauer (s);Details\r\n");
  const QByteArray Chunk = LogLines(10000, 0);
  if (TargetBytes <= 0) {  // exactly 20 000 lines
    F.write(Chunk);
    F.write(LogLines(10000, 10000));
    return;
  }
  while (F.size() < TargetBytes) F.write(Chunk);
}

// The window's process with 2000 targets, every ring full (3600 checks)
// and 24 hours of minute aggregates, the chart showing one target's day:
// resident memory beside the goal of 130 MB (decimal megabytes).
void BM_Window2000FullRingAndDay(benchmark::State& State) {
  constexpr double GoalMB = 130;
  double RssMB = 0, PeakMB = 0;
  for (auto _ : State) {
    TBenchRun B([](TMonSettings&) {});
    for (int I = 0; I < TTarget::HistoryCapacity; ++I) {
      B.QueueBatch(I % 20 != 19);
      B.Session().Tick();
    }
    const uint64_t Minute =
        PackMinute({0, 60, 3, 18.2f, 19.5f, 20.1f, 24.9f, 31.0f, 2.7f});
    const int64_t Newest = MinuteOf(B.W.S.Clock.Now()) - 1;
    // What the history files would hand over at start, put in directly.
    for (const auto& T : B.Session().Targets().Items())
      for (int64_t M = Newest - TMinuteRing::DayMinutes + 1; M <= Newest; ++M)
        const_cast<TLinkQuality&>(T->Quality).RestoreMinute(M, Minute);
    SelectTarget(*B.W.Window, &B.Session().Targets().At(0));
    B.W.Window->findChild<QComboBox*>(QStringLiteral("cbRange"))
        ->setCurrentIndex(4);
    B.W.Window->show();
    QCoreApplication::processEvents();
    RssMB = CurrentRssMiB() * 1.048576;
    PeakMB = PeakRssMiB() * 1.048576;
  }
  State.counters["RSS_MB"] = RssMB;
  State.counters["peak_RSS_MB"] = PeakMB;
  State.counters["goal_MB"] = GoalMB;
  State.counters["ratio"] = RssMB / GoalMB;
}
BENCHMARK(BM_Window2000FullRingAndDay)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The session's start without an INI file: the settings' defaults, then the
// tail of the outage log.
void LoadBench(benchmark::State& State, qint64 FileBytes) {
  TTestSession S;
  TMonitorSession& Session = S.Open();
  WriteLog(Session.OutageLogPath(), FileBytes);
  const double FileMiB = QFileInfo(Session.OutageLogPath()).size() / 1048576.0;
  const double RssBefore = CurrentRssMiB();
  ResetPeakRss();
  for (auto _ : State) {
    Session.Load();
    benchmark::DoNotOptimize(Session.Events().size());
  }
  State.counters["file_MiB"] = FileMiB;
  State.counters["events"] = double(Session.Events().size());
  State.counters["peak_rss_MiB"] = PeakRssMiB();
  State.counters["peak_rss_growth_MiB"] = PeakRssMiB() - RssBefore;
  QFile::remove(Session.OutageLogPath());
}

void BM_LoadOutageLog20000Lines(benchmark::State& State) {
  LoadBench(State, 0);
}
BENCHMARK(BM_LoadOutageLog20000Lines)->Unit(benchmark::kMillisecond);

// Generated in the temporary folder and deleted afterwards.
void BM_LoadOutageLog1GB(benchmark::State& State) {
  LoadBench(State, qint64(1) << 30);
}
BENCHMARK(BM_LoadOutageLog1GB)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
