#pragma once
// Demo mode: eleven invented targets of a small company network, two hours
// of invented history and a simulation that keeps producing results. It is
// a probe source of its own with its own times; together with a session that
// reads and writes no file (NoFiles) it touches neither network nor disk.

#include <array>
#include <cstdint>

#include "DateTime.h"
#include "MonSettings.h"
#include "MonitorRecords.h"
#include "ProbeSource.h"
#include "Target.h"

class TClock;
class TMonitorSession;
class TTargetList;

struct TDemoTarget {
  const char* Name;
  const char* Address;
  uint16_t Port;  // 0 = ICMP
};

// The demo's targets in list order; the index selects the simulation model.
extern const std::array<TDemoTarget, 11> DemoTargets;
// The log folder and the INI file the demo names: the unexpanded forms of
// the usual ones, so the pages show plausible files that are never written.
extern const char* const DemoLogDir;
extern const char* const DemoIniText;
// One step of the demo's generator: Seed × 134775813 + 1 (mod 2^32).
uint32_t DemoNextSeed(uint32_t Seed);
// The demo's monitoring settings (interval 2 s, warning above 100 ms, no raw
// data, no bringing to the front, DemoLogDir); the others keep their values.
void ApplyDemoSettings(TMonSettings& Settings);

// The simulated checks. A target's model is chosen by its position in the
// list (removing a target hands its model to the one behind it); targets the
// user adds answer from the last model.
class TDemoSimulation final : public TProbeSource {
 public:
  // T0: the moment of loading; simulated times are measured from it. Next:
  // the time of the first check after the invented history.
  TDemoSimulation(const TTargetList& Targets, const TClock& Clock,
                  int32_t IntervalSec, TDateTime T0);

  // One simulated check of the target at list position Index.
  TProbeResult Result(int Index, const TTarget& T, TDateTime Time);
  // The next uniform number in [0, 1) of the generator seeded with 4711.
  double Random();
  TDateTime T0() const { return FT0; }
  TDateTime Next() const { return FNext; }
  void SetNext(TDateTime Next) { FNext = Next; }

  // The orders are the list itself; the demo keeps its 2-second step.
  void SetJobs(const QList<TProbeJob>&) override {}
  void SetTiming(int32_t, int32_t) override {}
  // Every check due up to now, each active target per step, each stamped
  // with its step time; a very late call catches up at most one hour.
  QList<TProbeResult> TakeResults() override;
  void Shutdown() override {}
  bool AlertsOnOutage() const override { return false; }

 private:
  const TTargetList& FTargets;
  const TClock& FClock;
  double FStep;  // days
  TDateTime FT0;
  TDateTime FNext = 0;
  uint32_t FSeed;
};

// Fills an empty session with the demo: its settings, the eleven targets
// with two hours of history (the spare router paused 25 minutes ago), the
// events of that history sorted by time, and a run in progress for two hours
// whose checks the simulation goes on producing.
void StartDemo(TMonitorSession& Session);
