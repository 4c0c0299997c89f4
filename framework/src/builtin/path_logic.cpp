/*
 * Works on slash-separated paths purely as text, without touching the file system, so symbolic
 * links are not followed and nothing has to exist. `normalize` is the core: `join` and `resolve`
 * assemble a path and pass it through, and `base_directory` builds on both `normalize` and `join`.
 * The current directory and base directories are handed in by the caller, so results depend only
 * on the arguments.
 */
#include "builtin/path_logic.hpp"

#include <vector>

namespace fw::path_logic {
namespace {

// A lone "/" is kept, so the root never becomes an empty path.
std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The last name of a path whose trailing slashes are gone; "" for "/".
std::string_view last_name(std::string_view path) {
  path = strip_trailing_slashes(path);
  if (path == "/") return {};
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Resolves "." and ".." by name and merges repeated slashes, but keeps a trailing one:
// "/a/./b//../c/" gives "/a/c/". An empty path gives ".".
std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.back() == '/';

  std::vector<std::string_view> names;
  std::size_t start = 0;
  // `<=` lets the loop handle an empty piece after a final slash; `start` then becomes size + 1
  // and the loop ends.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const auto name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // A ".." cancels the name before it, but not another "..": "a/../../b" becomes "../b", while
      // "/../b" becomes "/b".
      if (!names.empty() && names.back() != "..") names.pop_back();
      else if (!absolute) names.push_back(name);  // above the root there is nothing to leave
      continue;
    }
    names.push_back(name);
  }

  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += '/';
    out += names[i];
  }
  // Reached when a relative path cancels out, as "a/.." does. It must precede the next line, which
  // calls back() on a non-empty string.
  if (out.empty()) out = ".";
  if (trailing && out.back() != '/') out += '/';
  return out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return joined.empty() ? "." : normalize(joined);
}

// Reads the parts from the right and stops once the path is absolute: "/a", "/b", "c" gives
// "/b/c". If no part is absolute, cwd goes in front, so the result is absolute only if cwd is.
std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend() && !is_absolute(path); ++it) {
    if (it->empty()) continue;
    path = path.empty() ? *it : *it + "/" + path;
  }
  if (!is_absolute(path)) path = std::string(cwd) + "/" + path;
  path = normalize(path);
  return std::string(strip_trailing_slashes(path));
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = strip_trailing_slashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept in the cut so that the parent of "/a" is "/" and not empty; for "/a/b" the
  // cut "/a/" is stripped to "/a".
  auto parent = strip_trailing_slashes(path.substr(0, slash + 1));
  return std::string(parent);
}

std::string basename(std::string_view path, std::string_view ext) {
  auto name = last_name(path);
  // The name must be longer than the extension, so ".txt" with ext ".txt" stays whole while
  // "a.txt" becomes "a".
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.remove_suffix(ext.size());
  return std::string(name);
}

std::string extname(std::string_view path) {
  const auto name = last_name(path);
  const auto dot = name.rfind('.');
  // A dot counts only after some other character: "a.tar.gz" gives ".gz", but ".profile" and ".."
  // give nothing. A final dot does count, so "a." gives ".".
  if (dot == std::string_view::npos || name.find_first_not_of('.') >= dot) return {};
  return std::string(name.substr(dot));
}

std::expected<std::string, std::string> base_directory(std::string_view name, const BaseDirs& dirs,
                                                       std::string_view identifier) {
  struct Entry {
    std::string_view name;
    const std::string BaseDirs::*dir;
    std::string_view below;  // "" for the base directory itself
  };
  static constexpr Entry entries[] = {
      {"home", &BaseDirs::home, ""},         {"config", &BaseDirs::config, ""},
      {"data", &BaseDirs::data, ""},         {"cache", &BaseDirs::cache, ""},
      {"runtime", &BaseDirs::runtime, ""},   {"temp", &BaseDirs::temp, ""},
      {"download", &BaseDirs::download, ""}, {"desktop", &BaseDirs::desktop, ""},
      {"document", &BaseDirs::document, ""}, {"picture", &BaseDirs::picture, ""},
      {"video", &BaseDirs::video, ""},       {"audio", &BaseDirs::audio, ""},
      {"app_config", &BaseDirs::config, "."}, {"app_data", &BaseDirs::data, "."},
      {"app_cache", &BaseDirs::cache, "."},  {"app_log", &BaseDirs::data, "logs"},
  };
  for (const auto& entry : entries) {
    if (entry.name != name) continue;
    const std::string& base = dirs.*entry.dir;
    if (base.empty()) return std::unexpected("the " + std::string(name) + " directory is not known on this system");
    if (entry.below.empty()) return std::string(strip_trailing_slashes(normalize(base)));
    // The identifier must be exactly one real path name. An empty one or "." would collapse to the
    // shared base directory, ".." would lead to its parent, and a slash would add levels.
    if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier == "." ||
        identifier == "..")
      return std::unexpected("the " + std::string(name) + " directory needs an application identifier");
    // A `below` of "." vanishes in normalization: base "/d" and identifier "x" give "/d/x" for
    // app_data and "/d/x/logs" for app_log.
    const std::string parts[] = {base, std::string(identifier), std::string(entry.below)};
    return join(parts);
  }
  return std::unexpected("unknown base directory `" + std::string(name) + "`");
}

}  // namespace fw::path_logic
