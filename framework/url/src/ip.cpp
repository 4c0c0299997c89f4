// IPv4 (all number forms) and IPv6 address parsing and serialisation.
#include <charconv>

#include "internal.hpp"

namespace fw::url::detail {
namespace {

// Parses one dotted part in decimal, octal (leading 0) or hex (0x). Values
// saturate above 2^32 so that overlong parts still fail later, not wrap.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  int radix = 10;
  // Hex is tested first, because "0x" also starts with the zero that marks octal.
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  // Only a bare "0x" gets here, and it counts as zero. A lone "0" has one character and goes
  // through the loop as decimal.
  if (in.empty()) return 0;
  // The largest bound parse_ipv4 tests against is 2^32, so a part capped at 2^33 still fails
  // there, and multiplying the cap by 16 stays far inside 64 bits.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 33;
  std::uint64_t value = 0;
  for (char c : in) {
    int digit;
    if (radix == 16) {
      if (!is_hex(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (!is_digit(c) || c - '0' >= radix) return std::nullopt;
      digit = c - '0';
    }
    value = value * radix + digit;
    if (value > kCap) value = kCap;
  }
  return value;
}

}  // namespace

// Tells whether a host must be read as IPv4. One trailing dot is ignored, so "1.2.3.4." counts,
// but "a.." does not, as its last label is empty.
bool ends_in_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) return false;  // the whole input was "."
  }
  const auto dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (!last.empty()) {
    // Kept apart from the number parser because "08" is all digits yet not valid octal. It must
    // still count as a number, so that parse_ipv4 refuses the host.
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view in) {
  if (!in.empty() && in.back() == '.' && in.size() > 1) in.remove_suffix(1);
  std::uint64_t numbers[4];
  int count = 0;
  std::size_t start = 0;
  while (true) {
    const auto dot = in.find('.', start);
    const auto part = in.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Stops a fifth part before it is written past the end of `numbers`.
    if (count == 4) return std::nullopt;
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (int i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part fills all bytes the others leave: its bound is 256 with four parts, 2^24 with
  // two and 2^32 with one.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t addr = numbers[count - 1];
  // Earlier parts go in from the top byte down. "1.2.3" gives 3 + (1 << 24) + (2 << 16), which is
  // 1.2.0.3.
  for (int i = 0; i + 1 < count; ++i) addr += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(addr);
}

// `piece` is the next slot to write, and `compress` is the slot just after the "::" or -1 when
// there is none. Pieces are stored from the left first and moved into place at the end.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  // Returns -1 past the end, so looking ahead needs no bounds checks; the unsigned cast keeps high
  // bytes from being taken for that mark.
  const auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The increment reserves one zero piece for the "::", so it stands for at least one.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    // The colon after a piece is consumed further down, so one seen here is the second half of a
    // "::". Only one is allowed, as two would leave the gap sizes ambiguous.
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The first IPv4 number has been read as hex digits; step back and read it again as decimal.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          const int number = at(p) - '0';
          // A zero followed by another digit fails, so "01" is refused here, unlike in parse_ipv4,
          // where it is octal.
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two numbers share a piece: 192 then 168 gives 192 * 256 + 168 = 0xC0A8. The slot moves
        // on after the second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // Refuses a single colon at the end, such as "1:", while "1::" still has its second colon
      // here and goes on.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Moves the pieces after the gap to the right end. "1::2" arrives as 1,0,2 with compress 2 and
    // piece 3, so one swap exchanges slots 7 and 2 and leaves zeros between.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

void serialize_ipv4(std::string& out, std::uint32_t addr) {
  char buf[4];
  // Highest byte first. to_chars adds no terminator, so the text is appended by its end pointer.
  for (int i = 3; i >= 0; --i) {
    const auto r = std::to_chars(buf, buf + sizeof buf, (addr >> (8 * i)) & 0xFF);
    out.append(buf, r.ptr);
    if (i) out += '.';
  }
}

void serialize_ipv6(std::string& out, const std::array<std::uint16_t, 8>& addr) {
  // The first longest run of two or more zero pieces becomes "::".
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && addr[j] == 0) ++j;
    // Starting from a length of 1 leaves a single zero piece uncompressed, and the strict
    // comparison keeps the first of two equal runs.
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  out += '[';
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && addr[i] == 0) continue;
    ignore0 = false;
    if (i == best) {
      // A piece before the run has already written its own colon, so one more completes the "::";
      // at the start both are needed. For 1, six zeros and 2 the result is "[1::2]".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    // A piece is at most ffff, so four characters suffice; to_chars writes lower case without
    // leading zeros.
    char buf[4];
    const auto r = std::to_chars(buf, buf + sizeof buf, addr[i], 16);
    out.append(buf, r.ptr);
    if (i != 7) out += ':';
  }
  out += ']';
}

}  // namespace fw::url::detail
