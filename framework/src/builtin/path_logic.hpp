#pragma once
// POSIX path texts, worked out on the strings alone: nothing here touches
// the file system. The rules are those that page code knows from
// JavaScript's POSIX path module.
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace fw::path_logic {

bool is_absolute(std::string_view path);
// Collapses repeated slashes, "." and "..". Keeps one trailing slash; the
// empty path is ".".
std::string normalize(std::string_view path);
// Joins the non-empty parts with "/" and normalises; nothing to join is ".".
std::string join(std::span<const std::string> parts);
// The absolute path the parts lead to, read from the right until one is
// absolute, else beneath `cwd`; no trailing slash except for "/".
std::string resolve(std::span<const std::string> parts, std::string_view cwd);
// Everything before the last name, trailing slashes ignored: "/a/b/" -> "/a",
// "a" -> ".", "/" -> "/".
std::string dirname(std::string_view path);
// The last name, trailing slashes ignored; `ext` is cut off its end unless
// it is the whole name.
std::string basename(std::string_view path, std::string_view ext = {});
// From the last dot of the last name, dot included; a name with nothing but
// dots before its last dot (".bashrc", "..") has none.
std::string extname(std::string_view path);

// The user's base directories as this machine reports them; an empty text is
// one that is not known.
struct BaseDirs {
  std::string home{}, config{}, data{}, cache{}, runtime{}, temp{};
  std::string download{}, desktop{}, document{}, picture{}, video{}, audio{};
};

// The directory called `name`: "home", "config", "data", "cache", "runtime",
// "temp", "download", "desktop", "document", "picture", "video", "audio", or
// one of the application's own, "app_config", "app_data", "app_cache"
// (<config|data|cache>/<identifier>) and "app_log" (<data>/<identifier>/logs).
std::expected<std::string, std::string> base_directory(std::string_view name, const BaseDirs& dirs,
                                                       std::string_view identifier);

}  // namespace fw::path_logic
