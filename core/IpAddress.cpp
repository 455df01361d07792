// IP addresses of either family and the IPv6 literal text. The system's
// inet_pton reads a literal; the text that is shown and stored is written
// here, since inet_ntop writes some addresses (such as ::1:2) in the
// deprecated IPv4-compatible form instead of RFC 5952's.
#include "IpAddress.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "IPv4Text.h"

namespace {

// IF_NAMESIZE counts the terminating NUL, so the longest interface name is one character shorter.
constexpr qsizetype MaxZoneLength = IF_NAMESIZE - 1;
// "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255"
constexpr qsizetype MaxLiteralLength = INET6_ADDRSTRLEN - 1;

bool IsZoneChar(QChar C) {
  const char16_t U = C.unicode();
  return (U >= u'A' && U <= u'Z') || (U >= u'a' && U <= u'z') ||
         (U >= u'0' && U <= u'9') || U == u'.' || U == u'-' || U == u'_';
}

bool IsLiteralChar(QChar C) {
  const char16_t U = C.unicode();
  return (U >= u'0' && U <= u'9') || (U >= u'a' && U <= u'f') ||
         (U >= u'A' && U <= u'F') || U == u':' || U == u'.';
}

// Only ASCII letters, digits and three signs pass, so a zone survives the Latin-1 conversion in
// ZoneIndex unchanged and cannot hold a second "%" or a bracket.
bool IsValidZone(const QString& Zone) {
  if (Zone.isEmpty() || Zone.size() > MaxZoneLength) return false;
  for (const QChar C : Zone)
    if (!IsZoneChar(C)) return false;
  return true;
}

bool IsAllDigits(const QString& Text) {
  for (const QChar C : Text)
    if (C < u'0' || C > u'9') return false;
  return !Text.isEmpty();
}

// The interface index a zone names: an interface of the calling thread's
// network namespace, or its number; 0 when there is none.
uint32_t ZoneIndex(const QString& Zone) {
  // The name is tried first: an interface whose name consists of digits wins over the index of the
  // same number.
  if (const unsigned Index = if_nametoindex(Zone.toLatin1().constData()))
    return Index;
  if (!IsAllDigits(Zone)) return 0;
  bool Ok = false;
  const uint32_t Number = Zone.toUInt(&Ok);
  // Text beyond 32 bits and the number 0 both end as 0, which callers take as no interface.
  return Ok ? Number : 0;
}

// The first byte becomes the most significant, so comparing the words as numbers orders addresses
// as their network bytes do; the second half of ::1 gives 1.
uint64_t BytesToWord(const uint8_t* Bytes) {
  uint64_t Word = 0;
  for (int I = 0; I < 8; ++I) Word = Word << 8 | Bytes[I];
  return Word;
}

void WordToBytes(uint64_t Word, uint8_t* Bytes) {
  for (int I = 7; I >= 0; --I, Word >>= 8) Bytes[I] = uint8_t(Word);
}

void AppendHex(QString& Text, uint16_t Group) {
  static const char Digits[] = "0123456789abcdef";
  bool Started = false;
  for (int Shift = 12; Shift >= 0; Shift -= 4) {
    const int Digit = (Group >> Shift) & 0xF;
    // Leading zeros are dropped, but the last digit is written even when it is 0: 0x0db8 gives
    // "db8", 0 gives "0".
    if (Digit == 0 && !Started && Shift > 0) continue;
    Started = true;
    Text += QLatin1Char(Digits[Digit]);
  }
}

}  // namespace

// --- The address
// ---------------------------------------------------------------

TIpAddress TIpAddress::FromV4(uint32_t IP) {
  // FHigh and FScope stay 0, so the defaulted comparison of two IPv4 addresses depends on the
  // number alone.
  TIpAddress A;
  A.FFamily = TIpFamily::V4;
  A.FLow = IP;
  return A;
}

TIpAddress TIpAddress::FromV6(const TBytes& Bytes, uint32_t ScopeId) {
  TIpAddress A;
  A.FFamily = TIpFamily::V6;
  A.FHigh = BytesToWord(Bytes.data());
  A.FLow = BytesToWord(Bytes.data() + 8);
  A.FScope = ScopeId;
  return A;
}

