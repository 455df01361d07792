// The blocking ICMP and TCP probes: each a probe loop of its own with one
// probe.
#include "OneShotProbes.h"

#include <vector>

#include "ProbeLoop.h"

namespace {

// Runs one probe on a loop of its own until it has its outcome.
TProbeOutcome RunSingleProbe(TProbeLoop& Loop) {
  std::vector<TProbeOutcome> Done;
  while (Done.empty()) Loop.Poll(SteadyNever, Done);
  return Done.front();
}

}  // namespace

bool PingIcmp(uint32_t IP, int32_t TimeoutMs, double& RttMs, QString& Info) {
  return PingIcmp(TIpAddress::FromV4(IP), TimeoutMs, RttMs, Info);
}

bool PingIcmp(const TIpAddress& Address, int32_t TimeoutMs, double& RttMs,
              QString& Info) {
  RttMs = -1;
  Info.clear();
  TProbeLoop Loop;
  Loop.StartIcmp(0, Address, TimeoutMs);
  const TProbeOutcome O = RunSingleProbe(Loop);
  if (O.Ok) RttMs = O.RttMs;
  Info = O.Info;
  return O.Ok;
}

bool TcpProbe(uint32_t IP, uint16_t Port, int32_t TimeoutMs, double& RttMs,
              QString& Info) {
  return TcpProbe(TIpAddress::FromV4(IP), Port, TimeoutMs, RttMs, Info);
}

bool TcpProbe(const TIpAddress& Address, uint16_t Port, int32_t TimeoutMs,
              double& RttMs, QString& Info) {
  RttMs = -1;
  Info.clear();
  TProbeLoop Loop;
  Loop.StartTcp(0, Address, Port, TimeoutMs);
  const TProbeOutcome O = RunSingleProbe(Loop);
  if (O.Ok) RttMs = O.RttMs;
  Info = O.Info;
  return O.Ok;
}
