/*
 * Decodes one complete brotli stream held in memory, collecting the output through a fixed stack
 * buffer. Partial output is dropped on failure, so a caller gets the whole text or nothing.
 */
#include <brotli/decode.h>

#include <memory>

#include "fw/assets.hpp"

namespace fw {

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> data) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::string out;
  const std::uint8_t* next_in = data.data();
  std::size_t avail_in = data.size();
  std::uint8_t chunk[16384];
  for (;;) {
    // Only the output window starts over on each pass; next_in and avail_in carry the read
    // position forward.
    std::uint8_t* next_out = chunk;
    std::size_t avail_out = sizeof chunk;
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Append before testing the result, because the pass that reports success may also have
    // written bytes.
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - avail_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Trailing bytes after the stream's end mean the buffer is not one stream.
        if (avail_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace fw
