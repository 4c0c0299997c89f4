// Percent-encoding and decoding of byte strings.
#include <utility>

#include "internal.hpp"

namespace fw::url::detail {
namespace {

constexpr bool compute(EncodeSet set, unsigned char c) {
  if (c < 0x20 || c > 0x7E) return true;
  if (set == EncodeSet::C0Control) return false;
  if (set == EncodeSet::Fragment) return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  if (set == EncodeSet::FormUrlencoded)
    return !(is_alpha(c) || is_digit(c) || c == '*' || c == '-' || c == '.' || c == '_');
  // Query and everything built on it.
  if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>') return true;
  if (set == EncodeSet::Query) return false;
  if (set == EncodeSet::SpecialQuery) return c == '\'';
  if (c == '?' || c == '`' || c == '{' || c == '}') return true;
  if (set == EncodeSet::Path) return false;
  if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|')
    return true;
  if (set == EncodeSet::Userinfo) return false;
  return (c >= '$' && c <= '&') || c == '+' || c == ',';  // Component
}

struct Tables {
  std::array<std::array<bool, 256>, 8> in{};
  constexpr Tables() {
    for (int s = 0; s < 8; ++s)
      for (int c = 0; c < 256; ++c) in[s][c] = compute(EncodeSet(s), static_cast<unsigned char>(c));
  }
};
constexpr Tables kTables;
constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  return true;
}

bool in_encode_set(EncodeSet set, unsigned char c) {
  return kTables.in[static_cast<int>(set)][c];
}

void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (!in_encode_set(set, c)) {
    out += static_cast<char>(c);
    return;
  }
  const char enc[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
  out.append(enc, 3);
}

void append_encoded(std::string& out, std::string_view in, EncodeSet set) {
  for (char c : in) append_encoded(out, static_cast<unsigned char>(c), set);
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
      out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

namespace {

// Reads one UTF-8 sequence at `at`. Returns where it ends and whether it is
// well-formed; an ill-formed one ends after its longest valid prefix (at
// least one byte), which a decoder turns into one U+FFFD.
std::pair<std::size_t, bool> utf8_sequence(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) return {at + 1, true};
  int need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {at + 1, false};
  }
  std::size_t j = at + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) return {j, false};
    const auto c = static_cast<unsigned char>(s[j]);
    if (c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) return {j, false};
  }
  return {j, true};
}

}  // namespace

void replace_invalid_utf8(std::string& s) {
  std::size_t i = 0;
  for (;;) {  // the usual, well-formed text needs no copy
    if (i == s.size()) return;
    const auto [end, ok] = utf8_sequence(s, i);
    if (!ok) break;
    i = end;
  }
  std::string out(s, 0, i);
  while (i < s.size()) {
    const auto [end, ok] = utf8_sequence(s, i);
    if (ok)
      out.append(s, i, end - i);
    else
      out += "\xEF\xBF\xBD";
    i = end;
  }
  s = std::move(out);
}

SchemeInfo scheme_info(std::string_view s) {
  if (s == "http" || s == "ws") return {true, 80};
  if (s == "https" || s == "wss") return {true, 443};
  if (s == "ftp") return {true, 21};
  if (s == "file") return {true, -1};
  return {};
}

}  // namespace fw::url::detail
