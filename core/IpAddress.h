#pragma once
// IP addresses of either family: the value a probe is aimed at and a table
// shows, and the text of IPv6 literals.
//
// Everything that stands for an IPv4 address elsewhere (a 32-bit number, the
// first octet in the most significant byte, 0 for none) keeps doing so; an
// address of this type only adds IPv6 beside it.
//
// IPv6 literals as the user may type them: "2001:db8::1", "::1",
// "fe80::1%eth0" (a zone: the interface a link-local address is reached
// over) and the same in brackets, "[2001:db8::1]". A target keeps the
// literal in its canonical form (RFC 5952: lower case, no leading zeros,
// the longest run of two or more zero groups as "::", IPv4-mapped addresses
// with the IPv4 part dotted), the zone as typed; so two spellings of one
// address are one target.

#include <QString>

#include <sys/socket.h>

#include <array>
#include <compare>
#include <cstdint>

enum class TIpFamily : uint8_t { None, V4, V6 };

class TIpAddress {
 public:
  using TBytes = std::array<uint8_t, 16>;  // network order

  constexpr TIpAddress() = default;
  // An IPv4 address, also 0.0.0.0: where 0 stands for no address, the
  // caller says so with a default-made value.
  static TIpAddress FromV4(uint32_t IP);
  // ScopeId: the interface index of a link-local address, 0 for none.
  static TIpAddress FromV6(const TBytes& Bytes, uint32_t ScopeId = 0);
  // An AF_INET or AF_INET6 socket address; no address for anything else.
  static TIpAddress FromSockAddr(const sockaddr* Address);

  TIpFamily Family() const { return FFamily; }
  bool IsNone() const { return FFamily == TIpFamily::None; }
  bool IsV4() const { return FFamily == TIpFamily::V4; }
  bool IsV6() const { return FFamily == TIpFamily::V6; }
  // The IPv4 number; 0 unless this is an IPv4 address.
  uint32_t V4() const { return IsV4() ? uint32_t(FLow) : 0; }
  TBytes V6Bytes() const;
  uint32_t ScopeId() const { return FScope; }
  // 127.0.0.0/8 or ::1.
  bool IsLoopback() const;
  // The IPv4 address an IPv4-mapped IPv6 address (::ffff:a.b.c.d) stands
  // for; any other address as it is.
  TIpAddress Unmapped() const;

  // The socket address to connect or send to, Port in host order; its
  // length, 0 for no address.
  socklen_t ToSockAddr(uint16_t Port, sockaddr_storage& Out) const;

  // "" for no address, "a.b.c.d", or the canonical IPv6 text with "%" and
  // the name (else the number) of the interface of its scope.
  QString Text() const;

  // IPv4 before IPv6, each numerically, then by scope.
  friend auto operator<=>(const TIpAddress&, const TIpAddress&) = default;
  friend bool operator==(const TIpAddress&, const TIpAddress&) = default;

 private:
  // In this order for the comparison: family, the address as one number
  // (high and low 64 bits; IPv4 in the low bits), scope.
  TIpFamily FFamily = TIpFamily::None;
  uint64_t FHigh = 0;
  uint64_t FLow = 0;
  uint32_t FScope = 0;
};

// An IPv6 literal as typed.
struct TIpv6Literal {
  TIpAddress::TBytes Bytes{};
  QString Zone;  // after "%", as typed; empty for none
};

// An IPv6 literal, optionally in brackets, optionally with a zone (1 to 15
// letters, digits, ".", "-", "_") after "%". Characters of code <= 32 are
// trimmed from both ends first, as for IPv4.
bool TryParseIPv6(const QString& Text, TIpv6Literal& Out);
bool IsIPv6Literal(const QString& Text);
// The RFC 5952 text of an IPv6 address.
QString FormatIPv6(const TIpAddress::TBytes& Bytes);
// The canonical text of an IPv6 literal (without brackets, the zone kept);
// any other text unchanged.
QString CanonicalAddress(const QString& Text);
// An address text with a TCP port: "a.b.c.d:443", "name:443",
// "[2001:db8::1]:443".
QString AddressWithPort(const QString& Address, uint16_t Port);

// A literal of either family as an address to probe: dotted IPv4 text as
// TryParseIPv4 reads it, or an IPv6 literal whose zone names an interface
// of this network namespace (or is its number). False for anything else,
// also for a zone that names no interface (now).
bool TryParseIpLiteral(const QString& Text, TIpAddress& Out);
