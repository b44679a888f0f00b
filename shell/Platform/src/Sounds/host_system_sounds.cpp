#include "VelunorPlatform/Sounds/host_system_sounds.hpp"

namespace VelunorPlatform {

std::shared_ptr<SystemSound> HostSystemSounds::named(std::string_view) { return nullptr; }

}  // namespace VelunorPlatform
