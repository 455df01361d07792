#pragma once
// A gzip body (RFC 1952) by libdeflate, for scrapers that send
// "Accept-Encoding: gzip" (Prometheus does).

#include <QByteArray>

#include <string_view>

// The gzip stream of Data, compressed at libdeflate's fastest level: the
// exposition repeats its names and labels so much that the fastest level
// already takes it to a tenth, at a fraction of the CPU of the default
// (and about two thirds of that of zlib's fastest level, whose stream is
// larger). Empty when memory runs out.
QByteArray GzipCompress(std::string_view Data);
