// Typed address input: lists, ranges, host names and the four refusals.
#include <gtest/gtest.h>

#include "AddressInput.h"
#include "QtPrinters.h"

namespace {

// Puts typed text through the address parser and the single-address check, and compares the
// resulting list, the verdict or the exact refusal message. ParseOrMessage turns the exception
// into a flag and a list of one message, so accepted and refused input fit into one table. In a
// row, Count decides how the rest is read: at -1 First is the message, at 0 both texts are unused,
// and above 0 they are the ends of the list. One bad part refuses the whole input, even after good
// addresses.
struct TParseCase {
  const char* Input;
  int Count;          // expected number of addresses; -1 = refused
  const char* First;  // first and last address, or the refusal message
  const char* Last;
};

QString U(const char* Text) { return QString::fromUtf8(Text); }

// Parses and gives back the list or, when refused, the message alone.
QStringList ParseOrMessage(const QString& Input, bool& Refused) {
  // Cleared first, so a value left by the caller cannot pass for a refusal.
  Refused = false;
  try {
    return ParseAddressInput(Input);
  } catch (const EAddressInputError& E) {
    Refused = true;
    return {E.Message()};
  }
}

TEST(ParseAddressInput, ExpandsListsRangesAndRefusesBadParts) {
  const TParseCase Cases[] = {
      {"", 0, nullptr, nullptr},
      {" \t\r\n ,;", 0, nullptr, nullptr},
      {"10.0.0.1, 10.0.0.2;10.0.0.3", 3, "10.0.0.1", "10.0.0.3"},
      {" ,; 10.0.0.7 ;, ", 1, "10.0.0.7", "10.0.0.7"},
      {"10.0.0.1\n10.0.0.2\r\n10.0.0.3\t10.0.0.4", 4, "10.0.0.1", "10.0.0.4"},
      {"192.168.1.10-20", 11, "192.168.1.10", "192.168.1.20"},
      {"192.168.1.10-10", 1, "192.168.1.10", "192.168.1.10"},
      {"192.168.1.10-192.168.1.20", 11, "192.168.1.10", "192.168.1.20"},
      {"10.0.0.250-10.0.1.5", 12, "10.0.0.250", "10.0.1.5"},
      {"10.0.0.0-10.0.3.255", 1024, "10.0.0.0", "10.0.3.255"},
      {"10.0.0.0-10.0.4.0", -1,
       "Bereich \"10.0.0.0-10.0.4.0\" ist zu groß (höchstens 1024 Adressen).",
       nullptr},
      {"0.0.0.0-255.255.255.255", -1,
       "Bereich \"0.0.0.0-255.255.255.255\" ist zu groß (höchstens 1024 "
       "Adressen).",
       nullptr},
      {"192.168.1.20-10", -1,
       "Bereich \"192.168.1.20-10\": die Endadresse liegt vor der "
       "Startadresse.",
       nullptr},
      {"192.168.1.10-256", -1, "Ungültiger Bereich: \"192.168.1.10-256\"",
       nullptr},
      {"192.168.1.10-", -1, "Ungültiger Bereich: \"192.168.1.10-\"", nullptr},
      {"192.168.1.10--5", -1, "Ungültiger Bereich: \"192.168.1.10--5\"",
       nullptr},
      {"192.168.1.10-abc", -1, "Ungültiger Bereich: \"192.168.1.10-abc\"",
       nullptr},
      // Blanks around the hyphen make three parts; the lone hyphen fails.
      {"192.168.1.10 - 20", -1, "Ungültige Adresse: \"-\"", nullptr},
      {"router-halle2", 1, "router-halle2", "router-halle2"},
      {"NAS-Buero.fritz.box", 1, "NAS-Buero.fritz.box", "NAS-Buero.fritz.box"},
      {"-router", -1, "Ungültige Adresse: \"-router\"", nullptr},
      {".router", -1, "Ungültige Adresse: \".router\"", nullptr},
      {"srv_01", 1, "srv_01", "srv_01"},
      {"1.2.3", -1, "Ungültige Adresse: \"1.2.3\"", nullptr},
      {"256.1.1.1", -1, "Ungültige Adresse: \"256.1.1.1\"", nullptr},
      {"1.2.3.4.5", -1, "Ungültige Adresse: \"1.2.3.4.5\"", nullptr},
      {"1.2.3.4a", 1, "1.2.3.4a", "1.2.3.4a"},
      {"10.0.0.1 10.0.0.1", 2, "10.0.0.1", "10.0.0.1"},
      {"ok.example, b@d", -1, "Ungültige Adresse: \"b@d\"", nullptr},
      {"10.0.0.1, 10.0.0.9-3", -1,
       "Bereich \"10.0.0.9-3\": die Endadresse liegt vor der Startadresse.",
       nullptr},
  };
  for (const TParseCase& C : Cases) {
    SCOPED_TRACE(C.Input);
    bool Refused = false;
    const QStringList Result = ParseOrMessage(U(C.Input), Refused);
    if (C.Count < 0) {
      EXPECT_TRUE(Refused);
      EXPECT_EQ(Result, QStringList{U(C.First)});
      continue;
    }
    ASSERT_FALSE(Refused) << Result.value(0).toStdString();
    ASSERT_EQ(Result.size(), C.Count);
    // An empty list has no first or last element to compare.
    if (C.Count == 0) continue;
    EXPECT_EQ(Result.first(), U(C.First));
    EXPECT_EQ(Result.last(), U(C.Last));
  }
}

TEST(ParseAddressInput, RangeMembersAreConsecutiveAcrossOctets) {
  const QStringList Result =
      ParseAddressInput(QStringLiteral("10.0.0.254-10.0.1.1"));
  EXPECT_EQ(Result,
            (QStringList{"10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1"}));
}

TEST(ParseAddressInput, SingleAddressesStayAsTypedRangesAreNormalised) {
  // A single part keeps its letter case and form; range members are
  // written in plain dotted form.
  EXPECT_EQ(ParseAddressInput(QStringLiteral("Router.LOCAL")),
            QStringList{"Router.LOCAL"});
  // Leading zeros are read as decimal, so 010 means 10 and not the octal 8.
  EXPECT_EQ(ParseAddressInput(QStringLiteral("010.000.000.001-2")),
            (QStringList{"10.0.0.1", "10.0.0.2"}));
}

TEST(ParseAddressInput, WhatIsTheMessageInUtf8) {
  try {
    ParseAddressInput(QStringLiteral("10.0.0.1-300"));
    // Reached only when the call above returns normally, so a missing exception fails the test.
    FAIL() << "no refusal";
  } catch (const std::runtime_error& E) {
    // Caught through the standard base class, so a caller that knows nothing of the special type
    // still gets the full German text.
    EXPECT_EQ(QString::fromUtf8(E.what()),
              QStringLiteral("Ungültiger Bereich: \"10.0.0.1-300\""));
  }
}

TEST(IsValidAddress, DecidesBetweenIPv4HostNameAndNothing) {
  const struct {
    QString Text;
    bool Valid;
  } Cases[] = {
      {"", false},
      {"192.168.1.1", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"1.2.3", false},
      {"256.1.1.1", false},
      {"1.2.3.4.5", false},
      {"1..2.3", false},
      {"1.2.3.4a", true},
      {"router-halle2", true},
      {"srv_01.lan", true},
      {"-router", false},
      {".router", false},
      {"router.", true},
      {"a..b", true},
      {"host name", false},
      {"h\u00f6st", false},
      {"host:80", false},
      {QString(253, QLatin1Char('a')), true},
      {QString(254, QLatin1Char('a')), false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text.toStdString());
    EXPECT_EQ(IsValidAddress(C.Text), C.Valid);
  }
}

}  // namespace
