#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "VelunorPlatform/Sounds/system_sounds.hpp"

namespace VelunorPlatform::Linux {

// The system sounds through the desktop's event sounds (libcanberra on
// PulseAudio, from the freedesktop sound theme): the two short sounds the
// application plays by name, each mapped to the theme's event of the same
// character. Any other name resolves to no sound. Playing returns at once;
// the sound server mixes the sound on its own. Main thread.
class ThemeSystemSounds final : public SystemSounds {
 public:
  ThemeSystemSounds();
  ~ThemeSystemSounds() override;
  ThemeSystemSounds(const ThemeSystemSounds&) = delete;
  ThemeSystemSounds& operator=(const ThemeSystemSounds&) = delete;

  std::shared_ptr<SystemSound> named(std::string_view name) override;

  // The theme's event id a system sound name plays; none for a name
  // without one.
  static std::optional<std::string_view> eventId(std::string_view name) noexcept;

 private:
  struct Player;
  class Sound;
  std::shared_ptr<Player> player_;
};

}  // namespace VelunorPlatform::Linux
