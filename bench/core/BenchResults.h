#pragma once
// Probe results of target 1 as the benchmarks of the core apply them: an
// answer from 127.0.0.1, or a time-out.
#include "uMonitor.h"

inline TProbeResult Success(TDateTime Time, double Rtt) {
  TProbeResult R;
  R.Id = 1;
  R.Time = Time;
  R.Ok = true;
  R.RTT = Rtt;
  R.IP = 0x7F000001;
  return R;
}

inline TProbeResult Failure(TDateTime Time) {
  TProbeResult R;
  R.Id = 1;
  R.Time = Time;
  R.Info = QString::fromUtf8("Zeitüberschreitung");
  return R;
}
