// Typed address input: single addresses, lists and IPv4 ranges.
#include "AddressInput.h"

#include "IPv4Text.h"
#include "IntGrammar.h"
#include "IpAddress.h"
#include "TextFormat.h"

namespace {

constexpr uint32_t MaxRangeSize = 1024;
constexpr int MaxAddressLength = 253;

// The next part of Text from Pos on (empty at the end); Pos moves past it.
// Parts are taken one by one, so that a huge input is never split whole.
QString NextPart(const QString& Text, qsizetype& Pos) {
  const qsizetype N = Text.size();
  while (Pos < N && IsAddressSeparator(Text[Pos])) ++Pos;
  const qsizetype Start = Pos;
  while (Pos < N && !IsAddressSeparator(Text[Pos])) ++Pos;
  return Text.mid(Start, Pos - Start);
}

// A part as the user is shown it in a refusal: a pasted text of a megabyte
// would make a message box no one can read.
QString ShortText(const QString& Part) { return ShownText(Part, 80); }

[[noreturn]] void Refuse(const QString& Message) {
  throw EAddressInputError(Message.toUtf8().toStdString());
}

// The end of a range: a full address, or the last octet of the start.
uint32_t RangeEnd(const QString& Part, uint32_t Start, const QString& EndText) {
  uint32_t End = 0;
  if (TryParseIPv4(EndText, End)) return End;
  int64_t LastOctet = 0;
  if (TryParseIntGrammar(EndText, LastOctet) && LastOctet >= 0 &&
      LastOctet <= 255)
    return (Start & 0xFFFFFF00u) | static_cast<uint32_t>(LastOctet);
  Refuse(QStringLiteral("Ungültiger Bereich: \"%1\"").arg(ShortText(Part)));
}

// Appends the members of the range Part when it is one, as long as Out
// holds fewer than Limit (Cut tells when members were left out); false when
// the text before its first "-" is no IPv4 address (then it may be a host
// name, or an IPv6 literal whose zone has a hyphen). Ranges are of IPv4
// addresses only: one that begins with an IPv6 address is refused.
bool ExpandRange(const QString& Part, QStringList& Out, qsizetype Limit,
                 bool& Cut) {
  const qsizetype Dash = Part.indexOf(QLatin1Char('-'));
  if (Dash <= 0 || IsIPv6Literal(Part)) return false;
  const QString StartText = TrimAddressText(Part.left(Dash));
  if (IsIPv6Literal(StartText))
    Refuse(QStringLiteral("Ungültiger Bereich: \"%1\"").arg(ShortText(Part)));
  uint32_t Start = 0;
  if (!TryParseIPv4(StartText, Start)) return false;

  const uint32_t End =
      RangeEnd(Part, Start, TrimAddressText(Part.mid(Dash + 1)));
  if (End < Start)
    Refuse(QStringLiteral(
               "Bereich \"%1\": die Endadresse liegt vor der Startadresse.")
               .arg(ShortText(Part)));
  if (End - Start >= MaxRangeSize)
    Refuse(QStringLiteral("Bereich \"%1\" ist zu groß (höchstens %2 Adressen).")
               .arg(ShortText(Part))
               .arg(MaxRangeSize));
  for (uint64_t IP = Start; IP <= End; ++IP) {
    if (Out.size() >= Limit) {
      Cut = true;
      break;
    }
    Out.append(IpToStr(static_cast<uint32_t>(IP)));
  }
  return true;
}

bool IsAddressChar(QChar C) {
  const char16_t U = C.unicode();
  return (U >= u'A' && U <= u'Z') || (U >= u'a' && U <= u'z') ||
         (U >= u'0' && U <= u'9') || U == u'.' || U == u'-' || U == u'_';
}

}  // namespace

bool IsAddressSeparator(QChar C) {
  return C == QLatin1Char(',') || C == QLatin1Char(';') ||
         C == QLatin1Char(' ') || C == QLatin1Char('\t') ||
         C == QLatin1Char('\n') || C == QLatin1Char('\r');
}

TAddressList ParseAddressList(const QString& Text, qsizetype Limit) {
  TAddressList List;
  qsizetype Pos = 0;
  for (QString Raw = NextPart(Text, Pos); !Raw.isEmpty();
       Raw = NextPart(Text, Pos)) {
    const QString Part = TrimAddressText(Raw);
    if (Part.isEmpty()) continue;
    // No part is read once no more addresses can be taken, so a huge input
    // costs no more than the limit.
    if (List.Addresses.size() >= Limit) {
      List.Truncated = true;
      break;
    }
    if (ExpandRange(Part, List.Addresses, Limit, List.Truncated)) {
      if (List.Truncated) break;
      continue;
    }
    if (!IsValidAddress(Part))
      Refuse(QStringLiteral("Ungültige Adresse: \"%1\"").arg(ShortText(Part)));
    // An IPv6 literal in its one form, so that two spellings are one
    // target.
    List.Addresses.append(CanonicalAddress(Part));
  }
  return List;
}

QStringList ParseAddressInput(const QString& Text) {
  return ParseAddressList(Text, MaxInputAddresses).Addresses;
}

bool IsValidAddress(const QString& Text) {
  if (Text.isEmpty() || Text.size() > MaxAddressLength) return false;
  // Only an IPv6 literal has a colon or brackets.
  if (Text.contains(QLatin1Char(':')) || Text[0] == QLatin1Char('['))
    return IsIPv6Literal(Text);
  if (Text[0] == QLatin1Char('.') || Text[0] == QLatin1Char('-')) return false;
  bool OnlyDigitsAndDots = true;
  for (const QChar C : Text) {
    if (!IsAddressChar(C)) return false;
    if (!C.isDigit() && C != QLatin1Char('.')) OnlyDigitsAndDots = false;
  }
  if (!OnlyDigitsAndDots) return true;  // a host name; the probe resolves it
  uint32_t IP = 0;
  return TryParseIPv4(Text, IP);
}

const char* const TcpPortRefusal =
    "Bitte für die TCP-Prüfung einen Port zwischen 1 und 65535 angeben "
    "(z. B. 443 für HTTPS, 3389 für RDP, 445 für Dateifreigaben).";

bool ParseTcpPort(const QString& Text, uint16_t& Port) {
  bool Ok = false;
  const int Value = Text.trimmed().toInt(&Ok);
  if (!Ok || Value < 1 || Value > 65535) return false;
  Port = static_cast<uint16_t>(Value);
  return true;
}
