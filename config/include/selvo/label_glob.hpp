#pragma once
// Window and webview label globs: '*' matches any run of characters (also an
// empty one), every other character only itself; the whole label must match.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace selvo {

class LabelGlob {
 public:
  // Fails on an empty text or one that is not UTF-8.
  static std::expected<LabelGlob, std::string> compile(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::string> pieces_;  // the literal runs between the stars
  bool has_star_ = false;
};

}  // namespace selvo
