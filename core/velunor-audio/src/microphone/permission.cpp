#include "velunor/audio/microphone/permission.hpp"

namespace velunor::audio::microphone {

std::string_view debug_form(MicrophoneAuthorization status) noexcept {
  switch (status) {
    case MicrophoneAuthorization::NotDetermined:
      return "NotDetermined";
    case MicrophoneAuthorization::Authorized:
      return "Authorized";
    case MicrophoneAuthorization::Denied:
      return "Denied";
    case MicrophoneAuthorization::Restricted:
      return "Restricted";
  }
  return "Unknown";
}

}  // namespace velunor::audio::microphone