TIpAddress TIpAddress::FromSockAddr(const sockaddr* Address) {
  if (!Address) return {};
  if (Address->sa_family == AF_INET) {
    sockaddr_in In{};
    // Copied rather than cast, as the pointer need not be aligned for the larger structure. The
    // caller must have a whole sockaddr_in behind it.
    std::memcpy(&In, Address, sizeof In);
    return FromV4(ntohl(In.sin_addr.s_addr));
  }
  if (Address->sa_family == AF_INET6) {
    sockaddr_in6 In{};
    std::memcpy(&In, Address, sizeof In);
    TBytes Bytes;
    std::memcpy(Bytes.data(), &In.sin6_addr, Bytes.size());
    return FromV6(Bytes, In.sin6_scope_id);
  }
  return {};
}

TIpAddress::TBytes TIpAddress::V6Bytes() const {
  TBytes Bytes{};
  if (!IsV6()) return Bytes;
  WordToBytes(FHigh, Bytes.data());
  WordToBytes(FLow, Bytes.data() + 8);
  return Bytes;
}

bool TIpAddress::IsLoopback() const {
  if (IsV4()) return (V4() >> 24) == 127;
  return IsV6() && FHigh == 0 && FLow == 1;
}

TIpAddress TIpAddress::Unmapped() const {
  if (IsV6() && FHigh == 0 && (FLow >> 32) == 0xFFFF)
    return FromV4(uint32_t(FLow));
  return *this;
}

socklen_t TIpAddress::ToSockAddr(uint16_t Port, sockaddr_storage& Out) const {
  // Clears the fields not set below as well, such as the IPv6 flow information and the IPv4
  // padding.
  std::memset(&Out, 0, sizeof Out);
  if (IsV4()) {
    auto* In = reinterpret_cast<sockaddr_in*>(&Out);
    In->sin_family = AF_INET;
    In->sin_port = htons(Port);
    In->sin_addr.s_addr = htonl(V4());
    return sizeof(sockaddr_in);
  }
  if (IsV6()) {
    auto* In = reinterpret_cast<sockaddr_in6*>(&Out);
    In->sin6_family = AF_INET6;
    In->sin6_port = htons(Port);
    const TBytes Bytes = V6Bytes();
    std::memcpy(&In->sin6_addr, Bytes.data(), Bytes.size());
    In->sin6_scope_id = FScope;
    return sizeof(sockaddr_in6);
  }
  return 0;
}

QString TIpAddress::Text() const {
  if (IsV4()) return IpToStr(V4());
  if (!IsV6()) return {};
  QString Text = FormatIPv6(V6Bytes());
  if (FScope != 0) {
    char Name[IF_NAMESIZE] = {};
    Text += QLatin1Char('%');
    // An interface that has gone has no name any more; its number is written instead, which
    // ZoneIndex reads back.
    Text += if_indextoname(FScope, Name) ? QString::fromLatin1(Name)
                                         : QString::number(FScope);
  }
  return Text;
}

// --- Literals
// ------------------------------------------------------------------

bool TryParseIPv6(const QString& Text, TIpv6Literal& Out) {
  Out = TIpv6Literal{};
  QString Literal = TrimAddressText(Text);
  if (Literal.startsWith(QLatin1Char('['))) {
    // At least one character must stand between the brackets, so "[]" fails here.
    if (Literal.size() < 3 || !Literal.endsWith(QLatin1Char(']'))) return false;
    Literal = Literal.mid(1, Literal.size() - 2);
  }
  // The cut is at the first "%": a second one lands in the zone and is refused there, as is an
  // empty zone after a trailing "%".
  const qsizetype Percent = Literal.indexOf(QLatin1Char('%'));
  QString Zone;
  if (Percent >= 0) {
    Zone = Literal.mid(Percent + 1);
    Literal.truncate(Percent);
    if (!IsValidZone(Zone)) return false;
  }
  if (Literal.isEmpty() || Literal.size() > MaxLiteralLength ||
      !Literal.contains(QLatin1Char(':')))
    return false;
  // Must come before the conversion for inet_pton: a NUL inside the text would end the C string
  // early, and the rest would go unnoticed.
  for (const QChar C : Literal)
    if (!IsLiteralChar(C)) return false;
  in6_addr Address{};
  if (inet_pton(AF_INET6, Literal.toLatin1().constData(), &Address) != 1)
    return false;
  std::memcpy(Out.Bytes.data(), &Address, Out.Bytes.size());
  Out.Zone = Zone;
  return true;
}

