// Saving and loading the session's INI file with 2000 targets: every change
// of the target list saves, on the thread the session lives on.
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include "MonitorSession.h"

namespace {

// A session on a temporary folder that starts no run.
struct TStateSession {
  QTemporaryDir Dir;

  TMonitorSession::TSetup Setup() const {
    TMonitorSession::TSetup Setup;
    Setup.IniPath = Dir.filePath(QStringLiteral("Zentrovia.ini"));
    Setup.IniPathText = Setup.IniPath;
    Setup.DefaultLogDir = Dir.filePath(QStringLiteral("Protokoll"));
    return Setup;
  }

  std::unique_ptr<TMonitorSession> Open() const {
    auto Session = std::make_unique<TMonitorSession>(Setup());
    Session->Load();
    return Session;
  }

  explicit TStateSession(int Count) {
    const auto Session = Open();
    TMonSettings Settings = Session->Settings();
    Settings.AutoStart = false;
    Session->SetSettings(Settings);
    for (int I = 0; I < Count; ++I)
      Session->StartingTargets().Create(
          QStringLiteral("127.0.%1.%2").arg(I / 250).arg(I % 250 + 1),
          QStringLiteral("Prüfziel %1").arg(I), ckIcmp, 0, true, tsStopped, 0);
    Session->Save();
  }
};

// A save over an existing file of the same size, as after every change.
void BM_SaveState2000(benchmark::State& State) {
  const TStateSession S(2000);
  const auto Session = S.Open();
  for (auto _ : State) Session->Save();
}
BENCHMARK(BM_SaveState2000)->Unit(benchmark::kMillisecond);

// The start of a session: settings, targets and layout, and the (here
// missing) outage log.
void BM_LoadState2000(benchmark::State& State) {
  const TStateSession S(2000);
  for (auto _ : State) {
    const auto Session = S.Open();
    if (Session->Targets().Count() != 2000)
      State.SkipWithError("the load did not give 2000 targets");
    benchmark::DoNotOptimize(Session->Targets().Count());
  }
}
BENCHMARK(BM_LoadState2000)->Unit(benchmark::kMillisecond);

}  // namespace
