// IPv4 text.
#include "IPv4Text.h"

#include <QStringList>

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

bool TryParseIPv4(const QString& Text, uint32_t& IP) {
  IP = 0;
  const QString Trimmed = TrimAddressText(Text);
  if (Trimmed.isEmpty()) return false;
  const QStringList Parts = Trimmed.split(QLatin1Char('.'));
  if (Parts.size() != 4) return false;
  for (const QString& Part : Parts) {
    int64_t Value = 0;
    if (!TryParseIntGrammar(Part, Value) || Value < 0 || Value > 255)
      return false;
    IP = (IP << 8) | static_cast<uint32_t>(Value);
  }
  return true;
}

QString TrimAddressText(const QString& Text) {
  qsizetype Begin = 0, End = Text.size();
  while (Begin < End && Text[Begin].unicode() <= 32) ++Begin;
  while (End > Begin && Text[End - 1].unicode() <= 32) --End;
  return Text.mid(Begin, End - Begin);
}