bool IsIPv6Literal(const QString& Text) {
  TIpv6Literal Literal;
  return TryParseIPv6(Text, Literal);
}

QString FormatIPv6(const TIpAddress::TBytes& Bytes) {
  uint16_t Groups[8];
  for (int I = 0; I < 8; ++I)
    Groups[I] = uint16_t(Bytes[size_t(2 * I)] << 8 | Bytes[size_t(2 * I + 1)]);

  QString Text;
  // Eight groups of four digits and seven colons.
  Text.reserve(39);
  // IPv4-mapped: the IPv4 part in its own notation.
  if (Groups[0] == 0 && Groups[1] == 0 && Groups[2] == 0 && Groups[3] == 0 &&
      Groups[4] == 0 && Groups[5] == 0xFFFF) {
    Text = QStringLiteral("::ffff:");
    Text += IpToStr(uint32_t(Groups[6]) << 16 | Groups[7]);
    return Text;
  }
  // The longest run of two or more zero groups, the first of equal ones.
  int BestStart = -1, BestLength = 1;
  for (int I = 0; I < 8;) {
    if (Groups[I] != 0) {
      ++I;
      continue;
    }
    int End = I;
    while (End < 8 && Groups[End] == 0) ++End;
    // BestLength starts at 1, so a single zero group never qualifies, and the strict comparison
    // keeps the earlier of equal runs: 2001:db8:0:0:1:0:0:1 becomes 2001:db8::1:0:0:1.
    if (End - I > BestLength) {
      BestStart = I;
      BestLength = End - I;
    }
    I = End;
  }
  for (int I = 0; I < 8; ++I) {
    if (I == BestStart) {
      Text += QStringLiteral("::");
      // The loop's own increment takes the last step past the run.
      I += BestLength - 1;
      continue;
    }
    // The group after the run gets no colon, as "::" already ends in one. Without a run the sum is
    // 0, which I > 0 excludes anyway.
    if (I > 0 && I != BestStart + BestLength) Text += QLatin1Char(':');
    AppendHex(Text, Groups[I]);
  }
  return Text;
}

namespace {

// Keeps the zone as typed and asks the system nothing, unlike TIpAddress::Text, which looks up the
// interface's current name.
QString LiteralText(const TIpv6Literal& Literal) {
  QString Text = FormatIPv6(Literal.Bytes);
  if (!Literal.Zone.isEmpty()) Text += QLatin1Char('%') + Literal.Zone;
  return Text;
}

}  // namespace

QString CanonicalAddress(const QString& Text) {
  TIpv6Literal Literal;
  return TryParseIPv6(Text, Literal) ? LiteralText(Literal) : Text;
}

QString AddressWithPort(const QString& Address, uint16_t Port) {
  const QString PortText = QString::number(Port);
  // Only an IPv6 literal has colons of its own: the other addresses cost
  // no parse.
  TIpv6Literal Literal;
  // Parsing also strips brackets already present, so "[::1]" does not get a second pair. Text with
  // a colon that is no IPv6 literal falls through to the plain form.
  if (Address.contains(QLatin1Char(':')) && TryParseIPv6(Address, Literal))
    return QLatin1Char('[') + LiteralText(Literal) + QStringLiteral("]:") +
           PortText;
  return Address + QLatin1Char(':') + PortText;
}

bool TryParseIpLiteral(const QString& Text, TIpAddress& Out) {
  Out = {};
  uint32_t IP = 0;
  if (TryParseIPv4(Text, IP)) {
    Out = TIpAddress::FromV4(IP);
    return true;
  }
  TIpv6Literal Literal;
  if (!TryParseIPv6(Text, Literal)) return false;
  uint32_t Scope = 0;
  // A zone that leads to no interface fails the whole literal; passing 0 on would silently turn it
  // into an address without a scope.
  if (!Literal.Zone.isEmpty() && (Scope = ZoneIndex(Literal.Zone)) == 0)
    return false;
  Out = TIpAddress::FromV6(Literal.Bytes, Scope);
  return true;
}
