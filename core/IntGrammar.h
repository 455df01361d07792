#pragma once
// The integer grammar of address parts and INI values.

#include <QString>

#include <cstdint>

// Integer grammar shared by the address parts and the INI reader: leading
// blanks (U+0020), optional sign, decimal or "$"/"x"/"0x" hexadecimal, at
// least one digit, nothing after the digits, fits in 32 bits.
bool TryParseIntGrammar(const QString& Text, int64_t& Value);
bool TryParseIntGrammar(QStringView Text, int64_t& Value);
