// IPv4 text.
#include "IPv4Text.h"

#include "IntGrammar.h"

QString IpToStr(uint32_t IP) {
  QString Text;
  Text.reserve(15);
  AppendIpText(Text, IP);
  return Text;
}

void AppendIpText(QString& Text, uint32_t IP) {
  // Built digit by digit on the stack and appended at once: this runs for
  // every raw-data line and table cell.
  char16_t Chars[15];
  char16_t* Out = Chars;
  for (int Shift = 24; Shift >= 0; Shift -= 8) {
    const uint32_t Octet = (IP >> Shift) & 0xFF;
    if (Octet >= 100) *Out++ = char16_t(u'0' + Octet / 100);
    if (Octet >= 10) *Out++ = char16_t(u'0' + Octet / 10 % 10);
    *Out++ = char16_t(u'0' + Octet % 10);
    if (Shift) *Out++ = u'.';
  }
  Text.append(QStringView(Chars, Out - Chars));
}

namespace {

QStringView Trimmed(QStringView Text) {
  qsizetype Begin = 0, End = Text.size();
  while (Begin < End && Text[Begin].unicode() <= 32) ++Begin;
  while (End > Begin && Text[End - 1].unicode() <= 32) --End;
  return Text.sliced(Begin, End - Begin);
}

}  // namespace

// Read in place: this runs for every target of a list (50 000 in an
// agent) and every sort of the table by address.
bool TryParseIPv4(const QString& Text, uint32_t& IP) {
  IP = 0;
  const QStringView Address = Trimmed(Text);
  if (Address.isEmpty()) return false;
  uint32_t Number = 0;
  int Parts = 0;
  qsizetype Start = 0;
  for (;;) {
    const qsizetype Dot = Address.indexOf(u'.', Start);
    const QStringView Part =
        Dot < 0 ? Address.sliced(Start) : Address.sliced(Start, Dot - Start);
    int64_t Value = 0;
    if (++Parts > 4 || !TryParseIntGrammar(Part, Value) || Value < 0 ||
        Value > 255)
      return false;
    Number = (Number << 8) | static_cast<uint32_t>(Value);
    if (Dot < 0) break;
    Start = Dot + 1;
  }
  if (Parts != 4) return false;
  IP = Number;
  return true;
}

QString TrimAddressText(const QString& Text) {
  return Trimmed(Text).toString();
}
