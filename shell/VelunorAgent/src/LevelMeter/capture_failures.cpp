#include "VelunorAgent/LevelMeter/capture_failures.hpp"

#include "VelunorPlatform/Audio/capture_devices.hpp"

namespace VelunorAgent::CaptureFailures {

using VelunorCore::MicrophoneInputFailure;
namespace Code = VelunorPlatform::CaptureError;

MicrophoneInputFailure failure(const VelunorPlatform::PlatformError& error) {
  if (error.domain() == VelunorPlatform::ErrorDomain::captureDevice) {
    switch (error.code()) {
      case Code::applicationNotAuthorized:
        return {MicrophoneInputFailure::notAuthorized{VelunorCore::MicrophoneAuthorization::denied}};
      case Code::deviceInUseByAnotherApplication:
      case Code::deviceAlreadyUsedByAnotherSession:
        return {MicrophoneInputFailure::inputUnavailable{}};
      case Code::deviceNotConnected:
      case Code::deviceWasDisconnected:
        return {MicrophoneInputFailure::inputDisconnected{}};
      default:
        break;
    }
  }
  return {MicrophoneInputFailure::captureFailed{error.code()}};
}

}  // namespace VelunorAgent::CaptureFailures
