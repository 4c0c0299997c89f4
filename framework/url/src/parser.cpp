// The basic URL parser: a state machine over the input's bytes. Non-ASCII
// bytes need no decoding here: every encode set covers them, and hosts are
// decoded by the host parser.
#include <string>

#include "fw/url.hpp"
#include "internal.hpp"

namespace fw::url {

using namespace detail;

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}
  std::optional<Url> run();

 private:
  enum class State {
    SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
    RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host,
    Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
  };
  static constexpr int kEof = -1;

  int at(std::ptrdiff_t i) const {
    return i >= 0 && i < n() ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)]) : kEof;
  }
  std::ptrdiff_t n() const { return static_cast<std::ptrdiff_t>(in_.size()); }
  bool special() const { return special_; }
  void set_scheme(std::string s) {
    url_.scheme_ = std::move(s);
    special_ = scheme_info(url_.scheme_).special;
  }
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }
  void shorten_path();
  bool step(int c);  // false on failure

  std::string_view in_;
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  std::ptrdiff_t p_ = 0;
  std::string buffer_;
  bool special_ = false;
  bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
};

namespace {

bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_drive_letter(std::string_view s) { return is_drive_letter(s) && s[1] == ':'; }
bool starts_with_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}
// The first segment of a serialised segment list ("/a/b" -> "a").
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}
bool is_single_dot(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
         equals_ignore_case(s, "%2e%2e");
}
constexpr bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
constexpr bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void Parser::shorten_path() {
  auto& path = url_.path_;
  if (url_.scheme_ == "file" && path.size() == 3 && is_normalized_drive_letter(first_segment(path))) return;
  const auto slash = path.rfind('/');
  if (slash != std::string::npos) path.erase(slash);
}

std::optional<Url> Parser::run() {
  while (true) {
    if (!step(at(p_))) return std::nullopt;
    if (p_ >= n()) break;
    ++p_;
  }
  return std::move(url_);
}

