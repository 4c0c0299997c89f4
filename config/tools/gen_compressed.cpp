// Build-time generator: brotli-compresses a front-end file into a C++ array.
//   selvo_compress_gen INPUT OUTPUT SYMBOL
#include <brotli/encode.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "byte_array_writer.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: selvo_compress_gen INPUT OUTPUT SYMBOL\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  const std::vector<std::uint8_t> plain{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
  std::size_t packed_size = packed.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, plain.size(), plain.data(),
                             &packed_size, packed.data())) {
    std::cerr << argv[1] << ": brotli compression failed\n";
    return 1;
  }
  packed.resize(packed_size);
  return selvo::gen::write_byte_array(argv[2], argv[3], packed, argv[1]) ? 0 : 1;
}
