#include "builtin/registry.hpp"

#include "builtin/granted.hpp"

#include <map>
#include <mutex>

namespace fw::detail {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, BuiltinCommand, std::less<>> commands;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void register_builtin(std::string name, BuiltinCommand command) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.commands[std::move(name)] = std::move(command);
}

BuiltinCommand find_builtin(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.commands.find(name);
  return it == r.commands.end() ? BuiltinCommand{} : it->second;
}

void register_core_builtins() {
  static std::once_flag once;
  std::call_once(once, [] {
    register_event_builtins();
    register_granted_builtins();
  });
}

}  // namespace fw::detail
