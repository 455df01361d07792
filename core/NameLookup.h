#pragma once
// Blocking look-ups of host names (getaddrinfo).

#include <QString>

#include <cstdint>

#include "IpAddress.h"

// First IPv4 address of a host name (getaddrinfo, AF_INET). Thread-safe; the
// engine's look-up threads call it directly.
bool ResolveName(const QString& Name, uint32_t& IP);

// Dotted text without a look-up; otherwise a look-up of the trimmed name
// under the process-wide resolver lock. Blank text fails without a look-up.
bool ResolveAddress(const QString& Text, uint32_t& IP);

// The first address of a host name of either family, in the order the
// system gives (getaddrinfo with AF_UNSPEC, which sorts by /etc/gai.conf).
// A link-local answer keeps its interface. Thread-safe; the engine's look-up
// threads call it directly.
bool ResolveIpName(const QString& Name, TIpAddress& Address);
