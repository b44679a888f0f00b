#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velunor::audio::microphone {

enum class MicrophoneAuthorization : std::uint8_t {
  NotDetermined,
  Authorized,
  Denied,
  Restricted,
};

std::string_view debug_form(MicrophoneAuthorization status) noexcept;

// Port (implemented by the shell): the microphone permission as it stands.
class MicrophonePermission {
 public:
  virtual ~MicrophonePermission() = default;
  virtual std::string debug_form() const = 0;
  virtual MicrophoneAuthorization status() = 0;
};

}  // namespace velunor::audio::microphone
