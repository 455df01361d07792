// The address input: what the user types or pastes into the address edit,
// and the first column of an imported list (ParseAddressInput,
// IsValidAddress, ParseTcpPort).
#include "AddressInput.h"
#include "FuzzSupport.h"
#include "IpAddress.h"

namespace {

bool IsRefusal(const QString& Message) {
  return Message.startsWith(QStringLiteral("Ungültige Adresse: \"")) ||
         Message.startsWith(QStringLiteral("Ungültiger Bereich: \"")) ||
         Message.startsWith(QStringLiteral("Bereich \""));
}

// One part as the parser sees it: nothing it would split at or trim, and no
// hyphen that could make it a range.
bool IsPlainPart(const QString& Text) {
  for (const QChar C : Text)
    if (C.unicode() <= 0x20 || C == QLatin1Char(',') || C == QLatin1Char(';') ||
        C == QLatin1Char('-'))
      return false;
  return !Text.isEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** Argv) {
  fuzz::InitQt(*Argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString Text = fuzz::Utf8Text(Data, Size);

  QStringList Addresses;
  bool Refused = false;
  try {
    Addresses = ParseAddressInput(Text);
  } catch (const EAddressInputError& E) {
    Refused = true;
    FUZZ_CHECK(IsRefusal(E.Message()));
    FUZZ_CHECK_EQ(E.Message().toUtf8(), QByteArray(E.what()));
  }

  if (!Refused) {
    // Every address is one the program can monitor, and the list written
    // out as the user could type it reads back the same.
    for (const QString& A : Addresses) FUZZ_CHECK(IsValidAddress(A));
    FUZZ_CHECK_EQ(ParseAddressInput(Addresses.join(QStringLiteral(", "))),
                  Addresses);
  }

  // A single part is taken as it stands (an IPv6 literal in its canonical
  // form) exactly when it is a valid address.
  if (IsPlainPart(Text)) {
    FUZZ_CHECK_EQ(IsValidAddress(Text), !Refused);
    if (!Refused) FUZZ_CHECK_EQ(Addresses, QStringList{CanonicalAddress(Text)});
  }

  // A smaller limit reads the same list up to it and says when it cut;
  // what it refuses, the whole read refuses too.
  const qsizetype Limit = Size > 0 ? Data[0] % 16 : 0;
  try {
    const TAddressList Cut = ParseAddressList(Text, Limit);
    FUZZ_CHECK(Cut.Addresses.size() <= Limit);
    if (!Refused) {
      FUZZ_CHECK_EQ(Cut.Addresses, Addresses.mid(0, Limit));
      FUZZ_CHECK_EQ(Cut.Truncated, Addresses.size() > Limit);
    }
  } catch (const EAddressInputError& E) {
    FUZZ_CHECK(Refused);
    FUZZ_CHECK(IsRefusal(E.Message()));
  }

  uint16_t Port = 0;
  if (ParseTcpPort(Text, Port)) FUZZ_CHECK(Port >= 1);
  return 0;
}
