// Demo mode: the simulation models, the invented history right after start,
// its repeatability, the catch-up of late ticks, and that the demo leaves no
// file behind.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "QtPrinters.h"
#include "TempConfig.h"
#include "uMain.h"
#include "uPingTools.h"

namespace {

// Puts a demo-mode main window behind each test and checks the random generator and the per-target
// models that feed on it. The tests set FDemoSeed or FDemoT0 directly on the window, then ask
// DemoResult for one model index, target and time, so no test has to wait for the clock. Times
// count in days, which is why minutes and seconds appear as fractions of 1.0.
constexpr double Minute = 1.0 / 1440.0;
constexpr double Step = 2.0 / 86400.0;

// A window of its own, with its own configuration folder and scripted
// prompts, started with the given switches.
struct TWindow {
  // Declared before W, so it is built earlier and destroyed later: the folder outlasts the window
  // that uses it.
  TTempConfig Config;
  // Not owned. The window receives the object, so this pointer must not be used once W is gone.
  TScriptedPrompts* Prompts = nullptr;
  std::unique_ptr<TfrmMain> W;

  explicit TWindow(const QStringList& Args = {QStringLiteral("-demo")}) {
    auto P = std::make_unique<TScriptedPrompts>();
    // The address has to be taken before the move below, which leaves P null.
    Prompts = P.get();
    W = std::make_unique<TfrmMain>(Args, std::move(P));
  }

  // Gives the first target of that name, still owned by the window, or nullptr when none matches.
  TTarget* Find(const char* Name) const {
    for (const auto& T : W->FTargets)
      if (T->Name == QString::fromUtf8(Name)) return T.get();
    return nullptr;
  }

  QList<TMonEvent> EventsOf(const char* Target) const {
    QList<TMonEvent> Result;
    for (const TMonEvent& E : W->FEvents)
      if (E.Target == QString::fromUtf8(Target)) Result.append(E);
    return Result;
  }
};

}  // namespace

// --- The generator and the models
// ---------------------------------------------

TEST(DemoRandom, LinearCongruentialGeneratorFrom4711) {
  // 4711 * 134775813 + 1 is 634928855044; its remainder modulo 2^32 is 3568662532.
  EXPECT_EQ(DemoNextSeed(4711), 3568662532u);
  EXPECT_EQ(DemoNextSeed(3568662532u), 2576181269u);
  // With the largest seed the product overflows; unsigned arithmetic wraps, and the generator
  // relies on that.
  EXPECT_EQ(DemoNextSeed(0xFFFFFFFFu), 0xFFFFFFFFu * 134775813u + 1u);

  TWindow Demo;
  Demo.W->FDemoSeed = 4711;
  // The seed is advanced first and the new seed divided by 2^32, so results lie from 0 up to but
  // not including 1; this one is about 0.831.
  EXPECT_DOUBLE_EQ(Demo.W->DemoRandom(), 3568662532.0 / 4294967296.0);
  EXPECT_DOUBLE_EQ(Demo.W->DemoRandom(), 2576181269.0 / 4294967296.0);
}

TEST(DemoResult, EveryModelAtItsTimes) {
  struct Case {
    int Index;
    double M;  // minutes relative to the moment of loading
    bool Ok;
    double Lo, Hi;
    const char* Info;
  };
  // Most rows sit in pairs around a model's switching time: index 1 still fails at -34.6 minutes
  // and answers at -34.5.
  const Case Cases[] = {
      {0, -100, true, 0.3, 1.1, ""},
      {1, -38, false, 0, 0, "Zeitüberschreitung"},
      {1, -34.6, false, 0, 0, "Zeitüberschreitung"},
      {1, -34.5, true, 9, 35, ""},
      {2, -1, true, 0.3, 0.9, ""},
      {3, -71, false, 0, 0, "Port 5001 geschlossen"},
      {3, -68.6, true, 0.6, 1.6, ""},
      {5, -12.5, true, 2, 4.5, ""},
      {5, -12.4, false, 0, 0, "Zeitüberschreitung"},
      {5, 30, false, 0, 0, "Zeitüberschreitung"},
      {6, 0, true, 0.8, 1.7, ""},
      {7, -56, true, 3, 14, ""},
      {7, -55, true, 130, 240, ""},
      {7, -47, true, 3, 14, ""},
      {7, -6.3, true, 3, 14, ""},
      {7, -6.2, true, 130, 240, ""},
      {8, -5, true, 18, 27, ""},
      {9, -96, false, 0, 0, "Zeitüberschreitung"},
      {9, -93.2, true, 14, 19, ""},
      {10, -50, true, 1, 2, ""},
      {11, 3, true, 1, 2, ""},
  };
  TWindow Demo;
  TfrmMain& W = *Demo.W;
  W.FDemoT0 = 46000.5;
  TTarget T;
  T.Id = 7;
  T.Gen = 3;
  T.Address = QStringLiteral("192.168.10.71");
  for (const Case& C : Cases) {
    const TDateTime Time = W.FDemoT0 + C.M * Minute;
    const TProbeResult R = W.DemoResult(C.Index, T, Time);
    SCOPED_TRACE(testing::Message() << "index " << C.Index << " at " << C.M);
    EXPECT_EQ(R.Ok, C.Ok);
    EXPECT_EQ(R.Info, QString::fromUtf8(C.Info));
    EXPECT_EQ(R.Id, 7);
    EXPECT_EQ(R.Gen, 3);
    EXPECT_EQ(R.Time, Time);
    if (C.Ok) {
      EXPECT_GE(R.RTT, C.Lo);
      EXPECT_LT(R.RTT, C.Hi);
    } else {
      // A failed probe carries -1, which no real response time can be.
      EXPECT_EQ(R.RTT, -1);
    }
    EXPECT_EQ(IpToStr(R.IP), "192.168.10.71");
  }
}

TEST(DemoResult, RandomNumbersAreDrawnOnlyWhereTheModelSaysSo) {
  TWindow Demo;
  TfrmMain& W = *Demo.W;
  W.FDemoT0 = 46000.5;
  TTarget T;
  T.Address = QStringLiteral("1.1.1.1");
  struct Case {
    int Index;
    double M;
    int Draws;
  };
  const Case Cases[] = {
      {0, -1, 1},   // response time
      {1, -1, 2},   // spike decision, response time
      {1, -36, 0},  // inside the failure window
      {4, -1, -1},  // failure decision, and a response time when it answers
      {5, -1, 0},   // in outage
  };
  for (const Case& C : Cases) {
    W.FDemoSeed = 4711;
    // For M = -36 the probe lies 36 / 1440 = 0.025 days before FDemoT0, at 46000.475.
    const TProbeResult R = W.DemoResult(C.Index, T, W.FDemoT0 + C.M * Minute);
    // Draws of -1 means the count follows from the outcome: two draws with an answer, one without.
    const int Expected = C.Draws >= 0 ? C.Draws : (R.Ok ? 2 : 1);
    uint32_t Seed = 4711;
    // Replays the generator as often as expected; one draw too many or too few leaves a different
    // seed.
    for (int I = 0; I < Expected; ++I) Seed = DemoNextSeed(Seed);
    EXPECT_EQ(W.FDemoSeed, Seed) << "index " << C.Index << " at " << C.M;
  }
}

TEST(DemoResult, HostNamesAnswerFromTheDocumentationAddress) {
  TWindow Demo;
  TTarget T;
  T.Address = QStringLiteral("shop.example");
  const TProbeResult R = Demo.W->DemoResult(11, T, Demo.W->FDemoT0);
  EXPECT_EQ(IpToStr(R.IP), "203.0.113.10");
}
