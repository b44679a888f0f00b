#pragma once

#include <glib-object.h>

#include <utility>

namespace VelunorAgent::Linux {

// One reference to a GLib object (an accessible, one of its interfaces, a
// state set), given back when it goes.
template <typename T>
struct Owned {
  T* object = nullptr;
  explicit Owned(T* owned = nullptr) : object(owned) {}
  Owned(Owned&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      if (object != nullptr) g_object_unref(object);
      object = std::exchange(other.object, nullptr);
    }
    return *this;
  }
  ~Owned() {
    if (object != nullptr) g_object_unref(object);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  explicit operator bool() const noexcept { return object != nullptr; }
};

}  // namespace VelunorAgent::Linux
