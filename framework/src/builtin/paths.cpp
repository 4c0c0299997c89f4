// path.*: base directories and POSIX path texts.
#include <glib.h>
#include <unistd.h>

#include "builtin/call_args.hpp"
#include "builtin/granted.hpp"
#include "builtin/path_logic.hpp"
#include "builtin/registry.hpp"

namespace fw::detail {
namespace {

std::string text_or_empty(const char* text) { return text ? text : ""; }

path_logic::BaseDirs this_users_dirs() {
  path_logic::BaseDirs dirs;
  dirs.home = text_or_empty(g_get_home_dir());
  dirs.config = text_or_empty(g_get_user_config_dir());
  dirs.data = text_or_empty(g_get_user_data_dir());
  dirs.cache = text_or_empty(g_get_user_cache_dir());
  // GLib falls back to the cache directory; a page asking for the runtime
  // directory must not get one that outlives the session.
  dirs.runtime = text_or_empty(g_getenv("XDG_RUNTIME_DIR"));
  dirs.temp = text_or_empty(g_get_tmp_dir());
  dirs.download = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
  dirs.desktop = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
  dirs.document = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
  dirs.picture = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES));
  dirs.video = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS));
  dirs.audio = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_MUSIC));
  return dirs;
}

std::string current_directory() {
  g_autofree char* cwd = g_get_current_dir();
  return text_or_empty(cwd);
}

void resolve_directory(CommandCall call) {
  auto name = call.required_string("directory");
  if (!name) return call.reject(name.error());
  auto below = call.optional_string("path");
  if (!below) return call.reject(below.error());
  auto dir = path_logic::base_directory(*name, this_users_dirs(), call.app().context().identifier);
  if (!dir) return call.reject(command_error(call, dir.error()));
  if (!*below) return call.resolve(*dir);
  // Joined, not resolved: an absolute `path` too is read beneath the directory.
  const std::string parts[] = {*dir, **below};
  call.resolve(path_logic::join(parts));
}

template <std::string (*Apply)(std::span<const std::string>)>
void on_list(CommandCall call) {
  auto parts = required_string_list(call, "paths");
  if (!parts) return call.reject(parts.error());
  call.resolve(Apply(*parts));
}

std::string resolve_here(std::span<const std::string> parts) { return path_logic::resolve(parts, current_directory()); }

template <std::string (*Apply)(std::string_view)>
void on_path(CommandCall call) {
  auto path = call.required_string("path");
  if (!path) return call.reject(path.error());
  call.resolve(Apply(*path));
}

void basename(CommandCall call) {
  auto path = call.required_string("path");
  if (!path) return call.reject(path.error());
  auto ext = call.optional_string("ext");
  if (!ext) return call.reject(ext.error());
  call.resolve(path_logic::basename(*path, ext->value_or("")));
}

void is_absolute(CommandCall call) {
  auto path = call.required_string("path");
  if (!path) return call.reject(path.error());
  call.resolve(path_logic::is_absolute(*path));
}

}  // namespace

void register_path_builtins() {
  register_builtin("path.resolve_directory", resolve_directory);
  register_builtin("path.resolve", on_list<resolve_here>);
  register_builtin("path.join", on_list<path_logic::join>);
  register_builtin("path.normalize", on_path<path_logic::normalize>);
  register_builtin("path.dirname", on_path<path_logic::dirname>);
  register_builtin("path.extname", on_path<path_logic::extname>);
  register_builtin("path.basename", basename);
  register_builtin("path.is_absolute", is_absolute);
}

}  // namespace fw::detail
