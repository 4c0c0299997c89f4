// resources.close, and the table behind every resource id.
#include "builtin/resources.hpp"

#include "builtin/call_args.hpp"
#include "builtin/granted.hpp"
#include "builtin/registry.hpp"

namespace fw::detail {

std::uint64_t ResourceTable::add(std::shared_ptr<const Resource> resource) {
  std::lock_guard lock(mutex_);
  const auto id = next_id_++;
  open_.emplace(id, std::move(resource));
  return id;
}

bool ResourceTable::close(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  return open_.erase(id) > 0;
}

std::shared_ptr<const Resource> ResourceTable::find(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  auto it = open_.find(id);
  return it == open_.end() ? nullptr : it->second;
}

ResourceTable& resources_of(const AppHandle& app) {
  // Managed state lives as long as the application; the first one wins.
  app.manage(std::make_shared<ResourceTable>());
  return *app.state<ResourceTable>();
}

namespace {

void close(CommandCall call) {
  auto id = required_u64(call, "rid");
  if (!id) return call.reject(id.error());
  if (!resources_of(call.app()).close(*id))
    return call.reject(command_error(call, "resource id " + std::to_string(*id) + " is not open"));
  call.resolve(nullptr);
}

}  // namespace

void register_resource_builtins() { register_builtin("resources.close", close); }

}  // namespace fw::detail
