#pragma once

#include "VelunorCore/generated/audio_values.hpp"
#include "VelunorPlatform/Base/platform_error.hpp"

namespace VelunorAgent::CaptureFailures {

// Why the capture layer's error leaves the microphone unusable, by its
// domain and code.
VelunorCore::MicrophoneInputFailure failure(const VelunorPlatform::PlatformError& error);

}  // namespace VelunorAgent::CaptureFailures
