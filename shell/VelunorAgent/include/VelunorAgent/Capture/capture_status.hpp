#pragma once

#include <expected>
#include <optional>

#include "VelunorAgent/Capture/audio_capture_sink.hpp"
#include "VelunorAgent/Capture/capture_failure.hpp"
#include "VelunorPlatform/Audio/audio_hardware.hpp"

namespace VelunorAgent {

// The failure a platform status stands for; none for 0.
std::optional<AudioCaptureFailure> captureFailure(VelunorPlatform::OSStatus status) noexcept;
// Succeeds for 0, else fails with the status's failure.
std::expected<void, AudioCaptureFailure> check(VelunorPlatform::OSStatus status);

}  // namespace VelunorAgent
