// Cost of the target commands at the limits: parsing a range of 1024
// addresses, adding it to a list of 976 targets with the duplicate check
// (the whole command as the button runs it: event, save, table refill), and
// one status-line refresh over 2000 targets.
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "uMain.h"
#include "uPingTools.h"
#include "ui_uMain.h"

namespace {

struct TBenchWindow {
  QTemporaryDir Dir;
  QByteArray OldConfig = qgetenv("XDG_CONFIG_HOME");
  std::unique_ptr<TfrmMain> W;

  TBenchWindow() {
    qputenv("XDG_CONFIG_HOME", Dir.path().toUtf8());
    W = std::make_unique<TfrmMain>(QStringList{},
                                   std::make_unique<TScriptedPrompts>());
  }
  ~TBenchWindow() {
    W.reset();
    qputenv("XDG_CONFIG_HOME", OldConfig);
  }

  // Count targets from 127.1.0.0 upward, one address after the other.
  void Fill(int Count) {
    QStringList Addresses;
    for (int I = 0; I < Count; ++I)
      Addresses.append(IpToStr(0x7F010000u + static_cast<uint32_t>(I)));
    int Skipped = 0;
    TTarget* Last = nullptr;
    W->AddTarget(Addresses, {}, ckIcmp, 0, Skipped, Last);
  }
};

void BM_ParseRange1024(benchmark::State& State) {
  const QString Input = QStringLiteral("127.2.0.0-127.2.3.255");
  for (auto _ : State) benchmark::DoNotOptimize(ParseAddressInput(Input));
}
BENCHMARK(BM_ParseRange1024)->Unit(benchmark::kMicrosecond);

// The whole "Hinzufügen" for a 1024-address range up to the 2000 limit.
void BM_AddRangeUpToLimit(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    TBenchWindow B;
    B.Fill(976);
    B.W->ui->edAddress->setText(QStringLiteral("127.2.0.0-127.2.3.255"));
    State.ResumeTiming();
    B.W->btnAddClick();
    State.PauseTiming();
    if (B.W->FTargets.size() != 2000) State.SkipWithError("not at the limit");
    B.W.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_AddRangeUpToLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every address of the range is already there, one below the limit: each
// of the 1024 is compared with up to 1999 targets.
void BM_AddRangeAllDuplicates(benchmark::State& State) {
  TBenchWindow B;
  B.Fill(1999);
  const QString Range = QStringLiteral("127.1.3.0-127.1.6.255");
  for (auto _ : State) {
    B.W->ui->edAddress->setText(Range);
    B.W->btnAddClick();
  }
  if (B.W->FTargets.size() != 1999) State.SkipWithError("something was added");
}
BENCHMARK(BM_AddRangeAllDuplicates)->Unit(benchmark::kMillisecond);

void BM_StatusLine2000(benchmark::State& State) {
  TBenchWindow B;
  B.Fill(2000);
  B.W->FRunning = true;
  B.W->FStartTime = Now() - 0.1;
  B.W->FStatusUntil = 0;
  for (auto _ : State) B.W->UpdateStatusLine();
  B.W->FRunning = false;
}
BENCHMARK(BM_StatusLine2000)->Unit(benchmark::kMicrosecond);

}  // namespace
