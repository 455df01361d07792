// Views under load: one update tick with 2000 targets (apply a batch of
// results, refill the sorted table, repaint its visible rows) and one paint
// of the response-time chart with a full history.
#include <QImage>
#include <QPainter>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "TempConfig.h"
#include "UserPrompts.h"
#include "uMain.h"

namespace {

// A pseudo-random response time between 1 and 30 ms, the same every run.
float JitterRtt(uint32_t& Seed) {
  Seed = Seed * 1664525u + 1013904223u;
  return 1.0f + float(Seed >> 8) / float(1u << 24) * 29.0f;
}

class TTickWindow {
 public:
  explicit TTickWindow(int Count) {
    W = std::make_unique<TfrmMain>(QStringList{},
                                   std::make_unique<TScriptedPrompts>());
    Grid = W->findChild<QTableView*>(QStringLiteral("sgTargets"));
    W->FSettings.Beep = false;
    for (int I = 0; I < Count; ++I) {
      auto T = std::make_unique<TTarget>();
      T->Id = ++W->FNextId;
      T->Address = QStringLiteral("127.0.%1.%2").arg(I / 250).arg(I % 250 + 1);
      T->Name = QStringLiteral("Ziel %1").arg(I);
      T->State = tsUnknown;
      W->FById.insert(T->Id, T.get());
      W->FTargets.push_back(std::move(T));
    }
    W->FSortCol = 5;  // by response time: the order changes every tick
    W->resize(1180, 760);
    W->show();
  }

  void Tick() {
    QList<TProbeResult> Results;
    Results.reserve(qsizetype(W->FTargets.size()));
    const TDateTime Time = Now();
    for (const auto& T : W->FTargets) {
      TProbeResult R;
      R.Id = T->Id;
      R.Gen = T->Gen;
      R.Time = Time;
      R.Ok = true;
      R.RTT = JitterRtt(FSeed);
      R.IP = 0x7F000001;
      Results.append(R);
    }
    W->ApplyResults(Results);
    W->RedrawTargets();
    // Renders the visible rows the way a paint event does (an offscreen
    // window that never ran the event loop ignores repaint()).
    benchmark::DoNotOptimize(Grid->viewport()->grab());
  }

 private:
  TTempConfig FConfig;  // first: outlives the window
  uint32_t FSeed = 1;

 public:
  std::unique_ptr<TfrmMain> W;
  QTableView* Grid = nullptr;
};

void BM_UpdateTick2000Targets(benchmark::State& State) {
  TTickWindow Window(2000);
  for (int I = 0; I < 3; ++I) Window.Tick();  // past the first state changes
  for (auto _ : State) Window.Tick();
}
BENCHMARK(BM_UpdateTick2000Targets)->Unit(benchmark::kMillisecond);

// 3600 samples: the whole history, spread over the chosen range, with an
// occasional check without answer.
TChartInput FullHistoryChart(int RangeIndex, int IntervalSec) {
  TChartInput In;
  In.Width = 1000;
  In.Height = 210;
  In.HasTarget = true;
  In.NowTime = 46000.5;
  In.RangeIndex = RangeIndex;
  In.IntervalSec = IntervalSec;
  In.WarnMs = 25;
  uint32_t Seed = 7;
  for (int I = 0; I < TTarget::HistoryCapacity; ++I) {
    const double Time = In.NowTime - (TTarget::HistoryCapacity - I) *
                                         double(IntervalSec) / SecsPerDay;
    In.Samples.append({Time, I % 97 == 0 ? -1.0f : JitterRtt(Seed)});
  }
  return In;
}

void PaintChartLoop(benchmark::State& State, const TChartInput& In) {
  QImage Image(In.Width, In.Height, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    QPainter Canvas(&Image);
    PaintResponseChart(Canvas, In);
  }
}

void BM_ChartPaint24Hours(benchmark::State& State) {
  PaintChartLoop(State, FullHistoryChart(4, 24));
}
BENCHMARK(BM_ChartPaint24Hours)->Unit(benchmark::kMillisecond);

// The densest picture: one hour of 1-second checks, about four points per
// pixel column.
void BM_ChartPaintOneHourDense(benchmark::State& State) {
  PaintChartLoop(State, FullHistoryChart(2, 1));
}
BENCHMARK(BM_ChartPaintOneHourDense)->Unit(benchmark::kMillisecond);

}  // namespace
