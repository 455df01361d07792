#include "Gzip.h"

#include <zlib.h>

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
  Out.squeeze();  // the bound is about the size of the text, the page a tenth
  return Out;
}
