// Several windows updating at once: each webview streams into a download of
// its own, one that began nothing has none, and a closed window's download
// goes with it.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdint>
#include <future>
#include <string>

#include "update_world.hpp"

namespace {

using updatetest::Answer;
using updatetest::Page;

constexpr std::uint64_t kTotal = 32ull << 20;
constexpr std::uint64_t kPiece = 512ull << 10;

std::string folder() { return updatetest::tmpdir() + "/selvo-update"; }

// Makes kTotal random bytes in the page and keeps them for kSendPiece, then
// begins `filename` with their size; answers {path, sha256} of what the page
// is going to send.
std::string prepare_script(const std::string& filename) {
  return "const total = " + std::to_string(kTotal) + ", piece = " + std::to_string(kPiece) +
         ";\n"
         "const bytes = new Uint8Array(total);\n"
         "for (let i = 0; i < total; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));\n"
         "const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));\n"
         "const sha256 = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');\n"
         "window.__stream = {bytes, piece, next: 0};\n"
         "try {\n"
         "  const path = await window.__DESKWEB__.core.invoke('selvo_update_begin', {filename: " +
         fw::Json(filename).dump() +
         ", total});\n"
         "  return JSON.stringify({path, sha256});\n"
         "} catch (e) { return JSON.stringify({error: String(e)}); }";
}

// Sends the page's next piece; answers the chunk's answer (or its error) as JSON.
constexpr const char* kSendPiece =
    "const s = window.__stream;\n"
    "const data = s.bytes.subarray(s.next * s.piece, (s.next + 1) * s.piece).toBase64();\n"
    "s.next++;\n"
    "try { return JSON.stringify(await window.__DESKWEB__.core.invoke('selvo_update_chunk', {data})); }\n"
    "catch (e) { return JSON.stringify(String(e)); }";

std::string sha256_of(const std::string& bytes) {
  g_autofree char* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                                     reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  return hex;
}

void expect_error(const Answer& answer, const std::string& error) {
  EXPECT_FALSE(answer.ok) << answer.value;
  EXPECT_EQ(answer.error, error);
}

TEST(UpdateWindows, TwoWindowsStreamingAtOnceEachGetTheirOwnFile) {
  auto ran = updatetest::run_app([](Page& main) {
    auto left = updatetest::open_panel_window(main, "left");
    ASSERT_TRUE(left) << left.error();
    auto right = updatetest::open_panel_window(main, "right");
    ASSERT_TRUE(right) << right.error();

    struct Sent {
      std::string path, sha256;
    } sent[2];
    for (int side = 0; side < 2; ++side) {
      const Page& page = side == 0 ? *left : *right;
      auto prepared = page.js(prepare_script(side == 0 ? "left.exe" : "right.exe"));
      ASSERT_TRUE(prepared) << prepared.error();
      const fw::Json json = fw::Json::parse(*prepared);
      ASSERT_TRUE(json.contains("path")) << json.dump();
      sent[side] = {json["path"], json["sha256"]};
    }
    EXPECT_EQ(sent[0].path, folder() + "/left.exe");
    EXPECT_EQ(sent[1].path, folder() + "/right.exe");

    // Both windows have begun; each round has a piece of each in flight at once.
    const std::uint64_t pieces = kTotal / kPiece;
    for (std::uint64_t n = 0; n < pieces; ++n) {
      auto left_sent = std::async(std::launch::async, [&] { return left->js(kSendPiece); });
      const auto right_answer = right->js(kSendPiece);
      const auto left_answer = left_sent.get();
      ASSERT_TRUE(left_answer && right_answer) << "the pages timed out at piece " << n;
      const fw::Json received = (n + 1) * kPiece;
      ASSERT_EQ(fw::Json::parse(*left_answer), received) << "left, piece " << n;
      ASSERT_EQ(fw::Json::parse(*right_answer), received) << "right, piece " << n;

      if (n == pieces / 2) {
        SCOPED_TRACE("the main window began nothing while the others stream");
        expect_error(main.invoke("selvo_update_chunk", {{"data", "QUJD"}}), "no download in progress");
        expect_error(main.invoke("selvo_update_install"), "no download in progress");
      }
    }
    for (const Sent& side : sent) {
      const std::string file = updatetest::read_file(side.path);
      EXPECT_EQ(file.size(), kTotal) << side.path;
      EXPECT_EQ(sha256_of(file), side.sha256) << side.path << " holds other bytes than its page sent";
    }

    // A new begin replaces only its own window's download: the left one is
    // still whole and goes as far as starting (a file that is not executable).
    EXPECT_TRUE(right->invoke("selvo_update_begin", {{"filename", "again.exe"}, {"total", 3}}).ok);
    expect_error(right->invoke("selvo_update_install"), "incomplete download");
    expect_error(left->invoke("selvo_update_install"), "Failed to start installer: Permission denied");

    // A closed window's download goes with it: a new window under the same
    // label has none, and the other window's download is untouched.
    ASSERT_TRUE(left->window.close());
    auto reopened = updatetest::open_panel_window(main, "left");
    ASSERT_TRUE(reopened) << reopened.error();
    expect_error(reopened->invoke("selvo_update_chunk", {{"data", "QUJD"}}), "no download in progress");
    expect_error(reopened->invoke("selvo_update_install"), "no download in progress");
    EXPECT_EQ(updatetest::read_file(sent[0].path).size(), kTotal);
    const Answer appended = right->invoke("selvo_update_chunk", {{"data", "QUJD"}});
    EXPECT_TRUE(appended.ok) << appended.error;
    EXPECT_EQ(appended.value, 3);
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(*ran, 0);
}

}  // namespace
