// Cost of the CSV exchange at the target limit (importing and exporting 2000
// targets) and of the demo: its start with two hours of history and a tick
// that catches up with an hour.
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "uMain.h"

namespace {

// A window of its own on a temporary configuration folder.
struct TCsvBenchWindow {
  QTemporaryDir Dir;
  // Initialised before the constructor body runs, so it holds the value from before the variable
  // is redirected.
  QByteArray OldConfig = qgetenv("XDG_CONFIG_HOME");
  // Not owned: the object belongs to the window, so this is valid only while W exists.
  TScriptedPrompts* Prompts = nullptr;
  std::unique_ptr<TfrmMain> W;

  explicit TCsvBenchWindow(const QStringList& Args = {}) {
    qputenv("XDG_CONFIG_HOME", Dir.path().toUtf8());
    auto P = std::make_unique<TScriptedPrompts>();
    Prompts = P.get();
    W = std::make_unique<TfrmMain>(Args, std::move(P));
  }
  ~TCsvBenchWindow() {
    // The window goes first, while the variable still names the temporary folder and that folder
    // still exists.
    W.reset();
    qputenv("XDG_CONFIG_HOME", OldConfig);
  }
};

QString WriteTargetList(const QString& FileName, int Count) {
  // Gives each row its own address with a last part from 1 to 250: row 1999 becomes 127.0.7.250.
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

void BM_ImportTargets2000(benchmark::State& State) {
  QTemporaryDir Files;
  const QString List =
      WriteTargetList(Files.filePath(QStringLiteral("ziele.csv")), 2000);
  for (auto _ : State) {
    State.PauseTiming();
    // A fresh window for each round, built and destroyed with the clock stopped, so every import
    // starts from the same state.
    auto Window = std::make_unique<TCsvBenchWindow>();
    Window->Prompts->FileAnswers = {List};
    State.ResumeTiming();
    Window->W->ImportTargets();
    State.PauseTiming();
    if (Window->W->FTargets.size() != 2000)
      State.SkipWithError("import did not create 2000 targets");
    Window.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_ImportTargets2000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportStatistics2000(benchmark::State& State) {
  QTemporaryDir Files;
  TCsvBenchWindow Window;
  Window.Prompts->FileAnswers = {
      WriteTargetList(Files.filePath(QStringLiteral("ziele.csv")), 2000)};
  Window.W->ImportTargets();
  Window.W->RedrawTargets();
  const QString Target = Files.filePath(QStringLiteral("statistik.csv"));
  for (auto _ : State) {
    Window.Prompts->FileAnswers = {Target};
    Window.W->btnExportTargetsClick();
  }
}
BENCHMARK(BM_ExportStatistics2000)->Unit(benchmark::kMillisecond);

void BM_DemoStart(benchmark::State& State) {
  for (auto _ : State) {
    // Both construction and destruction of the window fall into the measured time.
    TCsvBenchWindow Window({QStringLiteral("-demo")});
    benchmark::DoNotOptimize(Window.W->FEvents.size());
  }
}
BENCHMARK(BM_DemoStart)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DemoTickCatchUpOneHour(benchmark::State& State) {
  TCsvBenchWindow Window({QStringLiteral("-demo")});
  for (auto _ : State) {
    // TDateTime counts in days, so 1 / 24 is one hour. Set back in every round, as otherwise only
    // the first tick would have an hour to catch up with.
    Window.W->FDemoNext = Now() - 1.0 / 24.0;
    Window.W->DemoTick();
  }
}
BENCHMARK(BM_DemoTickCatchUpOneHour)->Unit(benchmark::kMillisecond);

}  // namespace
