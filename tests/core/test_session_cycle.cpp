// The session keeps its own time: with a period in its set-up its cycle
// runs on its own timer, and the results of its probe source reach the
// targets without any call from a front end; every cycle says which
// targets changed and whether a state did.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TestSession.h"

namespace {

// Runs the event loop until Done or TimeoutMs have passed.
template <typename TDone>
bool RunEventsUntil(TDone Done, int TimeoutMs) {
  QElapsedTimer Waited;
  Waited.start();
  while (!Done() && Waited.elapsed() < TimeoutMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return Done();
}

void StartTwo(TTestSession& S) {
  S->AddTargets({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}, {},
                ckIcmp, 0, {});
  S->StartMonitoring();
}

}  // namespace

TEST(SessionCycle, ResultsAreAppliedOnTheSessionsOwnTimer) {
  TTestSession S;
  S.CycleMs = 20;
  S.Open();
  StartTwo(S);
  int Cycles = 0;
  QObject::connect(&*S, &TMonitorSession::CycleEnded, [&](double Seconds) {
    ++Cycles;
    EXPECT_GE(Seconds, 0.0);
  });
  const TTarget& Second = S->Targets().At(1);
  S.UpdatedTargets.clear();
  S.Queue({S.Result(Second, true, 3)});

  ASSERT_TRUE(RunEventsUntil([&] { return Second.Sent == 1; }, 5000));
  EXPECT_GE(Cycles, 1);
  ASSERT_FALSE(S.UpdatedTargets.isEmpty());
  EXPECT_EQ(S.UpdatedTargets.last().Ids, QList<int32_t>{Second.Id});
  EXPECT_FALSE(S.UpdatedTargets.last().All);
  EXPECT_EQ(S->Targets().At(0).Sent, 0);

  // The end of the session stops its cycle: nothing more is taken.
  S->Finish();
  const int Before = Cycles;
  RunEventsUntil([] { return false; }, 100);
  EXPECT_EQ(Cycles, Before);
}

TEST(SessionCycle, WithoutAPeriodOnlyTickTakesTheResults) {
  TTestSession S;  // CycleMs 0: the test keeps the time
  S.Open();
  StartTwo(S);
  const TTarget& First = S->Targets().At(0);
  S.Queue({S.Result(First, true, 3)});
  RunEventsUntil([] { return false; }, 100);
  EXPECT_EQ(First.Sent, 0);
  S->Tick();
  EXPECT_EQ(First.Sent, 1);
}

// Stale results name no target; a cycle without a new state says so, so
// that counts, title and tray are left alone.
TEST(SessionCycle, EachCycleNamesTheTargetsItChanged) {
  TTestSession S;
  S.Open();
  StartTwo(S);
  const TTarget& First = S->Targets().At(0);
  const TTarget& Second = S->Targets().At(1);
  TProbeResult Stale = S.Result(Second, true, 2);
  Stale.Gen = Second.Gen + 1;
  S.UpdatedTargets.clear();

  S.Queue({S.Result(First, true, 2), Stale});
  S->Tick();
  ASSERT_EQ(S.UpdatedTargets.size(), 1);
  EXPECT_EQ(S.UpdatedTargets[0].Ids, QList<int32_t>{First.Id});
  EXPECT_TRUE(S.UpdatedTargets[0].StatesChanged);  // checking → reachable
  ASSERT_EQ(First.State, tsUp);

  S.Clock.AdvanceSeconds(1);
  S.Queue({S.Result(First, true, 2), S.Result(Second, true, 2)});
  S->Tick();
  ASSERT_EQ(S.UpdatedTargets.size(), 2);
  EXPECT_EQ(S.UpdatedTargets[1].Ids, (QList<int32_t>{First.Id, Second.Id}));

  S.Clock.AdvanceSeconds(1);
  S.Queue({S.Result(First, true, 2)});
  S->Tick();
  ASSERT_EQ(S.UpdatedTargets.size(), 3);
  EXPECT_FALSE(S.UpdatedTargets[2].StatesChanged);

  // A command on one target names it; a stop names every target.
  S->ResetStats(Second.Id);
  EXPECT_EQ(S.UpdatedTargets.last().Ids, QList<int32_t>{Second.Id});
  S->StopMonitoring(QStringLiteral("Test"));
  EXPECT_TRUE(S.UpdatedTargets.last().All);
  EXPECT_TRUE(S.UpdatedTargets.last().StatesChanged);
}
