// The window's work per update cycle with 2000 targets of which 10 change
// (sorted by response time, so that the order changes): the session applies
// the ten results, the models and views follow; once without painting and
// once with the visible rows painted; flat and grouped (20 groups of 100).
// bench/ui-cycle-bench.sh prints the figures beside the earlier ones.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include "TargetsModel.h"
#include "TestWindow.h"

namespace {

class TCycleWindow {
 public:
  TCycleWindow(bool Sorted, bool Grouped) {
    TMonitorSession& S = W.Session();
    TMonSettings Settings = S.Settings();
    Settings.Beep = false;
    S.ApplySettings(Settings);
    QStringList Addresses;
    for (int I = 0; I < 2000; ++I)
      Addresses.append(
          QStringLiteral("127.0.%1.%2").arg(I / 250).arg(I % 250 + 1));
    S.AddTargets(Addresses, {}, ckIcmp, 0, {});
    if (Grouped) GroupByHundreds();
    S.StartMonitoring();
    if (Sorted) ClickHeader(*W, tcRtt);
    W->resize(1180, 760);
    W->show();
    Grid = W.Ui().sgTargets;
    for (int I = 0; I < 2000; ++I) Queue(I);  // every target answered once
    W.Session().Tick();
  }

  void GroupByHundreds() {
    for (int G = 0; G < 20; ++G) {
      QList<int32_t> Ids;
      for (int I = G * 100; I < (G + 1) * 100; ++I)
        Ids.append(W.Session().Targets().At(I).Id);
      W.Session().SetGroup(Ids, QStringLiteral("Standort %1").arg(G + 1));
    }
    for (QAction* A : W->menuBar()->findChildren<QAction*>())
      if (A->text() == QStringLiteral("Nach &Gruppen")) A->trigger();
  }

  // The next ten targets answer with a new response time.
  void Cycle() {
    W.S.Clock.AdvanceSeconds(0.25);
    for (int I = 0; I < 10; ++I) Queue(FNext++ % 2000);
    W.Session().Tick();
  }

  TSessionWindow W;
  QTableView* Grid = nullptr;

 private:
  void Queue(int Index) {
    const TTarget& T = W.Session().Targets().At(Index);
    FSeed = FSeed * 1664525u + 1013904223u;
    TProbeResult R;
    R.Id = T.Id;
    R.Gen = T.Gen;
    R.Time = W.S.Clock.Now();
    R.Ok = true;
    R.RTT = 1.0 + double(FSeed >> 8) / double(1u << 24) * 29.0;
    R.IP = 0x7F000001;
    W.S.Sources.Queue.append(R);
  }
  uint32_t FSeed = 1;
  int FNext = 0;
};

void BM_Cycle2000Targets10Changing(benchmark::State& State) {
  TCycleWindow Window(State.range(0) != 0, State.range(2) != 0);
  const int Paint = int(State.range(1));
  QCoreApplication::processEvents();
  for (auto _ : State) {
    Window.Cycle();
    // 1: every visible row drawn; 2: what the event loop paints (the
    // regions the views marked).
    if (Paint == 1) benchmark::DoNotOptimize(Window.Grid->viewport()->grab());
    if (Paint == 2) QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_Cycle2000Targets10Changing)
    ->ArgNames({"sorted", "paint", "grouped"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 2, 0})
    ->Args({1, 2, 0})
    ->Args({1, 0, 1})
    ->Args({1, 2, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
