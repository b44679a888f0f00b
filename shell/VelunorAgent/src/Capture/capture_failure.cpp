#include "VelunorAgent/Capture/capture_failure.hpp"

namespace VelunorAgent {

using VelunorPlatform::RecordEnd;

AudioCaptureFailure inputFailure(MicrophoneInputFailure failure) {
  return AudioCaptureFailure{AudioCaptureFailure::input{std::move(failure)}};
}

AudioCaptureFailure unsupportedFormat() { return AudioCaptureFailure{AudioCaptureFailure::unsupportedFormat{}}; }

AudioCaptureFailure captureFailure(const VelunorPlatform::RecordEnding& ending) {
  switch (ending.reason) {
    case RecordEnd::sourceGone:
      return inputFailure({MicrophoneInputFailure::inputDisconnected{}});
    case RecordEnd::refused:
      return inputFailure({MicrophoneInputFailure::notAuthorized{VelunorCore::MicrophoneAuthorization::denied}});
    case RecordEnd::unavailable:
      return inputFailure({MicrophoneInputFailure::inputUnavailable{}});
    case RecordEnd::unsupportedFormat:
      return unsupportedFormat();
    case RecordEnd::failed:
      break;
  }
  return inputFailure({MicrophoneInputFailure::captureFailed{ending.code}});
}

}  // namespace VelunorAgent
