// Saving and loading the whole state with 2000 targets: every change of the
// target list saves, on the user-interface thread.

#include <benchmark/benchmark.h>

#include "TempConfig.h"
#include "uMain.h"

namespace {

struct TStateWindow {
  TTempConfig Config;  // first: outlives the window
  std::unique_ptr<TfrmMain> W;

  explicit TStateWindow(int Count) {
    W = std::make_unique<TfrmMain>(QStringList{},
                                   std::make_unique<TScriptedPrompts>());
    W->FSettings.AutoStart = false;
    for (int I = 0; I < Count; ++I) {
      auto T = std::make_unique<TTarget>();
      T->Id = ++W->FNextId;
      T->Address = QStringLiteral("127.0.%1.%2").arg(I / 250).arg(I % 250 + 1);
      T->Name = QStringLiteral("Prüfziel %1").arg(I);
      W->FById.insert(T->Id, T.get());
      W->FTargets.push_back(std::move(T));
    }
  }
};

// A save over an existing file of the same size, as after every change.
void BM_SaveState2000(benchmark::State& State) {
  TStateWindow S(2000);
  S.W->SaveState();
  for (auto _ : State) S.W->SaveState();
}
BENCHMARK(BM_SaveState2000)->Unit(benchmark::kMillisecond);

void BM_LoadState2000(benchmark::State& State) {
  TStateWindow S(2000);
  S.W->SaveState();
  for (auto _ : State) {
    S.W->FById.clear();
    S.W->FTargets.clear();
    S.W->LoadState();
    benchmark::DoNotOptimize(S.W->FTargets.size());
  }
}
BENCHMARK(BM_LoadState2000)->Unit(benchmark::kMillisecond);

}  // namespace
