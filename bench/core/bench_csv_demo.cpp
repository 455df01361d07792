// Cost of the CSV exchange at the target limit (importing 2000 targets and
// exporting the list) and of the demo: its start with two hours of history
// and an update cycle that catches up with an hour.
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include "AppPaths.h"
#include "Clock.h"
#include "CsvExchange.h"
#include "DemoSource.h"
#include "MonitorSession.h"

namespace {

// A session on a temporary folder that starts no run.
TMonitorSession::TSetup FolderSetup(const QTemporaryDir& Dir) {
  TMonitorSession::TSetup Setup;
  Setup.IniPath = Dir.filePath(QStringLiteral("Zentrovia.ini"));
  Setup.IniPathText = Setup.IniPath;
  Setup.DefaultLogDir = Dir.filePath(QStringLiteral("Protokoll"));
  return Setup;
}

QString WriteTargetList(const QString& FileName, int Count) {
  QStringList Lines{QString::fromUtf8(TargetListHeader)};
  for (int I = 0; I < Count; ++I)
    Lines.append(QStringLiteral("\"127.0.%1.%2\";\"Ziel %3\";TCP 443")
                     .arg(I / 250)
                     .arg(I % 250 + 1)
                     .arg(I));
  QFile File(FileName);
  if (File.open(QIODevice::WriteOnly)) File.write(CsvFileBytes(Lines));
  return FileName;
}

// Into an empty session: reading, parsing, 2000 duplicate checks, one save
// and one event.
void BM_ImportTargets2000(benchmark::State& State) {
  QTemporaryDir Files;
  const QString List =
      WriteTargetList(Files.filePath(QStringLiteral("ziele.csv")), 2000);
  for (auto _ : State) {
    State.PauseTiming();
    auto Dir = std::make_unique<QTemporaryDir>();
    auto Session = std::make_unique<TMonitorSession>(FolderSetup(*Dir));
    State.ResumeTiming();
    const auto Outcome = Session->ImportTargets(List);
    State.PauseTiming();
    if (Outcome.Added != 2000)
      State.SkipWithError("the import did not create 2000 targets");
    Session.reset();
    Dir.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_ImportTargets2000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportTargetList2000(benchmark::State& State) {
  QTemporaryDir Dir;
  TMonitorSession Session(FolderSetup(Dir));
  Session.ImportTargets(
      WriteTargetList(Dir.filePath(QStringLiteral("ziele.csv")), 2000));
  const QString Target = Dir.filePath(QStringLiteral("export.csv"));
  for (auto _ : State) Session.ExportTargetList(Target);
}
BENCHMARK(BM_ExportTargetList2000)->Unit(benchmark::kMillisecond);

void BM_DemoStart(benchmark::State& State) {
  for (auto _ : State) {
    TMonitorSession Session(DemoSessionSetup());
    StartDemo(Session);
    benchmark::DoNotOptimize(Session.Events().size());
  }
}
BENCHMARK(BM_DemoStart)->Unit(benchmark::kMillisecond)->Iterations(5);

// A clock that the benchmark moves on by an hour before every cycle.
class THourlyClock final : public TClock {
 public:
  TDateTime Now() const override { return FNow; }
  int64_t MonotonicNs() const override { return FMonotonicNs; }
  void AdvanceHour() {
    FNow += 1.0 / 24.0;
    FMonotonicNs += 3600'000'000'000;
  }

 private:
  TDateTime FNow = SystemClock().Now();
  int64_t FMonotonicNs = SystemClock().MonotonicNs();
};

void BM_DemoTickCatchUpOneHour(benchmark::State& State) {
  THourlyClock Clock;
  TMonitorSession::TSetup Setup = DemoSessionSetup();
  Setup.Clock = &Clock;
  TMonitorSession Session(Setup);
  StartDemo(Session);
  for (auto _ : State) {
    Clock.AdvanceHour();
    Session.Tick();
  }
}
BENCHMARK(BM_DemoTickCatchUpOneHour)->Unit(benchmark::kMillisecond);

}  // namespace
