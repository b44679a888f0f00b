#pragma once

namespace VelunorPlatform {

// One social connection of the authentication service's environment.
struct SocialConnectionSettings {
  bool enabled = false;
  bool authenticatable = false;
};

}  // namespace VelunorPlatform
