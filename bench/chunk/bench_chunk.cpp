// The native cost of one streamed installer piece, from the message as
// WebKit hands it over (a JavaScript object {cmd, origin, json}) to the
// answer text: reading the argument text, parsing it, taking `data`,
// decoding it, appending it to the file with one open/append/close, and
// writing the answer. The floor is the open/append/close of the same decoded
// bytes alone. Pieces of 1 MiB, 64 per run; figures in ms per MiB.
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
std::vector<JSCValue*> make_messages(JSCContext* js) {
  const char* source = R"((k) => {
    const bytes = new Uint8Array(1 << 20);
    for (let i = 0; i < bytes.length; i += 65536) {
      const part = bytes.subarray(i, i + 65536);
      for (let j = 0; j < part.length; j++) part[j] = (Math.random() * 256) | 0;
    }
    const data = typeof bytes.toBase64 === 'function' ? bytes.toBase64()
        : btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
    return {cmd: 'selvo_update_chunk', origin: 'https://app.example', json: JSON.stringify({data})};
  })";
  g_autoptr(JSCValue) make = jsc_context_evaluate(js, source, -1);
  std::vector<JSCValue*> messages;
  for (int k = 0; k < kDistinct; ++k) messages.push_back(jsc_value_function_call(make, G_TYPE_INT, k, G_TYPE_NONE));
  return messages;
}

// Everything the shell does natively for one piece, short of the progress
// event and the dispatch table. Answers the decoded size, or -1.
long long one_piece(JSCValue* message, const std::string& path, std::uint64_t& received) {
  std::string error;
  auto payload = fw::detail::read_payload(message, error);
  if (!payload) return -1;
  const fw::CommandCall call("selvo_update_chunk", std::move(*payload), std::nullopt, "main", fw::CallOrigin{},
                             nullptr, nullptr);
  auto data = call.required_string_view("data");
  if (!data) return -1;
  auto bytes = selvo::decode_base64(*data);
  if (!bytes || !selvo::append_chunk(path, *bytes)) return -1;
  received += bytes->size();
  const std::string answer = fw::Json(received).dump();
  return answer.empty() ? -1 : static_cast<long long>(bytes->size());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-chunk.bin";
  g_autoptr(JSCContext) js = jsc_context_new();
  const std::vector<JSCValue*> messages = make_messages(js);

  // The decoded pieces, for the floor.
  std::vector<std::string> decoded;
  for (JSCValue* message : messages) {
    std::string error;
    auto payload = fw::detail::read_payload(message, error);
    const auto* json = payload ? std::get_if<fw::Json>(&*payload) : nullptr;
    auto bytes = json ? selvo::decode_base64((*json)["data"].get<std::string>()) : std::unexpected("no data");
    if (!bytes || bytes->size() != (1u << 20)) {
      std::fprintf(stderr, "bench_chunk: cannot build the pieces\n");
      return 1;
    }
    decoded.push_back(std::move(*bytes));
  }

  std::vector<double> shell, floor, reading, parsing, decoding;
  for (int run = 0; run <= runs; ++run) {  // run 0 warms up
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    ::close(fd);
    std::uint64_t received = 0;
    auto start = Clock::now();
    for (int n = 0; n < kPieces; ++n) {
      if (one_piece(messages[n % kDistinct], path, received) < 0) {
        std::fprintf(stderr, "bench_chunk: a piece failed\n");
        return 1;
      }
    }
    const double shell_ms = ms_since(start) / kPieces;

    ::unlink(path.c_str());
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    start = Clock::now();
    for (int n = 0; n < kPieces; ++n) {
      if (!selvo::append_chunk(path, decoded[n % kDistinct])) return 1;
    }
    const double floor_ms = ms_since(start) / kPieces;
    ::unlink(path.c_str());

    // Where the time goes, stage by stage, on the same messages.
    double read_ms = 0, parse_ms = 0, decode_ms = 0;
    for (int n = 0; n < kPieces / 4; ++n) {
      g_autoptr(JSCValue) json = jsc_value_object_get_property(messages[n % kDistinct], "json");
      auto t = Clock::now();
      g_autoptr(GBytes) text = jsc_value_to_string_as_bytes(json);
      read_ms += ms_since(t);
      gsize size = 0;
      const auto* chars = static_cast<const char*>(g_bytes_get_data(text, &size));
      t = Clock::now();
      std::string error;
      auto payload = fw::detail::read_payload(messages[n % kDistinct], error);
      parse_ms += ms_since(t);
      const auto& data = std::get<fw::Json>(*payload)["data"].get_ref<const std::string&>();
      t = Clock::now();
      auto bytes = selvo::decode_base64(data);
      decode_ms += ms_since(t);
      if (!bytes || size == 0 || chars == nullptr) return 1;
    }
    if (run == 0) continue;
    shell.push_back(shell_ms);
    floor.push_back(floor_ms);
    reading.push_back(read_ms / (kPieces / 4));
    parsing.push_back(parse_ms / (kPieces / 4) - read_ms / (kPieces / 4));
    decoding.push_back(decode_ms / (kPieces / 4));
  }
  for (JSCValue* message : messages) g_object_unref(message);

  std::printf("stages per MiB: engine string to bytes %s, argument parse %s, base64 decode %s\n",
              bench::spread(reading, "ms", 2).c_str(), bench::spread(parsing, "ms", 2).c_str(),
              bench::spread(decoding, "ms", 2).c_str());
  bench::print_figure_line("native cost of one 1 MiB piece", shell, floor, "ms", 2);
  return 0;
}
