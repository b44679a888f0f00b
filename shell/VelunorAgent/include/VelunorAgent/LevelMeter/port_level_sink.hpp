#pragma once

#include <cstdint>

#include "VelunorCore/generated/audio_values.hpp"

namespace VelunorAgent {

// The core's level meter as the agent sees it: a level per buffer, on the
// meter's sample queue, and why the metering ended, where that was found.
class PortLevelSink {
 public:
  virtual ~PortLevelSink() = default;
  virtual void buffer(float rms, std::int64_t frames, double sampleRate) = 0;
  virtual void end(const VelunorCore::MicrophoneInputFailure& failure) = 0;
};

}  // namespace VelunorAgent
