#include "selvo/label_glob.hpp"

#include <cstdint>

namespace selvo {
namespace {

bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return false;
    if (i + extra >= s.size()) return false;  // cut short
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (n & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t min_for[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min_for[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::expected<LabelGlob, std::string> LabelGlob::compile(std::string_view text) {
  if (text.empty()) return std::unexpected("empty label glob");
  if (!is_utf8(text)) return std::unexpected("label glob is not UTF-8");
  LabelGlob glob;
  glob.text_ = std::string(text);
  std::size_t start = 0;
  for (;;) {
    const std::size_t star = text.find('*', start);
    glob.pieces_.emplace_back(text.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start));
    if (star == std::string_view::npos) break;
    glob.has_star_ = true;
    start = star + 1;
  }
  return glob;
}

// Byte comparison of UTF-8 texts is comparison by code point; '*' is ASCII, so
// no piece boundary falls inside a character of the glob.
bool LabelGlob::matches(std::string_view label) const {
  if (!has_star_) return label == pieces_.front();
  const std::string& head = pieces_.front();
  const std::string& tail = pieces_.back();
  if (label.size() < head.size() + tail.size() || !label.starts_with(head) || !label.ends_with(tail)) return false;
  // The middle pieces in order, each at its first place: taking the earliest
  // place never loses a match that a later one would find.
  std::string_view middle = label.substr(head.size(), label.size() - head.size() - tail.size());
  for (std::size_t i = 1; i + 1 < pieces_.size(); ++i) {
    const std::size_t at = middle.find(pieces_[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + pieces_[i].size());
  }
  return true;
}

}  // namespace selvo
