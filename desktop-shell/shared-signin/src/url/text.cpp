/*
 * Trims Unicode white space and checks UTF-8 by stepping through whole code points with ICU
 * macros. Trimming returns a view into the caller's bytes, so the result lives no longer than they
 * do.
 */
#include "signin/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace signin {

std::string_view trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());

  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    // Ill-formed bytes give a negative c; they count as content and stop the trimming.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }

  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c = 0;
    // The macro moves previous back to the start of the code point, never below begin.
    U8_PREV(bytes, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

}  // namespace signin

namespace signin {

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace signin
