// Streams a 64 MiB installer from a real page through selvo_update_chunk in
// 256 KiB and 1 MiB pieces, and writes the same bytes plainly to the same
// folder for comparison. Prints MB/s (10^6 bytes per second); --summary
// prints only the result line of 1 MiB pre-encoded pieces.
//
//   tools/test-world --display -- <build>/bench/update/bench_update [--summary]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/figure_line.hpp"
#include "update_world.hpp"

namespace {

constexpr std::uint64_t kTotal = 64ull << 20;

// Page body: `encode` says whether each piece is base64-encoded inside the
// timed loop (as a page that streams a file would) or beforehand.
std::string stream_script(const std::string& filename, std::uint64_t piece, bool encode) {
  return "const total = " + std::to_string(kTotal) + ", piece = " + std::to_string(piece) +
         ", encode = " + (encode ? "true" : "false") + ", filename = '" + filename +
         "';\n"
         "const invoke = window.__DESKWEB__.core.invoke;\n"
         "const toBase64 = bytes => { let s = ''; for (let i = 0; i < bytes.length; i += 8192)\n"
         "  s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192)); return btoa(s); };\n"
         "const raw = [];\n"
         "for (let k = 0; k < 4; k++) { const b = new Uint8Array(piece);\n"
         "  for (let i = 0; i < piece; i += 65536) crypto.getRandomValues(b.subarray(i, i + 65536)); raw.push(b); }\n"
         "const encoded = raw.map(toBase64);\n"
         "try {\n"
         "  await invoke('selvo_update_begin', {filename, total});\n"
         "  let received = 0;\n"
         "  const start = performance.now();\n"
         "  for (let n = 0; n * piece < total; n++)\n"
         "    received = await invoke('selvo_update_chunk', {data: encode ? toBase64(raw[n % 4]) : encoded[n % 4]});\n"
         "  return JSON.stringify({ms: performance.now() - start, received});\n"
         "} catch (e) { return JSON.stringify({error: String(e)}); }";
}

// The same amount of bytes written with one descriptor, piece by piece.
double plain_write_ms(const std::string& path, std::uint64_t piece) {
  std::vector<char> bytes(piece);
  std::mt19937_64 random(7);
  for (auto& b : bytes) b = static_cast<char>(random());
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  for (std::uint64_t done = 0; done < kTotal; done += piece) {
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ::close(fd);
      return -1;
    }
  }
  ::close(fd);
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ::unlink(path.c_str());
  return ms;
}

double mb_per_s(double ms) { return ms > 0 ? static_cast<double>(kTotal) / 1e6 / (ms / 1000.0) : 0; }

}  // namespace

int main(int argc, char** argv) {
  const bool summary = argc > 1 && std::string_view(argv[1]) == "--summary";
  int failures = 0;
  // The summary needs only the channel's own path: 1 MiB pieces, pre-encoded.
  const std::vector<std::uint64_t> pieces =
      summary ? std::vector<std::uint64_t>{1 << 20} : std::vector<std::uint64_t>{256 << 10, 1 << 20};
  const std::vector<bool> encodings = summary ? std::vector{false} : std::vector{false, true};
  auto ran = updatetest::run_app([&](updatetest::Page& page) {
    const std::string folder = updatetest::tmpdir() + "/selvo-update";
    if (!summary) std::printf("64 MiB installer, MB/s (10^6 B/s)\n");
    for (std::uint64_t piece : pieces) {
      double stream_ms[2] = {0, 0};
      for (bool encode : encodings) {
        const std::string name = "bench-" + std::to_string(piece) + ".deb";
        auto text = page.js(stream_script(name, piece, encode), std::chrono::minutes(3));
        const auto result = text ? fw::Json::parse(*text) : fw::Json{{"error", text.error()}};
        if (!result.contains("ms") || result["received"] != kTotal) {
          std::fprintf(stderr, "bench_update: %s\n", result.dump().c_str());
          ++failures;
          return;
        }
        stream_ms[encode] = result["ms"].get<double>();
        ::unlink((folder + "/" + name).c_str());
      }
      const double plain_ms = plain_write_ms(folder + "/plain.bin", piece);
      if (summary) {
        bench::print_figure_line("update streaming (1 MiB pieces)", bench::with_unit(mb_per_s(stream_ms[0]), "MB/s"),
                                 bench::with_unit(mb_per_s(plain_ms), "MB/s"), mb_per_s(stream_ms[0]),
                                 mb_per_s(plain_ms));
      } else {
        std::printf("chunk %4llu KiB: channel %7.1f (pre-encoded)  %7.1f (encoded in page)  plain write %8.1f\n",
                    static_cast<unsigned long long>(piece >> 10), mb_per_s(stream_ms[0]), mb_per_s(stream_ms[1]),
                    mb_per_s(plain_ms));
      }
    }
  });
  if (!ran) {
    std::fprintf(stderr, "bench_update: %s\n", ran.error().c_str());
    return 1;
  }
  return *ran == 0 && failures == 0 ? 0 : 1;
}
