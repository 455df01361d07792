#pragma once
// A gzip body (RFC 1952) by zlib, for scrapers that send
// "Accept-Encoding: gzip" (Prometheus does).

#include <QByteArray>

#include <string_view>

// The gzip stream of Data, compressed at zlib's fastest level: the
// exposition repeats its names and labels so much that the fastest level
// already takes it to a tenth, at a fraction of the CPU of the default.
QByteArray GzipCompress(std::string_view Data);
