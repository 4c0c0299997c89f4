#pragma once
// Objects that pages hold by a numeric id until they close them, one table
// per application.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "fw/app.hpp"

namespace fw::detail {

struct Resource {
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  std::uint64_t add(std::shared_ptr<const Resource> resource);
  // The resource under `id` when it is open and of type T.
  template <class T>
  std::shared_ptr<const T> get(std::uint64_t id) const {
    return std::dynamic_pointer_cast<const T>(find(id));
  }
  // False when `id` is not open.
  bool close(std::uint64_t id);

 private:
  std::shared_ptr<const Resource> find(std::uint64_t id) const;
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::shared_ptr<const Resource>> open_;
};

ResourceTable& resources_of(const AppHandle& app);

}  // namespace fw::detail
