// Cost of the target commands at the limits: parsing a range of 1024
// addresses, adding it to a list of 976 targets with the duplicate check
// (the whole command as the button runs it: the session's event and save,
// the window's table refill), and one status-line refresh over 2000 targets.
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include "TestWindow.h"
#include "uPingTools.h"

namespace {

// Count targets from 127.1.0.0 upward, one address after the other.
void Fill(TSessionWindow& W, int Count) {
  QStringList Addresses;
  for (int I = 0; I < Count; ++I)
    Addresses.append(IpToStr(0x7F010000u + static_cast<uint32_t>(I)));
  W.Session().AddTargets(Addresses, {}, ckIcmp, 0, QStringLiteral("Bench"));
}

void BM_ParseRange1024(benchmark::State& State) {
  const QString Input = QStringLiteral("127.2.0.0-127.2.3.255");
  for (auto _ : State) benchmark::DoNotOptimize(ParseAddressInput(Input));
}
BENCHMARK(BM_ParseRange1024)->Unit(benchmark::kMicrosecond);

// The whole "Hinzufügen" for a 1024-address range up to the 2000 limit.
void BM_AddRangeUpToLimit(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto W = std::make_unique<TSessionWindow>();
    Fill(*W, 976);
    W->Ui().edAddress->setText(QStringLiteral("127.2.0.0-127.2.3.255"));
    State.ResumeTiming();
    W->Ui().btnAdd->click();
    State.PauseTiming();
    if (W->Session().Targets().Count() != 2000)
      State.SkipWithError("not at the limit");
    W.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_AddRangeUpToLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every address of the range is already there, one below the limit: each
// of the 1024 is compared with up to 1999 targets.
void BM_AddRangeAllDuplicates(benchmark::State& State) {
  TSessionWindow W;
  Fill(W, 1999);
  const QString Range = QStringLiteral("127.1.3.0-127.1.6.255");
  for (auto _ : State) {
    W.Ui().edAddress->setText(Range);
    W.Ui().btnAdd->click();
  }
  if (W.Session().Targets().Count() != 1999)
    State.SkipWithError("something was added");
}
BENCHMARK(BM_AddRangeAllDuplicates)->Unit(benchmark::kMillisecond);

// A run of 2.4 hours, no command message waiting.
void BM_StatusLine2000(benchmark::State& State) {
  TSessionWindow W;
  Fill(W, 2000);
  W.Session().StartMonitoring();
  W.S.Clock.AdvanceSeconds(0.1 * SecsPerDay);
  QLabel Label;
  QWidget Window;
  TStatusLine Line(Label, Window, W.Session());
  for (auto _ : State) Line.Refresh();
}
BENCHMARK(BM_StatusLine2000)->Unit(benchmark::kMicrosecond);

}  // namespace
