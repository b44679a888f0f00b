#pragma once

#include "VelunorAgent/Capture/native_pcm.hpp"

namespace VelunorAgent::CaptureSamples {

// The level of a captured buffer: the loudest channel's root mean square
// over its frames, 0 to 1. Samples are clamped to -1 to 1 and non-finite
// ones count as 0; a buffer without frames or channels is silent. The sound
// server hands every capture over as floats, so there is no other sample
// format to judge here.
float rms(const NativePCMBuffer& buffer);

}  // namespace VelunorAgent::CaptureSamples
