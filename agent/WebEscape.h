#pragma once
// Text from the INI file or the network made safe for the place it goes
// to. Everything is written as UTF-8 into one growing string, so a page of
// 2000 targets costs one allocation now and then rather than one per cell.

#include <QString>

#include <string>
#include <string_view>

// HTML text and quoted attribute values, and the text and attributes of
// SVG (XML): & < > " ' become entities; control characters, which XML does
// not allow, become blanks.
void AppendHtml(std::string& Out, const QString& Text);
void AppendHtml(std::string& Out, std::string_view Utf8);
// A JSON string with its quotes: " \ and control characters escaped, and
// < > & U+2028 U+2029 as \u escapes, so the text stays inert wherever a
// document is embedded or evaluated.
void AppendJsonString(std::string& Out, const QString& Text);
void AppendJsonString(std::string& Out, std::string_view Utf8);
// A JSON number, shortest form that reads back the same; null when it is
// not finite.
void AppendJsonNumber(std::string& Out, double Value);
