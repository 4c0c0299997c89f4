#include "selvo/speech.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "signin/text.hpp"

namespace selvo {

std::string cut_to_characters(std::string_view text, std::size_t max_characters) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  for (std::size_t kept = 0; kept < max_characters && i < length; ++kept) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);  // an invalid sequence advances past its bad bytes
  }
  return std::string(text.substr(0, static_cast<size_t>(i)));
}

bool is_blank_speech(std::string_view text) { return signin::trim_white_space(text).empty(); }

std::int32_t speech_rate(std::optional<float> rate) {
  float r = rate.value_or(1.0f);
  if (0.1f > r) r = 0.1f;
  if (r > 2.0f) r = 2.0f;
  const float x = std::round((r - 1.0f) * 100.0f);
  std::int32_t n = 0;
  if (std::isnan(x)) {
    n = 0;
  } else if (x >= 2147483648.0f) {
    n = std::numeric_limits<std::int32_t>::max();
  } else if (x < -2147483648.0f) {
    n = std::numeric_limits<std::int32_t>::min();
  } else {
    n = static_cast<std::int32_t>(x);
  }
  return std::clamp(n, -100, 100);
}

std::string speech_language(std::string_view lang) { return std::string(lang.substr(0, lang.find_first_of("-_"))); }

std::vector<std::string> spd_say_arguments(std::string_view text, std::optional<std::string_view> lang,
                                           std::optional<float> rate) {
  std::vector<std::string> args{"-r", std::to_string(speech_rate(rate))};
  if (lang) {
    args.emplace_back("-l");
    args.push_back(speech_language(*lang));
  }
  args.emplace_back("--");
  args.emplace_back(text);
  return args;
}

}  // namespace selvo
