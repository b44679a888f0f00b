#include "VelunorApp/system_dictation_sounds.hpp"

#include <string>

namespace VelunorApp {

std::string_view SystemDictationSounds::soundName(VelunorCore::BarSound sound) noexcept {
  return sound == VelunorCore::BarSound::start ? "Tink" : "Pop";
}

void SystemDictationSounds::play(const VelunorCore::BarSound& sound) {
  queue_->post([sounds = sounds_, name = std::string(soundName(sound))] {
    // A name that resolves to no sound plays nothing.
    if (const auto found = sounds->named(name)) found->play();
  });
}

}  // namespace VelunorApp