bool Parser::step(int c) {
  switch (state_) {
    case State::SchemeStart:
      if (is_alpha(c)) {
        buffer_ += to_lower(static_cast<char>(c));
        state_ = State::Scheme;
      } else {
        state_ = State::NoScheme;
        --p_;
      }
      return true;

    case State::Scheme:
      if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
        buffer_ += to_lower(static_cast<char>(c));
      } else if (c == ':') {
        set_scheme(std::move(buffer_));
        buffer_.clear();
        if (url_.scheme_ == "file") {
          state_ = State::File;
        } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
          state_ = State::SpecialRelativeOrAuthority;
        } else if (special()) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (at(p_ + 1) == '/') {
          state_ = State::PathOrAuthority;
          ++p_;
        } else {
          url_.opaque_path_ = true;
          state_ = State::OpaquePath;
        }
      } else {
        // Not a scheme after all: start over without one.
        buffer_.clear();
        state_ = State::NoScheme;
        p_ = -1;
      }
      return true;

    case State::NoScheme:
      if (!base_ || (base_->opaque_path_ && c != '#')) return false;
      if (base_->opaque_path_) {
        set_scheme(base_->scheme_);
        url_.path_ = base_->path_;
        url_.opaque_path_ = true;
        url_.query_ = base_->query_;
        url_.fragment_.emplace();
        state_ = State::Fragment;
      } else {
        state_ = base_->scheme_ != "file" ? State::Relative : State::File;
        --p_;
      }
      return true;

    case State::SpecialRelativeOrAuthority:
      if (c == '/' && at(p_ + 1) == '/') {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++p_;
      } else {
        state_ = State::Relative;
        --p_;
      }
      return true;

    case State::PathOrAuthority:
      if (c == '/') {
        state_ = State::Authority;
      } else {
        state_ = State::Path;
        --p_;
      }
      return true;

    case State::Relative:
      set_scheme(base_->scheme_);
      if (c == '/' || (special() && c == '\\')) {
        state_ = State::RelativeSlash;
      } else {
        copy_authority_from_base();
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          url_.query_.emplace();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment_.emplace();
          state_ = State::Fragment;
        } else if (c != kEof) {
          url_.query_.reset();
          shorten_path();
          state_ = State::Path;
          --p_;
        }
      }
      return true;

    case State::RelativeSlash:
      if (special() && (c == '/' || c == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        state_ = State::Authority;
      } else {
        copy_authority_from_base();
        state_ = State::Path;
        --p_;
      }
      return true;

    case State::SpecialAuthoritySlashes:
      state_ = State::SpecialAuthorityIgnoreSlashes;
      if (c == '/' && at(p_ + 1) == '/')
        ++p_;
      else
        --p_;
      return true;

    case State::SpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = State::Authority;
        --p_;
      }
      return true;

    case State::Authority:
      if (c == '@') {
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (char b : buffer_) {
          if (b == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          append_encoded(password_token_seen_ ? url_.password_ : url_.username_, static_cast<unsigned char>(b),
                         EncodeSet::Userinfo);
        }
        buffer_.clear();
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (at_sign_seen_ && buffer_.empty()) return false;
        p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
      } else {
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::Host:
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) return false;
        auto host = parse_host(buffer_, !special());
        if (!host) return false;
        url_.host_ = std::move(host);
        buffer_.clear();
        state_ = State::Port;
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        --p_;
        if (special() && buffer_.empty()) return false;
        auto host = parse_host(buffer_, !special());
        if (!host) return false;
        url_.host_ = std::move(host);
        buffer_.clear();
        state_ = State::PathStart;
      } else {
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::Port:
      if (is_digit(c)) {
        buffer_ += static_cast<char>(c);
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (!buffer_.empty()) {
          std::uint32_t port = 0;
          for (char d : buffer_) {
            port = port * 10 + static_cast<std::uint32_t>(d - '0');
            if (port > 65535) return false;
          }
          if (static_cast<int>(port) == scheme_info(url_.scheme_).default_port)
            url_.port_.reset();
          else
            url_.port_ = static_cast<std::uint16_t>(port);
          buffer_.clear();
        }
        state_ = State::PathStart;
        --p_;
      } else {
        return false;
      }
      return true;

    case State::File:
      set_scheme("file");
      url_.host_.emplace();
      if (c == '/' || c == '\\') {
        state_ = State::FileSlash;
      } else if (base_ && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          url_.query_.emplace();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment_.emplace();
          state_ = State::Fragment;
        } else if (c != kEof) {
          url_.query_.reset();
          if (!starts_with_drive_letter(in_.substr(static_cast<std::size_t>(p_))))
            shorten_path();
          else
            url_.path_.clear();
          state_ = State::Path;
          --p_;
        }
      } else {
        state_ = State::Path;
        --p_;
      }
      return true;

    case State::FileSlash:
      if (c == '/' || c == '\\') {
        state_ = State::FileHost;
      } else {
        if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          const auto first = first_segment(base_->path_);
          if (!starts_with_drive_letter(in_.substr(static_cast<std::size_t>(p_))) &&
              is_normalized_drive_letter(first)) {
            url_.path_ += '/';
            url_.path_ += first;
          }
        }
        state_ = State::Path;
        --p_;
      }
      return true;

    case State::FileHost:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --p_;
        if (is_drive_letter(buffer_)) {
          // "file://C:/x": the drive letter is the path's start; the buffer carries it there.
          state_ = State::Path;
        } else if (buffer_.empty()) {
          url_.host_.emplace();
          state_ = State::PathStart;
        } else {
          auto host = parse_host(buffer_, false);
          if (!host) return false;
          if (*host == "localhost") host->clear();
          url_.host_ = std::move(host);
          buffer_.clear();
          state_ = State::PathStart;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::PathStart:
      if (special()) {
        state_ = State::Path;
        if (c != '/' && c != '\\') --p_;
      } else if (c == '?') {
        url_.query_.emplace();
        state_ = State::Query;
      } else if (c == '#') {
        url_.fragment_.emplace();
        state_ = State::Fragment;
      } else if (c != kEof) {
        state_ = State::Path;
        if (c != '/') --p_;
      }
      return true;

    case State::Path: {
      const bool slash = c == '/' || (special() && c == '\\');
      if (c == kEof || slash || c == '?' || c == '#') {
        if (is_double_dot(buffer_)) {
          shorten_path();
          if (!slash) url_.path_ += '/';
        } else if (is_single_dot(buffer_) && !slash) {
          url_.path_ += '/';
        } else if (!is_single_dot(buffer_)) {
          if (url_.scheme_ == "file" && url_.path_.empty() && is_drive_letter(buffer_)) buffer_[1] = ':';
          url_.path_ += '/';
          url_.path_ += buffer_;
        }
        buffer_.clear();
        if (c == '?') {
          url_.query_.emplace();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment_.emplace();
          state_ = State::Fragment;
        }
      } else {
        // Take the rest of the segment in one go.
        for (; p_ < n(); ++p_) {
          const char b = in_[p_];
          if (b == '/' || b == '?' || b == '#' || (b == '\\' && special())) break;
          append_encoded(buffer_, static_cast<unsigned char>(b), EncodeSet::Path);
        }
        --p_;
      }
      return true;
    }

    case State::OpaquePath:
      if (c == '?') {
        url_.query_.emplace();
        state_ = State::Query;
      } else if (c == '#') {
        url_.fragment_.emplace();
        state_ = State::Fragment;
      } else if (c != kEof) {
        append_encoded(url_.path_, static_cast<unsigned char>(c), EncodeSet::C0Control);
      }
      return true;

    case State::Query:
      if (c == '#') {
        url_.fragment_.emplace();
        state_ = State::Fragment;
      } else if (c != kEof) {
        // Take the run up to '#' or the end in one go.
        const auto set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
        for (; p_ < n() && in_[p_] != '#'; ++p_)
          append_encoded(*url_.query_, static_cast<unsigned char>(in_[p_]), set);
        --p_;
      }
      return true;

    case State::Fragment:
      if (c != kEof) {
        append_encoded(*url_.fragment_, in_.substr(static_cast<std::size_t>(p_)), EncodeSet::Fragment);
        p_ = n();
      }
      return true;
  }
  return false;
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string cleaned;
  for (char c : input) {
    if (is_tab_or_newline(c)) {
      cleaned.reserve(input.size());
      for (char d : input)
        if (!is_tab_or_newline(d)) cleaned += d;
      input = cleaned;
      break;
    }
  }
  return Parser(input, base).run();
}

}  // namespace fw::url
