#include "WebEscape.h"

#include <charconv>
#include <cmath>

void AppendHtml(std::string& Out, std::string_view Utf8) {
  for (const char C : Utf8) {
    switch (C) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '"':
        Out += "&quot;";
        break;
      case '\'':
        Out += "&#39;";
        break;
      default:
        Out += (unsigned char)C < 0x20 || C == 0x7F ? ' ' : C;
    }
  }
}

void AppendHtml(std::string& Out, const QString& Text) {
  const QByteArray Utf8 = Text.toUtf8();
  AppendHtml(Out, std::string_view(Utf8.constData(), size_t(Utf8.size())));
}

void AppendJsonString(std::string& Out, std::string_view Utf8) {
  static constexpr char Hex[] = "0123456789abcdef";
  Out += '"';
  for (size_t I = 0; I < Utf8.size(); ++I) {
    const unsigned char C = (unsigned char)Utf8[I];
    if (C == '"' || C == '\\') {
      Out += '\\';
      Out += char(C);
    } else if (C < 0x20 || C == '<' || C == '>' || C == '&') {
      Out += "\\u00";
      Out += Hex[C >> 4];
      Out += Hex[C & 15];
    } else if (C == 0xE2 && I + 2 < Utf8.size() &&
               (unsigned char)Utf8[I + 1] == 0x80 &&
               ((unsigned char)Utf8[I + 2] & 0xFE) == 0xA8) {
      // U+2028 and U+2029 end a line in older JavaScript.
      Out += (unsigned char)Utf8[I + 2] == 0xA8 ? "\\u2028" : "\\u2029";
      I += 2;
    } else {
      Out += char(C);
    }
  }
  Out += '"';
}

void AppendJsonString(std::string& Out, const QString& Text) {
  const QByteArray Utf8 = Text.toUtf8();
  AppendJsonString(Out,
                   std::string_view(Utf8.constData(), size_t(Utf8.size())));
}

void AppendJsonNumber(std::string& Out, double Value) {
  if (!std::isfinite(Value)) {
    Out += "null";
    return;
  }
  char Buffer[32];
  const auto R = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  Out.append(Buffer, R.ptr);
}
