#include "VelunorAgent/Capture/capture_status.hpp"

namespace VelunorAgent {

namespace AudioStatus = VelunorPlatform::AudioStatus;

std::optional<AudioCaptureFailure> captureFailure(VelunorPlatform::OSStatus status) noexcept {
  switch (status) {
    case 0:
      return std::nullopt;
    case AudioStatus::badDevice:
    case AudioStatus::badObject:
      return inputFailure({MicrophoneInputFailure::inputDisconnected{}});
    case AudioStatus::devicePermissions:
      return inputFailure({MicrophoneInputFailure::inputUnavailable{}});
    default:
      return inputFailure({MicrophoneInputFailure::captureFailed{status}});
  }
}

std::expected<void, AudioCaptureFailure> check(VelunorPlatform::OSStatus status) {
  if (auto failure = captureFailure(status)) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace VelunorAgent
