// The local front end: pages served from embedded brotli assets, and calls
// from them seen as local by the access check.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "support/app_harness.hpp"
#include "support/page_server.hpp"

namespace {

using namespace support;

// Brotli's size bound gives the buffer its capacity. `size` goes in as that capacity and comes
// back as the number of bytes written, so the final resize cuts off the unused tail.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(LocalScheme, ServesDecompressedAssetsByExactPathAndMarksCallsLocal) {
  const std::string index = kReport + R"(<script>
    (async () => {
      const data = await fetch('/data.json');
      const missing = await fetch('/missing.txt');
      const root = await fetch('/');
      const query = await fetch('/data.json?discount=50%');  // a bare '%' is no reason to refuse
      let secret;
      try { secret = await window.__DESKWEB__.core.invoke('secret'); } catch (e) { secret = e; }
      report({href: location.href, data: await data.json(), type: data.headers.get('content-type'),
              missing: missing.status, root: root.status, query: query.status, secret});
    })().catch((e) => report({error: String(e)}));
  </script>)";
  const auto index_br = compress(index);
  const auto data_br = compress(R"({"hello": "world"})");

  // The remote page calls the same command over plain HTTP, so the two windows differ in their
  // origin and not in what they ask for. It reports the rejection as well as a result.
  PageServer remote;
  remote.page("/", kReport + R"(<script>
    window.__DESKWEB__.core.invoke('secret').then((v) => report({remote: v}), (e) => report({remote: e}));
  </script>)");

  Harness h;
  h.context.assets = fw::EmbeddedAssets({
      {.path = "/index.html", .brotli = index_br, .mime_type = "text/html"},
      {.path = "/data.json", .brotli = data_br, .mime_type = "application/json"},
  });
  // "report" is open to both pages, because the remote one could not otherwise tell the test that
  // it was refused. Other commands need a local origin.
  h.context.access = [](const fw::AccessRequest& r) { return r.command == "report" || r.origin.local; };
  h.handler = [](fw::CommandCall call) {
    // Returning false leaves "report" unclaimed here, so that it still reaches the harness queue
    // that the driver reads.
    if (call.command() != "secret") return false;
    call.resolve("granted");
    return true;
  };
  std::vector<Json> reports;
  auto result = h.run(
      [&](fw::AppHandle& app) -> fw::Status {
        auto local = window_at("local", "");
        local.url = fw::WebviewUrl::app("index.html");
        for (auto config : {local, window_at("remote", remote.url("/"))}) {
          auto w = app.build_window(config);
          if (!w) return fw::fail(w.error());
        }
        return {};
      },
      [&](fw::AppHandle app) {
        // One report per window. If one fails to arrive, the vector stays short and the size check
        // after the run fails.
        for (int i = 0; i < 2; ++i)
          if (auto r = h.reports.next()) reports.push_back(*r);
        app.exit(0);
      });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(reports.size(), 2u);
  // The two windows load independently, so their reports may arrive in either order; the remote
  // one is recognised by its key and moved to second place.
  if (reports[0].contains("remote")) std::swap(reports[0], reports[1]);
  // Paths have to match an asset exactly: "/" is a 404 although "/index.html" exists. The query is
  // not part of the match, so "/data.json?discount=50%" finds the asset and gives 200.
  EXPECT_EQ(reports[0], Json({{"href", "deskweb://localhost/index.html"},
                              {"data", {{"hello", "world"}}},
                              {"type", "application/json"},
                              {"missing", 404},
                              {"root", 404},
                              {"query", 200},
                              {"secret", "granted"}}));
  // The handler would have granted the command, so this text shows that the access check stopped
  // the call before it got there.
  EXPECT_EQ(reports[1], Json({{"remote", fw::refused_text("secret")}}));
}

}  // namespace
