// Streams a 64 MiB installer from a real page through selvo_update_chunk in
// 1 MiB pieces, as a panel does: each piece base64-encoded in the loop
// (Uint8Array.prototype.toBase64 where the engine has it) and the progress
// event listened to. In the same run, two floors:
//   - WebKit carrying the same texts from the page to a script-message
//     handler of the default world that answers at once (no native work);
//   - the same decoded bytes written with one open/append/close per piece.
// The three alternate in each run; MB/s = 10^6 decoded bytes per second.
//
//   tools/test-world --display -- <build>/bench/update/bench_update [runs]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "bench/figure_line.hpp"
#include "update_world.hpp"

namespace {

constexpr std::uint64_t kTotal = 64ull << 20;
constexpr std::uint64_t kPiece = 1ull << 20;

// Page body shared by both page runs: `send` takes one base64 text.
std::string stream_script(const std::string& setup, const std::string& send) {
  return "const total = " + std::to_string(kTotal) + ", piece = " + std::to_string(kPiece) +
         ";\n"
         "const toBase64 = typeof Uint8Array.prototype.toBase64 === 'function' ? (b) => b.toBase64()\n"
         "  : (b) => { let s = ''; for (let i = 0; i < b.length; i += 8192)\n"
         "      s += String.fromCharCode.apply(null, b.subarray(i, i + 8192)); return btoa(s); };\n"
         "const raw = [];\n"
         "for (let k = 0; k < 4; k++) { const b = new Uint8Array(piece);\n"
         "  for (let i = 0; i < piece; i += 65536) crypto.getRandomValues(b.subarray(i, i + 65536)); raw.push(b); }\n"
         "try {\n" +
         setup +
         "  let received = 0;\n"
         "  const start = performance.now();\n"
         "  for (let n = 0; n * piece < total; n++) received = await " +
         send +
         "(toBase64(raw[n % 4]));\n"
         "  return JSON.stringify({ms: performance.now() - start, received});\n"
         "} catch (e) { return JSON.stringify({error: String(e)}); }";
}

std::string shell_script(const std::string& filename) {
  return stream_script(
      "  const api = window.__DESKWEB__;\n"
      "  let shown = -1;\n"
      "  const unlisten = await api.event.listen('selvo://update-progress', (e) => { shown = e.payload.percent; });\n"
      "  await api.core.invoke('selvo_update_begin', {filename: '" +
          filename +
          "', total});\n"
          "  const chunk = async (data) => { const r = await api.core.invoke('selvo_update_chunk', {data});\n"
          "    return r; };\n",
      "chunk");
}

std::string carry_script() {
  return stream_script(
      "  const carry = async (data) => { await window.webkit.messageHandlers.bench_carry.postMessage(data);\n"
      "    return data.length; };\n",
      "carry");
}

gboolean answer_at_once(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  g_autoptr(JSCValue) nothing = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, nothing);
  return TRUE;
}

// The same decoded bytes, one open/append/close per piece.
double plain_write_ms(const std::string& path) {
  std::vector<char> bytes(kPiece);
  std::mt19937_64 random(7);
  for (auto& b : bytes) b = static_cast<char>(random());
  ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t done = 0; done < kTotal; done += kPiece) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    ::close(fd);
  }
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ::unlink(path.c_str());
  return ms;
}

double mb_per_s(double ms) { return ms > 0 ? static_cast<double>(kTotal) / 1e6 / (ms / 1000.0) : 0; }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int failures = 0;
  std::vector<double> shell, carried, written;
  auto ran = updatetest::run_app([&](updatetest::Page& page) {
    const std::string folder = updatetest::tmpdir() + "/selvo-update";
    auto added = page.window.with_webview([](WebKitWebView* webview) {
      WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(webview);
      g_signal_connect(content, "script-message-with-reply-received::bench_carry", G_CALLBACK(answer_at_once),
                       nullptr);
      webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench_carry", nullptr);
    });
    if (!added) {
      std::fprintf(stderr, "bench_update: %s\n", added.error().c_str());
      ++failures;
      return;
    }
    const auto page_run = [&](const std::string& script) -> double {
      auto text = page.js(script, std::chrono::minutes(3));
      const auto result = text ? fw::Json::parse(*text, nullptr, false) : fw::Json{{"error", text.error()}};
      if (!result.is_object() || !result.contains("ms") || result["received"].get<double>() <= 0) {
        std::fprintf(stderr, "bench_update: %s\n", result.dump().c_str());
        ++failures;
        return -1;
      }
      return result["ms"].get<double>();
    };
    for (int run = 0; run <= runs && failures == 0; ++run) {  // run 0 warms up
      const std::string name = "bench-" + std::to_string(run) + ".deb";
      const double shell_ms = page_run(shell_script(name));
      ::unlink((folder + "/" + name).c_str());
      const double carry_ms = page_run(carry_script());
      const double write_ms = plain_write_ms(folder + "/plain.bin");
      if (failures != 0 || write_ms < 0) break;
      std::fprintf(stderr, "run %d%s: shell %.1f MB/s, carried %.1f MB/s, written %.1f MB/s\n", run,
                   run == 0 ? " (warm-up)" : "", mb_per_s(shell_ms), mb_per_s(carry_ms), mb_per_s(write_ms));
      if (run == 0) continue;
      shell.push_back(mb_per_s(shell_ms));
      carried.push_back(mb_per_s(carry_ms));
      written.push_back(mb_per_s(write_ms));
    }
  });
  if (!ran || *ran != 0 || failures != 0) {
    if (!ran) std::fprintf(stderr, "bench_update: %s\n", ran.error().c_str());
    return 1;
  }
  bench::print_figure_line("update streaming 1 MiB vs WebKit carrying", shell, carried, "MB/s");
  bench::print_figure_line("update streaming 1 MiB vs plain writes", shell, written, "MB/s");
  return 0;
}
