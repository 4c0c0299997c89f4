/*
 * Checks Brotli decompression, lookup in the embedded assets and the parsing of version numbers.
 * Valid streams are made on the spot with the Brotli encoder, and damaged ones are derived from
 * them or written as raw bytes. Failure is reported by an empty result in all three areas, so the
 * tests keep "nothing" apart from an empty text.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

#include "fw/assets.hpp"
#include "fw/context.hpp"

namespace {

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the room available and comes out as the number of bytes written, hence the resize
  // below.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(Brotli, DecodesWholeStreamsLargerThanOneChunk) {
  std::string big;
  // Gives roughly 240,000 varied characters. The largest product, 49999 × 7919 = 395,942,081,
  // still fits in an int.
  for (int i = 0; i < 50000; ++i) big += std::to_string(i * 7919 % 10007) + ",";
  EXPECT_EQ(fw::brotli_decompress(compress(big)), big);
  // An empty text is a valid result and must come back as "", not as nothing.
  EXPECT_EQ(fw::brotli_decompress(compress("")), "");
}

TEST(Brotli, DamagedInputGivesNothing) {
  auto data = compress(std::string(3000, 'x') + "tail");
  auto truncated = data;
  // Half a stream never reaches its end marker, so the part already decoded must not be returned.
  truncated.resize(data.size() / 2);
  auto trailing = data;
  // The stream itself is whole here; a single byte left over after its end is enough to refuse it.
  trailing.push_back(0x00);
  const std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(fw::brotli_decompress(truncated), std::nullopt);
  EXPECT_EQ(fw::brotli_decompress(trailing), std::nullopt);
  EXPECT_EQ(fw::brotli_decompress(garbage), std::nullopt);
}

TEST(EmbeddedAssets, ExactPathLookup) {
  const auto page = compress("<p>hi</p>");
  const std::vector<std::uint8_t> broken{0xff, 0x01};
  // Both byte vectors are declared before assets and so outlive it.
  const fw::EmbeddedAssets assets({{"/a.html", page, "text/html"}, {"/broken", broken, "text/plain"}});
  EXPECT_EQ(assets.read("/a.html"), "<p>hi</p>");
  ASSERT_TRUE(assets.find("/a.html"));
  EXPECT_EQ(assets.find("/a.html")->mime_type, "text/html");
  for (std::string_view miss : {"/", "a.html", "/a.html/", "/A.html", ""}) {
    EXPECT_FALSE(assets.find(miss)) << miss;
    EXPECT_FALSE(assets.read(miss)) << miss;
  }
  // find only looks up the path, while read also decompresses, so a damaged entry is found but
  // cannot be read.
  EXPECT_TRUE(assets.find("/broken"));
  EXPECT_FALSE(assets.read("/broken"));
}

TEST(SemVer, ParsesAndPrints) {
  struct Case {
    std::string_view text;
    std::uint64_t major, minor, patch;
    std::string_view pre, build;
  };
  // Only the first hyphen starts the pre-release part, so "alpha-2.0" stays whole. Build data may
  // have leading zeros, as in "001". The last case is 2^64 - 1, the largest number that fits.
  for (const Case& c : {Case{"1.0.0", 1, 0, 0, "", ""}, Case{"0.12.345", 0, 12, 345, "", ""},
                        Case{"2.1.3-rc.1", 2, 1, 3, "rc.1", ""}, Case{"2.1.3+build.7", 2, 1, 3, "", "build.7"},
                        Case{"1.2.3-alpha-2.0+001", 1, 2, 3, "alpha-2.0", "001"},
                        Case{"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""}}) {
    auto v = fw::parse_semver(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre, c.pre);
    EXPECT_EQ(v->build, c.build);
    // Printing must give back the text that was parsed, character for character.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVer, RejectsWhatIsNotAVersion) {
  // Refused are missing or extra parts, leading zeros in numbers (also in a numeric pre-release
  // part such as 01), empty parts, signs and blanks. The last text is 2^64, one more than fits.
  for (std::string_view text : {"", "1", "1.0", "1.0.0.2", "01.0.0", "1.00.0", "1.0.x", "v1.0.0", " 1.0.0", "1.0.0-",
                                "1.0.0+", "1.0.0-01", "1.0.0-a..b", "1.0.0-a_b", "-1.0.0", "1.-0.0", "1..0",
                                "18446744073709551616.0.0"})
    EXPECT_FALSE(fw::parse_semver(text)) << text;
}

}  // namespace
