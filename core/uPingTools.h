#pragma once
// Everything that touches the network: IPv4 text, name look-ups, the ICMP
// echo and TCP connect probes as blocking calls (the engine runs the same
// probes many at a time on its probe loop, ProbeLoop.h), and a bounded
// parallel loop. Probes never throw for a network failure: they return false
// with a short German reason.

#include <QString>

#include <cstdint>
#include <functional>

#include "IpAddress.h"

// "%d.%d.%d.%d", first octet from the most significant byte.
QString IpToStr(uint32_t IP);

// Dotted IPv4 text to a number. Each of the four parts: leading blanks, an
// optional sign, decimal digits or hexadecimal after "$", "x" or "0x"; no
// octal; 0…255. Surrounding characters of code <= 32 are trimmed first.
bool TryParseIPv4(const QString& Text, uint32_t& IP);

// An address text as every reader takes it: the characters of code <= 32
// (blanks, tabs, line ends, NUL) off both ends.
QString TrimAddressText(const QString& Text);

// Integer grammar shared by the address parts and the INI reader: leading
// blanks (U+0020), optional sign, decimal or "$"/"x"/"0x" hexadecimal, at
// least one digit, nothing after the digits, fits in 32 bits.
bool TryParseIntGrammar(const QString& Text, int64_t& Value);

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

// The German text of an ICMP status code (11002 … 11050), else
// "ICMP-Fehler %d".
QString IcmpStatusText(int32_t Status);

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

// Runs Proc(0) … Proc(Count − 1), each once unless Cancelled() turns true, on
// at most MaxThreads threads; returns when all of them have ended. Exceptions
// of Proc are swallowed.
void RunParallel(int32_t Count, int32_t MaxThreads,
                 std::function<bool()> Cancelled,
                 std::function<void(int32_t)> Proc);
