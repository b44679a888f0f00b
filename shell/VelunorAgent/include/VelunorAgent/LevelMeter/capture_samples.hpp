#pragma once

#include <span>

#include "VelunorPlatform/Audio/audio_hardware.hpp"

namespace VelunorAgent::CaptureSamples {

// The level of a buffer list: the loudest channel's root mean square over
// the whole list, 0 to 1. Little-endian linear PCM of 32-bit floats or
// 16-bit signed integers counts, interleaved; any other format is silent,
// non-finite samples count as 0, and a trailing partial frame is ignored.
float rms(std::span<const VelunorPlatform::AudioBuffer> list, const VelunorPlatform::AudioStreamDescription& format);

}  // namespace VelunorAgent::CaptureSamples
