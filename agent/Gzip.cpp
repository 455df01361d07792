#include "Gzip.h"

#include <libdeflate.h>

#include <memory>

QByteArray GzipCompress(std::string_view Data) {
  const std::unique_ptr<libdeflate_compressor,
                        decltype(&libdeflate_free_compressor)>
      Compressor(libdeflate_alloc_compressor(1), &libdeflate_free_compressor);
  if (!Compressor) return {};
  QByteArray Out;
  Out.resize(
      qsizetype(libdeflate_gzip_compress_bound(Compressor.get(), Data.size())));
  const size_t Written =
      libdeflate_gzip_compress(Compressor.get(), Data.data(), Data.size(),
                               Out.data(), size_t(Out.size()));
  if (Written == 0) return {};
  Out.truncate(qsizetype(Written));
  Out.squeeze();  // the bound is about the size of the text, the page a tenth
  return Out;
}
