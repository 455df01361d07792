// Cost of the window's side of the exchange at the target limit: the
// statistics table of 2000 targets read as shown and exported, and the start
// of the demo's window.
#include <benchmark/benchmark.h>

#include "TestWindow.h"

namespace {

void BM_ExportStatistics2000(benchmark::State& State) {
  TSessionWindow Window;
  QStringList Addresses;
  for (int I = 0; I < 2000; ++I)
    Addresses.append(
        QStringLiteral("127.0.%1.%2").arg(I / 250).arg(I % 250 + 1));
  Window.Session().AddTargets(Addresses, {}, ckTcp, 443, {});
  const QString Target = Window.S.Folder() + QStringLiteral("/statistik.csv");
  for (auto _ : State) {
    Window.Prompts->FileAnswers = {Target};
    Trigger(*Window, "actExportStatistics");
  }
  if (!Window.Prompts->Messages.isEmpty())
    State.SkipWithError("the export was refused");
}
BENCHMARK(BM_ExportStatistics2000)->Unit(benchmark::kMillisecond);

void BM_DemoWindowStart(benchmark::State& State) {
  for (auto _ : State) {
    TTestWindow Window({QStringLiteral("-demo")});
    benchmark::DoNotOptimize(Window.Session().Events().size());
  }
}
BENCHMARK(BM_DemoWindowStart)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
