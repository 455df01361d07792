// Views under load: one update tick of the window with 2000 targets (the
// session takes and applies a batch of results, the sorted table is
// refreshed and its visible rows repainted) and one paint of the
// response-time chart with a full history.
#include <QImage>
#include <QPainter>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ResponseChart.h"
#include "TargetsModel.h"
#include "TestWindow.h"

namespace {

// A pseudo-random response time between 1 and 30 ms, the same every run.
float JitterRtt(uint32_t& Seed) {
  Seed = Seed * 1664525u + 1013904223u;
  return 1.0f + float(Seed >> 8) / float(1u << 24) * 29.0f;
}

// A window on a session whose clock and probe source the benchmark drives.
class TTickWindow {
 public:
  explicit TTickWindow(int Count) {
    TMonitorSession& S = W.Session();
    TMonSettings Settings = S.Settings();
    Settings.Beep = false;
    S.ApplySettings(Settings);
    QStringList Addresses;
    for (int I = 0; I < Count; ++I)
      Addresses.append(
          QStringLiteral("127.0.%1.%2").arg(I / 250).arg(I % 250 + 1));
    S.AddTargets(Addresses, {}, ckIcmp, 0, {});
    for (int I = 0; I < Count; ++I)
      S.StartingTargets().At(I).Name = QStringLiteral("Ziel %1").arg(I);
    S.StartMonitoring();
    ClickHeader(*W, tcRtt);  // by response time: the order changes
    W->resize(1180, 760);
    W->show();
    Grid = W.Ui().sgTargets;
  }

  void Tick() {
    W.S.Clock.AdvanceSeconds(1);
    const TDateTime Time = W.S.Clock.Now();
    for (const auto& T : W.Session().Targets().Items()) {
      TProbeResult R;
      R.Id = T->Id;
      R.Gen = T->Gen;
      R.Time = Time;
      R.Ok = true;
      R.RTT = JitterRtt(FSeed);
      R.IP = 0x7F000001;
      W.S.Sources.Queue.append(R);
    }
    W.Session().Tick();  // the cycle; the window follows its signals
    // Renders the visible rows the way a paint event does (an offscreen
    // window that never ran the event loop ignores repaint()).
    benchmark::DoNotOptimize(Grid->viewport()->grab());
  }

 private:
  uint32_t FSeed = 1;

 public:
  TSessionWindow W;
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

// The same picture with its columns worked out before, as the widget hands
// them to every paint; and the columns alone, what a check costs once.
void BM_ChartPaintOneHourDenseColumnsGiven(benchmark::State& State) {
  TChartInput In = FullHistoryChart(2, 1);
  In.Spread =
      ChartSpreadOf(In.RangeIndex, In.Width, In.NowTime, In.Samples, {});
  PaintChartLoop(State, In);
}
BENCHMARK(BM_ChartPaintOneHourDenseColumnsGiven)->Unit(benchmark::kMillisecond);

void BM_ChartColumnsOneHourDense(benchmark::State& State) {
  const TChartInput In = FullHistoryChart(2, 1);
  for (auto _ : State)
    benchmark::DoNotOptimize(
        ChartSpreadOf(In.RangeIndex, In.Width, In.NowTime, In.Samples, {})
            .Items.size());
}
BENCHMARK(BM_ChartColumnsOneHourDense)->Unit(benchmark::kMicrosecond);

}  // namespace
