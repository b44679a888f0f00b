#pragma once

#include <string_view>

#include "VelunorCore/generated/bar_ports_objects.hpp"
#include "VelunorPlatform/Sounds/system_sounds.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorApp {

// The bar's sounds: a short system sound when a dictation starts and another
// when it stops. The call returns at once; the sound is looked up and played
// on the main thread, where the system's sounds live.
class SystemDictationSounds final : public VelunorCore::BarSoundPlayer {
 public:
  SystemDictationSounds(VelunorPlatform::SystemSounds& sounds, VelunorPlatform::MainQueue& queue)
      : sounds_(&sounds), queue_(&queue) {}

  void play(const VelunorCore::BarSound& sound) override;

  // The system sound's name for each of the bar's sounds.
  static std::string_view soundName(VelunorCore::BarSound sound) noexcept;

 private:
  VelunorPlatform::SystemSounds* sounds_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorApp
