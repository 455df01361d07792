// IPv4 text (TryParseIPv4) and the integer grammar of its parts, which the
// INI reader shares (TryParseIntGrammar).
#include <cstring>

#include "FuzzSupport.h"
#include "uPingTools.h"

extern "C" int LLVMFuzzerInitialize(int*, char*** Argv) {
  fuzz::InitQt(*Argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString Text = fuzz::Utf8Text(Data, Size);

  // Whatever text was accepted, its dotted form means the same address.
  uint32_t IP = 0;
  if (TryParseIPv4(Text, IP)) {
    uint32_t Again = 0;
    FUZZ_CHECK(TryParseIPv4(IpToStr(IP), Again));
    FUZZ_CHECK_EQ(Again, IP);
  }

  // Every 32-bit number survives the dotted text.
  if (Size >= 4) {
    uint32_t Number = 0;
    std::memcpy(&Number, Data, 4);
    const QString Dotted = IpToStr(Number);
    FUZZ_CHECK(Dotted.size() >= 7 && Dotted.size() <= 15);
    uint32_t Back = 0;
    FUZZ_CHECK(TryParseIPv4(Dotted, Back));
    FUZZ_CHECK_EQ(Back, Number);
  }

  // An accepted integer fits 32 bits and reads the same as its decimal text.
  int64_t Value = 0;
  if (TryParseIntGrammar(Text, Value)) {
    FUZZ_CHECK(Value >= INT32_MIN && Value <= UINT32_MAX);
    int64_t Again = 0;
    if (Value >= INT32_MIN && Value <= INT32_MAX) {
      FUZZ_CHECK(TryParseIntGrammar(QString::number(Value), Again));
      FUZZ_CHECK_EQ(Again, Value);
    }
  }
  return 0;
}
