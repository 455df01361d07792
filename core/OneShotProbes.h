#pragma once
// One probe at a time as a blocking call, on a probe loop of its own (the
// engine's loop, ProbeLoop.h, with one probe in flight): the same sending
// and matching as the engine's. Probes never throw for a network failure:
// they return false with the German reason (ProbeOutcomeKind.h).

#include <QString>

#include <cstdint>

#include "IpAddress.h"

// One ICMP echo request with the 32-byte payload; true when the target itself
// answered within TimeoutMs. RttMs is -1 and Info empty on entry. Goes over a
// ping socket of its own, or a raw socket of its own when the system refuses
// ping sockets ("ICMP nicht verfügbar" when it refuses both).
bool PingIcmp(uint32_t IP, int32_t TimeoutMs, double& RttMs, QString& Info);
// The same for an address of either family (ICMPv6 echo for IPv6).
bool PingIcmp(const TIpAddress& Address, int32_t TimeoutMs, double& RttMs,
              QString& Info);

// One TCP connection attempt; true when it was established within TimeoutMs.
// A target that does not answer takes the whole TimeoutMs (the kernel is
// given enough SYN retries), then "Zeitüberschreitung".
bool TcpProbe(uint32_t IP, uint16_t Port, int32_t TimeoutMs, double& RttMs,
              QString& Info);
bool TcpProbe(const TIpAddress& Address, uint16_t Port, int32_t TimeoutMs,
              double& RttMs, QString& Info);
