// The native cost of one streamed installer piece, from the message as
// WebKit hands it over to the answer text: reading the message, taking the
// bytes of `data`, appending them to the file with one open/append/close,
// and writing the answer. Two message shapes: the page API's, where the long
// text travels apart ({cmd, origin, json: "{}", texts: ["data", text]}),
// and one text with the call and a JSON text holding everything. The floor is the
// open/append/close of the same decoded bytes alone. Pieces of 1 MiB, 64 per
// run; figures in ms per MiB.
//
//   tools/test-world -- <build>/bench/chunk/bench_chunk [runs]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jsc/jsc.h>

#include "bench/figure_line.hpp"
#include "fw/command.hpp"
#include "message_payload.hpp"
#include "selvo/update_files.hpp"
#include "selvo/update_rules.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPieces = 64;
constexpr int kDistinct = 4;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Messages shaped as the relay posts them, each with 1 MiB of random bytes
// in base64, built by the engine itself so the strings are the engine's own.
std::vector<JSCValue*> make_messages(JSCContext* js, bool apart) {
  const char* source = R"((apart) => {
    const bytes = new Uint8Array(1 << 20);
    for (let i = 0; i < bytes.length; i += 65536) {
      const part = bytes.subarray(i, i + 65536);
      for (let j = 0; j < part.length; j++) part[j] = (Math.random() * 256) | 0;
    }
    const data = typeof bytes.toBase64 === 'function' ? bytes.toBase64()
        : btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
    const origin = 'https://app.example', cmd = 'selvo_update_chunk';
    if (apart) return {cmd, origin, json: '{}', texts: ['data', data]};
    return 'j' + origin + '\n' + cmd + '\n' + JSON.stringify({data});
  })";
  g_autoptr(JSCValue) make = jsc_context_evaluate(js, source, -1);
  std::vector<JSCValue*> messages;
  for (int k = 0; k < kDistinct; ++k)
    messages.push_back(jsc_value_function_call(make, G_TYPE_BOOLEAN, apart, G_TYPE_NONE));
  return messages;
}

// Everything the shell does natively for one piece, short of the progress
// event and the dispatch table. Answers the decoded size, or -1.
long long one_piece(JSCValue* message, const std::string& path, std::uint64_t& received) {
  std::string error;
  auto read = fw::detail::read_message(message, error);
  if (!read) return -1;
  const fw::CommandCall call(std::move(read->command), std::move(read->payload), std::nullopt, "main",
                             fw::CallOrigin{}, nullptr, nullptr, std::move(read->decoded));
  // As the command takes them: already decoded, or decoded here.
  std::string own;
  std::string_view bytes;
  if (auto ready = call.decoded_base64("data")) {
    bytes = *ready;
  } else {
    auto data = call.required_string_view("data");
    auto piece = data ? selvo::decode_base64(*data) : std::unexpected(data.error());
    if (!piece) return -1;
    own = std::move(*piece);
    bytes = own;
  }
  if (!selvo::append_chunk(path, bytes)) return -1;
  received += bytes.size();
  const std::string answer = fw::Json(received).dump();
  return answer.empty() ? -1 : static_cast<long long>(bytes.size());
}

}  // namespace

// Milliseconds per piece over kPieces pieces.
double stream_ms(const std::vector<JSCValue*>& messages, const std::string& path) {
  ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  std::uint64_t received = 0;
  const auto start = Clock::now();
  for (int n = 0; n < kPieces; ++n) {
    if (one_piece(messages[n % kDistinct], path, received) != (1 << 20)) return -1;
  }
  const double ms = ms_since(start) / kPieces;
  ::unlink(path.c_str());
  return ms;
}

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-chunk.bin";
  g_autoptr(JSCContext) js = jsc_context_new();
  const std::vector<JSCValue*> apart = make_messages(js, true), whole = make_messages(js, false);
  const std::string piece(1 << 20, 'x');

  std::vector<double> apart_ms, whole_ms, floor_ms;
  for (int run = 0; run <= runs; ++run) {  // run 0 warms up
    const double a = stream_ms(apart, path), w = stream_ms(whole, path);
    if (a < 0 || w < 0) {
      std::fprintf(stderr, "bench_chunk: a piece failed\n");
      return 1;
    }
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const auto start = Clock::now();
    for (int n = 0; n < kPieces; ++n) {
      if (!selvo::append_chunk(path, piece)) return 1;
    }
    const double f = ms_since(start) / kPieces;
    ::unlink(path.c_str());
    if (run == 0) continue;
    apart_ms.push_back(a);
    whole_ms.push_back(w);
    floor_ms.push_back(f);
  }
  for (JSCValue* message : apart) g_object_unref(message);
  for (JSCValue* message : whole) g_object_unref(message);
  bench::print_figure_line("native cost of a 1 MiB piece, page API", apart_ms, floor_ms, "ms", 2);
  bench::print_figure_line("native cost of a 1 MiB piece, one JSON text", whole_ms, floor_ms, "ms", 2);
  return 0;
}
