// Cost of one update-cycle batch with 2000 targets, and of reading the
// outage log back at start for a normal and a 1 GB log.
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "TempConfig.h"
#include "uMain.h"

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

struct TBenchWindow {
  TTempConfig Config;  // first: outlives the window
  std::unique_ptr<TfrmMain> W;

  TBenchWindow() {
    W = std::make_unique<TfrmMain>(QStringList{},
                                   std::make_unique<TScriptedPrompts>());
    W->FSettings.LogDir = Config.Path() + "/logs";
    W->FEvents.clear();
  }

  void AddTargets(int Count) {
    for (int I = 0; I < Count; ++I) {
      auto T = std::make_unique<TTarget>();
      T->Id = ++W->FNextId;
      T->Address = QStringLiteral("127.0.%1.%2").arg(I / 250).arg(I % 250 + 1);
      T->Name = QStringLiteral("Ziel %1").arg(I);
      T->State = tsUp;
      W->FById.insert(T->Id, T.get());
      W->FView.append(T.get());
      W->FTargets.push_back(std::move(T));
    }
  }
};

QList<TProbeResult> Batch(const TfrmMain& W, TDateTime Time, bool Ok) {
  QList<TProbeResult> Results;
  Results.reserve(qsizetype(W.FTargets.size()));
  for (const auto& T : W.FTargets) {
    TProbeResult R;
    R.Id = T->Id;
    R.Gen = T->Gen;
    R.Time = Time;
    R.Ok = Ok;
    R.RTT = Ok ? 0.3 + (T->Id % 7) : -1;
    R.IP = 0x7F000001;
    if (!Ok) R.Info = QStringLiteral("Zeitüberschreitung");
    Results.append(R);
  }
  return Results;
}

// One tick's batch of 2000 successful results: apply, buffer and append the
// raw data (one append per file), per tick.
void BM_ApplyResults2000(benchmark::State& State) {
  TBenchWindow B;
  B.AddTargets(2000);
  B.W->FSettings.RawLog = State.range(0) != 0;
  TDateTime Time = Now();
  for (auto _ : State) {
    State.PauseTiming();
    const QList<TProbeResult> Results = Batch(*B.W, Time, true);
    Time += 1 / SecsPerDay;
    State.ResumeTiming();
    B.W->ApplyResults(Results);
  }
  State.SetItemsProcessed(State.iterations() * 2000);
}
BENCHMARK(BM_ApplyResults2000)
    ->ArgName("raw")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The worst tick: all 2000 go down at once (2000 events in one append,
// raw data on) and come back in the next one.
void BM_ApplyResults2000OutagesAndReturns(benchmark::State& State) {
  TBenchWindow B;
  B.AddTargets(2000);
  B.W->FSettings.RawLog = true;
  B.W->FSettings.FailCount = 1;
  B.W->FSettings.RecoverCount = 1;
  TDateTime Time = Now();
  bool Ok = false;
  for (auto _ : State) {
    State.PauseTiming();
    const QList<TProbeResult> Results = Batch(*B.W, Time, Ok);
    Time += 1 / SecsPerDay;
    Ok = !Ok;
    State.ResumeTiming();
    B.W->ApplyResults(Results);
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

void LoadBench(benchmark::State& State, qint64 FileBytes) {
  TBenchWindow B;
  WriteLog(B.W->OutageLogPath(), FileBytes);
  const double FileMiB = QFileInfo(B.W->OutageLogPath()).size() / 1048576.0;
  const double RssBefore = CurrentRssMiB();
  ResetPeakRss();
  for (auto _ : State) {
    B.W->LoadOutageLog();
    benchmark::DoNotOptimize(B.W->FEvents.size());
  }
  State.counters["file_MiB"] = FileMiB;
  State.counters["events"] = double(B.W->FEvents.size());
  State.counters["peak_rss_MiB"] = PeakRssMiB();
  State.counters["peak_rss_growth_MiB"] = PeakRssMiB() - RssBefore;
  QFile::remove(B.W->OutageLogPath());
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
