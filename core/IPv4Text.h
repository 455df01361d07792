#pragma once
// IPv4 addresses as text: dotted text to a number and back, and the trim
// every reader of an address text applies.

#include <QString>

#include <cstdint>

// "%d.%d.%d.%d", first octet from the most significant byte.
QString IpToStr(uint32_t IP);
// The same appended to Text (a line being built).
void AppendIpText(QString& Text, uint32_t IP);

// Dotted IPv4 text to a number. Each of the four parts: leading blanks, an
// optional sign, decimal digits or hexadecimal after "$", "x" or "0x"; no
// octal; 0…255. Surrounding characters of code <= 32 are trimmed first.
bool TryParseIPv4(const QString& Text, uint32_t& IP);

// An address text as every reader takes it: the characters of code <= 32
// (blanks, tabs, line ends, NUL) off both ends.
QString TrimAddressText(const QString& Text);
