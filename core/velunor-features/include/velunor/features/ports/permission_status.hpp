#pragma once

#include <cstdint>
#include <string>

#include "velunor/audio/microphone/permission.hpp"

namespace velunor::features::ports {

enum class AccessibilityTrust : std::uint8_t { trusted, untrusted };

// Port (implemented by the shell): the microphone and accessibility
// permissions as they stand.
class PermissionStatus {
 public:
  virtual ~PermissionStatus() = default;
  virtual std::string debug_form() const = 0;

  virtual audio::microphone::MicrophoneAuthorization microphone() = 0;
  virtual AccessibilityTrust accessibility() = 0;
};

}  // namespace velunor::features::ports
