// The integer grammar of address parts and INI values.
#include "IntGrammar.h"

namespace {

int DigitValue(QChar C, int Base) {
  const char16_t U = C.unicode();
  int V = -1;
  if (U >= '0' && U <= '9')
    V = U - '0';
  else if (U >= 'a' && U <= 'f')
    V = U - 'a' + 10;
  else if (U >= 'A' && U <= 'F')
    V = U - 'A' + 10;
  return V < Base ? V : -1;
}

}  // namespace

bool TryParseIntGrammar(const QString& Text, int64_t& Value) {
  return TryParseIntGrammar(QStringView(Text), Value);
}

bool TryParseIntGrammar(QStringView Text, int64_t& Value) {
  Value = 0;
  qsizetype I = 0;
  const qsizetype N = Text.size();
  while (I < N && Text[I] == QLatin1Char(' ')) ++I;
  bool Negative = false;
  if (I < N && (Text[I] == QLatin1Char('+') || Text[I] == QLatin1Char('-'))) {
    Negative = Text[I] == QLatin1Char('-');
    ++I;
  }
  int Base = 10;
  if (I < N && (Text[I] == QLatin1Char('$') || Text[I] == QLatin1Char('x') ||
                Text[I] == QLatin1Char('X'))) {
    Base = 16;
    ++I;
  } else if (I + 1 < N && Text[I] == QLatin1Char('0') &&
             (Text[I + 1] == QLatin1Char('x') ||
              Text[I + 1] == QLatin1Char('X'))) {
    Base = 16;
    I += 2;
  }
  if (I >= N) return false;  // at least one digit
  uint64_t Magnitude = 0;
  for (; I < N; ++I) {
    const int D = DigitValue(Text[I], Base);
    if (D < 0) return false;  // nothing may follow the digits
    Magnitude = Magnitude * Base + D;
    if (Magnitude > 0xFFFFFFFFull) return false;  // too large for 32 bits
  }
  // Decimal values must fit a signed 32-bit number; hexadecimal ones may use
  // all 32 bits and wrap, as "$FFFFFFFF" means -1.
  if (Base == 10 && Magnitude > (Negative ? 0x80000000ull : 0x7FFFFFFFull))
    return false;
  int64_t Signed = Base == 16
                       ? static_cast<int32_t>(static_cast<uint32_t>(Magnitude))
                       : static_cast<int64_t>(Magnitude);
  Value = Negative ? -Signed : Signed;
  return true;
}
