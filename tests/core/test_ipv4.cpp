// Dotted IPv4 text both ways and the integer grammar of its parts.
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "uPingTools.h"

TEST(TryParseIPv4, AcceptsTheGrammarOfEveryPart) {
  const struct {
    const char* Text;
    uint32_t IP;
  } Cases[] = {
      {"10.0.0.1", 0x0A000001},        {"  10.0.0.1\t\r\n", 0x0A000001},
      {"010.000.000.001", 0x0A000001}, {"10. 0.0.1", 0x0A000001},
      {"0x0A.0.0.1", 0x0A000001},      {"$0A.0.0.1", 0x0A000001},
      {"x0a.0.0.1", 0x0A000001},       {"0X0A.0.0.1", 0x0A000001},
      {"+10.0.0.1", 0x0A000001},       {"-0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFF}, {"127.0.0.1", 0x7F000001},
      {"1.2.3.4", 0x01020304},
  };
  for (const auto& C : Cases) {
    uint32_t IP = 7;
    EXPECT_TRUE(TryParseIPv4(QString::fromLatin1(C.Text), IP)) << C.Text;
    EXPECT_EQ(IP, C.IP) << C.Text;
  }
}

TEST(TryParseIPv4, RejectsWhatIsNotFourPartsOfOneByte) {
  // 4294967306 is 2^32 + 10, so a part that wrapped at 32 bits would pass as 10.
  const char* Cases[] = {
      "10.0.0.1.",
      "10..0.1",
      "10.0.1",
      ".10.0.0.1",
      "10.0.0.256",
      "",
      "   ",
      "10 .0.0.1",
      "10.0.0.-1",
      "0x.0.0.1",
      "10.0.0.1a",
      "1.2.3.4.5",
      "4294967306.0.0.1",
      "10.0.0.0x100",
      "ziel.local",
      "+.1.2.3",
      "1,2.3.4",
  };
  for (const char* Text : Cases) {
    uint32_t IP = 0;
    EXPECT_FALSE(TryParseIPv4(QString::fromLatin1(Text), IP)) << Text;
  }
}

TEST(IpToStr, PrintsFourDecimalBytesFromTheTop) {
  EXPECT_EQ(IpToStr(0), "0.0.0.0");
  EXPECT_EQ(IpToStr(0xFFFFFFFF), "255.255.255.255");
  EXPECT_EQ(IpToStr(0x0A000001), "10.0.0.1");
  EXPECT_EQ(IpToStr(0x7F00FF0A), "127.0.255.10");
}

TEST(IpToStr, RoundTripsThroughTheParser) {
  for (const uint32_t IP : {0u, 1u, 0x7F000001u, 0xC0A80101u, 0xFFFFFFFEu}) {
    uint32_t Back = 0;
    // Fatal, because Back means nothing after a failed parse.
    ASSERT_TRUE(TryParseIPv4(IpToStr(IP), Back));
    EXPECT_EQ(Back, IP);
  }
}

// The output is 64 bits wide, yet the accepted range is that of a signed 32-bit number: 2147483648
// is refused. Blanks may lead but not follow.
TEST(TryParseIntGrammar, SignsBasesAndLimits) {
  const struct {
    const char* Text;
    bool Ok;
    int64_t Value;
  } Cases[] = {
      {"0", true, 0},
      {"  42", true, 42},
      {"-42", true, -42},
      {"$FF", true, 255},
      {"0x10", true, 16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"2147483648", false, 0},
      {"42 ", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"0x", false, 0},
      {"1e3", false, 0},
  };
  for (const auto& C : Cases) {
    int64_t V = 99;
    EXPECT_EQ(TryParseIntGrammar(QString::fromLatin1(C.Text), V), C.Ok)
        << C.Text;
    // The value left behind after a refusal is not part of the contract.
    if (C.Ok) {
      EXPECT_EQ(V, C.Value) << C.Text;
    }
  }
}
