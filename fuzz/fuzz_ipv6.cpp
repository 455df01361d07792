// IPv6 literals as typed (TryParseIPv6, CanonicalAddress, AddressWithPort)
// and the text the program writes for any IPv6 address (FormatIPv6).
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "FuzzSupport.h"
#include "IpAddress.h"

namespace {

using TBytes = TIpAddress::TBytes;

std::string Shown(const TBytes& Bytes) {
  std::string Out;
  char Hex[4];
  for (const uint8_t B : Bytes) {
    std::snprintf(Hex, sizeof Hex, "%02x", unsigned(B));
    Out += Hex;
  }
  return Out;
}

// RFC 5952 as the text shows it: lower case, no leading zeros in a group,
// at most one "::" and only for two or more zero groups.
void CheckCanonicalText(const QString& Text) {
  FUZZ_CHECK(Text.size() <= 45);
  FUZZ_CHECK(Text == Text.toLower());
  const qsizetype Double = Text.indexOf(QStringLiteral("::"));
  FUZZ_CHECK(Double < 0 || Text.indexOf(QStringLiteral("::"), Double + 1) < 0);
  FUZZ_CHECK(!Text.contains(QStringLiteral(":::")));
  const bool Mapped = Text.startsWith(QStringLiteral("::ffff:")) &&
                      Text.contains(QLatin1Char('.'));
  const QStringList Groups =
      (Mapped ? QString() : Text).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& Group : Groups) {
    FUZZ_CHECK(Group.size() >= 1 && Group.size() <= 4);
    FUZZ_CHECK(Group.size() == 1 || Group[0] != u'0');
  }
  if (!Mapped && Double >= 0) FUZZ_CHECK(Groups.size() <= 6);
  if (!Mapped && Double < 0) FUZZ_CHECK_EQ(Groups.size(), qsizetype(8));
}

// The text of any 16 bytes reads back as these bytes, and says what the
// system's own writer says, but where the system prefers the deprecated
// IPv4-compatible form (::a.b.c.d).
void CheckFormat(const TBytes& Bytes) {
  const QString Text = FormatIPv6(Bytes);
  CheckCanonicalText(Text);
  TIpv6Literal Back;
  FUZZ_CHECK(TryParseIPv6(Text, Back));
  if (Back.Bytes != Bytes)
    fuzz::Fail("FormatIPv6 reads back", __FILE__, __LINE__,
               Shown(Bytes) + " -> " + fuzz::Shown(Text));
  FUZZ_CHECK(Back.Zone.isEmpty());

  char System[INET6_ADDRSTRLEN] = {};
  FUZZ_CHECK(inet_ntop(AF_INET6, Bytes.data(), System, sizeof System));
  const QString SystemText = QString::fromLatin1(System);
  const bool Compatible = SystemText.contains(QLatin1Char('.')) &&
                          !SystemText.startsWith(QStringLiteral("::ffff:"));
  if (!Compatible) FUZZ_CHECK_EQ(Text, SystemText);

  const TIpAddress Address = TIpAddress::FromV6(Bytes);
  FUZZ_CHECK_EQ(Address.Text(), Text);
  FUZZ_CHECK(Address.V6Bytes() == Bytes);
  sockaddr_storage Socket{};
  FUZZ_CHECK_EQ(Address.ToSockAddr(443, Socket),
                socklen_t(sizeof(sockaddr_in6)));
  FUZZ_CHECK(TIpAddress::FromSockAddr(reinterpret_cast<sockaddr*>(&Socket)) ==
             Address);
  FUZZ_CHECK(TIpAddress::FromV4(0) < Address);
}

// An accepted literal: its canonical text is accepted as the same address,
// is a fixed point, and reads the same in brackets and with a port.
void CheckLiteral(const QString& Text, const TIpv6Literal& Literal) {
  const QString Canonical = CanonicalAddress(Text);
  const qsizetype Percent = Canonical.indexOf(QLatin1Char('%'));
  CheckCanonicalText(Percent < 0 ? Canonical : Canonical.left(Percent));
  FUZZ_CHECK_EQ(CanonicalAddress(Canonical), Canonical);

  TIpv6Literal Again;
  FUZZ_CHECK(TryParseIPv6(Canonical, Again));
  FUZZ_CHECK(Again.Bytes == Literal.Bytes);
  FUZZ_CHECK_EQ(Again.Zone, Literal.Zone);
  FUZZ_CHECK(
      TryParseIPv6(QLatin1Char('[') + Canonical + QLatin1Char(']'), Again));
  FUZZ_CHECK(Again.Bytes == Literal.Bytes);

  FUZZ_CHECK_EQ(AddressWithPort(Text, 443),
                QLatin1Char('[') + Canonical + QStringLiteral("]:443"));

  // Without a zone the literal is an address to probe as it is.
  if (Literal.Zone.isEmpty()) {
    TIpAddress Address;
    FUZZ_CHECK(TryParseIpLiteral(Text, Address));
    FUZZ_CHECK(Address.IsV6());
    FUZZ_CHECK(Address.V6Bytes() == Literal.Bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** Argv) {
  fuzz::InitQt(*Argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString Text = fuzz::Utf8Text(Data, Size);
  TIpv6Literal Literal;
  if (TryParseIPv6(Text, Literal)) {
    CheckLiteral(Text, Literal);
  } else {
    // A refused text is left as it is and gets the IPv4 form of a port.
    FUZZ_CHECK_EQ(CanonicalAddress(Text), Text);
    if (!Text.contains(QLatin1Char(':')))
      FUZZ_CHECK_EQ(AddressWithPort(Text, 80), Text + QStringLiteral(":80"));
  }

  if (Size >= 16) {
    TBytes Bytes;
    std::memcpy(Bytes.data(), Data, Bytes.size());
    CheckFormat(Bytes);
  }
  return 0;
}
