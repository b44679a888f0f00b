#pragma once

#include <memory>
#include <string_view>

namespace VelunorPlatform {

// A sound of the system's set.
class SystemSound {
 public:
  virtual ~SystemSound() = default;
  // Starts playing and returns at once; answers whether it started.
  virtual bool play() = 0;
};

// The system's sounds by name. Main thread.
class SystemSounds {
 public:
  virtual ~SystemSounds() = default;
  // The sound of that name; none when the name resolves to no sound.
  virtual std::shared_ptr<SystemSound> named(std::string_view name) = 0;
};

}  // namespace VelunorPlatform
