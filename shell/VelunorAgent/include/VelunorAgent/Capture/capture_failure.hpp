#pragma once

#include "VelunorAgent/Capture/audio_capture_sink.hpp"
#include "VelunorPlatform/Audio/record_stream.hpp"

namespace VelunorAgent {

// The failure a record stream's ending stands for.
AudioCaptureFailure captureFailure(const VelunorPlatform::RecordEnding& ending);

// The shapes of the failures a capture raises.
AudioCaptureFailure inputFailure(MicrophoneInputFailure failure);
AudioCaptureFailure unsupportedFormat();

}  // namespace VelunorAgent
