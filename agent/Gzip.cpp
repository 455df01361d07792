#include "Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace {

std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
    S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t'))
    S.remove_suffix(1);
  return S;
}

std::string Lower(std::string_view S) {
  std::string L(S);
  for (char& C : L) C = char(std::tolower(static_cast<unsigned char>(C)));
  return L;
}

// The weight of a coding: "q=0" refuses it, no weight admits it.
double CodingWeight(std::string_view Params) {
  const std::string P = Lower(Trimmed(Params));
  const size_t Q = P.find("q=");
  if (Q == std::string::npos) return 1;
  return std::strtod(P.c_str() + Q + 2, nullptr);
}

}  // namespace

QByteArray GzipCompress(std::string_view Data) {
  z_stream Z{};
  // 15 window bits + 16: a gzip header and trailer instead of zlib's.
  if (deflateInit2(&Z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  QByteArray Out;
  Out.resize(qsizetype(deflateBound(&Z, uLong(Data.size()))));
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = uInt(Data.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = uInt(Out.size());
  const int Result = deflate(&Z, Z_FINISH);
  const uLong Written = Z.total_out;
  deflateEnd(&Z);
  if (Result != Z_STREAM_END) return {};
  Out.truncate(qsizetype(Written));
  return Out;
}

bool AcceptsGzip(std::string_view AcceptEncoding) {
  while (!AcceptEncoding.empty()) {
    const size_t Comma = AcceptEncoding.find(',');
    const std::string_view Item = AcceptEncoding.substr(0, Comma);
    AcceptEncoding = Comma == std::string_view::npos
                         ? std::string_view()
                         : AcceptEncoding.substr(Comma + 1);
    const size_t Semi = Item.find(';');
    const std::string Coding = Lower(Trimmed(Item.substr(0, Semi)));
    const double Weight = Semi == std::string_view::npos
                              ? 1
                              : CodingWeight(Item.substr(Semi + 1));
    if ((Coding == "gzip" || Coding == "x-gzip" || Coding == "*") && Weight > 0)
      return true;
  }
  return false;
}
