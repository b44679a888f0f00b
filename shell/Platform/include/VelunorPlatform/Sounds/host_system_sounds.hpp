#pragma once

#include "VelunorPlatform/Sounds/system_sounds.hpp"

namespace VelunorPlatform {

// The system sounds of this machine, which this layer has no audio output
// to play through: every name resolves to no sound.
class HostSystemSounds final : public SystemSounds {
 public:
  std::shared_ptr<SystemSound> named(std::string_view name) override;
};

}  // namespace VelunorPlatform
