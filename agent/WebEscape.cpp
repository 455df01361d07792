/*
 * Escapes UTF-8 and UTF-16 text for HTML or JSON and appends it to a string the caller owns. The
 * public text functions pick an escape table and hand it to AppendUtf8 or AppendUtf16. These split
 * the text into ASCII stretches, which AppendAscii looks up in the table, and characters from 0x80
 * up, which they handle themselves. The output string is not cleared first, so calls in a row
 * build up one document.
 */
#include "WebEscape.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

// What an ASCII character becomes; null: itself.
using TEscapes = std::array<const char*, 128>;

constexpr TEscapes HtmlEscapes = [] {
  // The braces set the whole table to null, so a character not listed below is copied unchanged.
  TEscapes E{};
  for (int C = 0; C < 0x20; ++C) E[C] = " ";
  E[0x7F] = " ";
  E['&'] = "&amp;";
  E['<'] = "&lt;";
  E['>'] = "&gt;";
  E['"'] = "&quot;";
  E['\''] = "&#39;";
  return E;
}();

constexpr TEscapes JsonEscapes = [] {
  TEscapes E{};
  constexpr const char* Controls[] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005",
      "\\u0006", "\\u0007", "\\u0008", "\\u0009", "\\u000a", "\\u000b",
      "\\u000c", "\\u000d", "\\u000e", "\\u000f", "\\u0010", "\\u0011",
      "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d",
      "\\u001e", "\\u001f"};
  // JSON requires escapes only below 0x20, so 0x7F stays as it is here, unlike in HtmlEscapes.
  for (int C = 0; C < 0x20; ++C) E[C] = Controls[C];
  E['"'] = "\\\"";
  E['\\'] = "\\\\";
  E['<'] = "\\u003c";
  E['>'] = "\\u003e";
  E['&'] = "\\u0026";
  return E;
}();

// ASCII characters as they are, in one step.
void AppendRun(std::string& Out, const unsigned char* Begin,
               const unsigned char* End) {
  Out.append(reinterpret_cast<const char*>(Begin), size_t(End - Begin));
}
void AppendRun(std::string& Out, const char16_t* Begin, const char16_t* End) {
  const size_t Old = Out.size();
  Out.resize(Old + size_t(End - Begin));
  char* To = Out.data() + Old;
  for (const char16_t* P = Begin; P < End; ++P) *To++ = char(*P);
}

// ASCII characters, each escaped as Escapes says.
template <typename TChar>
void AppendAscii(std::string& Out, const TChar* Begin, const TChar* End,
                 const TEscapes& Escapes) {
  // Run marks the first character not yet written. For "a<b" with HtmlEscapes the loop writes "a"
  // and "&lt;", and the last AppendRun adds "b". Characters must be below 0x80, or the lookup
  // leaves the 128 entries of the table.
  const TChar* Run = Begin;
  for (const TChar* P = Begin; P < End; ++P) {
    const char* E = Escapes[size_t(*P)];
    if (!E) continue;
    AppendRun(Out, Run, P);
    Out += E;
    Run = P + 1;
  }
  AppendRun(Out, Run, End);
}

// Expects C from 0x80 up, since ASCII is written before this is reached. The lead byte takes the
// top bits, the bytes after it six bits each: U+20AC becomes 0xE2 0x82 0xAC.
void AppendCodePoint(std::string& Out, char32_t C) {
  if (C < 0x800) {
    Out += char(0xC0 | (C >> 6));
  } else {
    if (C < 0x10000) {
      Out += char(0xE0 | (C >> 12));
    } else {
      Out += char(0xF0 | (C >> 18));
      Out += char(0x80 | ((C >> 12) & 0x3F));
    }
    Out += char(0x80 | ((C >> 6) & 0x3F));
  }
  Out += char(0x80 | (C & 0x3F));
}

// UTF-16 straight into escaped UTF-8, without a converted copy: the texts
// of a page of 2000 targets are mostly ASCII. A lone surrogate becomes
// U+FFFD; Json escapes U+2028 and U+2029.
void AppendUtf16(std::string& Out, const QString& Text, const TEscapes& Escapes,
                 bool Json) {
  const char16_t* P = reinterpret_cast<const char16_t*>(Text.utf16());
  const char16_t* End = P + Text.size();
  while (P < End) {
    const char16_t* Ascii = P;
    while (P < End && *P < 0x80) ++P;
    AppendAscii(Out, Ascii, P, Escapes);
    if (P == End) break;
    char32_t C = *P++;
    // P < End is tested before *P is read, because a high surrogate may be the last unit. The pair
    // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    if (C >= 0xD800 && C <= 0xDBFF && P < End && *P >= 0xDC00 && *P <= 0xDFFF) {
      C = 0x10000 + ((C - 0xD800) << 10) + (*P++ - 0xDC00);
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      C = 0xFFFD;
    }
    if (Json && (C == 0x2028 || C == 0x2029)) {
      Out += C == 0x2028 ? "\\u2028" : "\\u2029";
      continue;
    }
    AppendCodePoint(Out, C);
  }
}

void AppendUtf8(std::string& Out, std::string_view Utf8,
                const TEscapes& Escapes, bool Json) {
  const unsigned char* P = reinterpret_cast<const unsigned char*>(Utf8.data());
  const unsigned char* End = P + Utf8.size();
  while (P < End) {
    const unsigned char* Ascii = P;
    while (P < End && *P < 0x80) ++P;
    AppendAscii(Out, Ascii, P, Escapes);
    if (P == End) break;
    // U+2028 and U+2029 end a line in older JavaScript.
    if (Json && *P == 0xE2 && End - P >= 3 && P[1] == 0x80 &&
        (P[2] & 0xFE) == 0xA8) {
      Out += P[2] == 0xA8 ? "\\u2028" : "\\u2029";
      P += 3;
      continue;
    }
    // Bytes from 0x80 up are copied without decoding, so the output is valid UTF-8 only if the
    // input was.
    Out += char(*P++);
  }
}

}  // namespace

void AppendHtml(std::string& Out, std::string_view Utf8) {
  AppendUtf8(Out, Utf8, HtmlEscapes, false);
}

void AppendHtml(std::string& Out, const QString& Text) {
  AppendUtf16(Out, Text, HtmlEscapes, false);
}

void AppendJsonString(std::string& Out, std::string_view Utf8) {
  Out += '"';
  AppendUtf8(Out, Utf8, JsonEscapes, true);
  Out += '"';
}

void AppendJsonString(std::string& Out, const QString& Text) {
  Out += '"';
  AppendUtf16(Out, Text, JsonEscapes, true);
  Out += '"';
}

void AppendJsonNumber(std::string& Out, double Value) {
  if (!std::isfinite(Value)) {
    Out += "null";
    return;
  }
  // The shortest form of a double has at most 24 characters, as in "-2.2250738585072014e-308", so
  // it fits. to_chars ignores the locale and writes a decimal point, as JSON needs.
  char Buffer[32];
  const auto R = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  Out.append(Buffer, R.ptr);
}
