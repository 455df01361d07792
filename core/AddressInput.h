#pragma once
// What the user types into the address and port edits, and what the first
// column of an imported target list holds: single addresses (IPv4, IPv6,
// host names), lists and IPv4 ranges, and a TCP port.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

// Raised by ParseAddressInput; what() is the German message in UTF-8.
class EAddressInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  QString Message() const { return QString::fromUtf8(what()); }
};

// What separates addresses in typed input: comma, semicolon, blank, tab and
// line ends.
bool IsAddressSeparator(QChar C);

// No input yields more addresses than can be monitored at once.
constexpr qsizetype MaxInputAddresses = 2000;

struct TAddressList {
  QStringList Addresses;
  // The input held more than the limit; the rest was not read.
  bool Truncated = false;
};

// Expands typed input (addresses separated by commas, semicolons, blanks or
// line breaks; IPv4 ranges "a.b.c.d-e" or "a.b.c.d-a.b.c.e", at most 1024
// addresses each) into single addresses in input order: IPv4 addresses and
// host names as typed, IPv6 literals in their canonical form (IpAddress.h),
// a range that begins with an IPv6 address refused as an invalid range.
// Stops once Limit
// addresses are there: time and memory stay bounded by the limit, however
// long the input. An empty text gives an empty list. Throws
// EAddressInputError with one of the four German refusal messages (for
// what was read before the limit); never returns a list with an invalid
// part.
TAddressList ParseAddressList(const QString& Text,
                              qsizetype Limit = MaxInputAddresses);
// The addresses of ParseAddressList with the default limit.
QStringList ParseAddressInput(const QString& Text);

// A dotted IPv4 address, an IPv6 literal (also with a zone or in brackets),
// or a host name of letters, digits, ".", "-", "_" (at most 253 characters,
// not beginning with "." or "-").
bool IsValidAddress(const QString& Text);

// The trimmed text as a TCP port from 1 to 65535; false otherwise.
bool ParseTcpPort(const QString& Text, uint16_t& Port);
// What the user is told when ParseTcpPort refuses a TCP check's port.
extern const char* const TcpPortRefusal;
