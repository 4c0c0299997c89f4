#pragma once
// Owning reference to a GObject (or anything with a ref/unref pair), for
// members where g_autoptr does not fit.
#include <glib-object.h>

#include <utility>

namespace fw::detail {

template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes over a reference the caller already owns.
  static GObjectRef adopt(T* p) {
    GObjectRef r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static GObjectRef share(T* p) { return adopt(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }

  GObjectRef(const GObjectRef& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
  GObjectRef(GObjectRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectRef& operator=(GObjectRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GObjectRef() { reset(); }

  void reset() {
    if (auto* p = std::exchange(p_, nullptr)) g_object_unref(p);
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace fw::detail
