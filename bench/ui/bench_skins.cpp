// Cost of the skins: loading and recolouring the dark style happens
// synchronously at start and at every switch to a recoloured skin.
#include <QApplication>

#include <benchmark/benchmark.h>

#include "AppTheme.h"
#include "AppThemeStyle.h"

static void BM_LoadDarkStyleRecoloured(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(LoadDarkStyle(skDark));
}
BENCHMARK(BM_LoadDarkStyleRecoloured)->Unit(benchmark::kMillisecond);

// Load, recolour, write the images and hand palette and sheet to the
// application (no window open), through the skin object the window holds.
static void BM_ActivateSkinSwitch(benchmark::State& State) {
  TSkin Look;
  bool Orange = false;
  for (auto _ : State) {
    Look.Activate(Orange ? skDarkOrange : skDark);
    Orange = !Orange;
  }
  Look.Activate(skLight);
}
BENCHMARK(BM_ActivateSkinSwitch)->Unit(benchmark::kMillisecond);
