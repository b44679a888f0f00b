#pragma once

#include <expected>
#include <memory>

#include "VelunorAgent/LevelMeter/port_level_sink.hpp"
#include "VelunorAgent/Microphone/microphone_input_id.hpp"
#include "VelunorCore/generated/audio_values.hpp"

namespace VelunorAgent {

// The live input level behind the microphone pickers, whatever the desktop
// records through. Main thread.
class InputLevelMeter {
 public:
  virtual ~InputLevelMeter() = default;
  // Replaces any earlier metering.
  virtual std::expected<void, VelunorCore::MicrophoneInputFailure> open(const MicrophoneInputID& input,
                                                                        std::shared_ptr<PortLevelSink> sink) = 0;
  // No level reaches the sink once close returns.
  virtual void close() = 0;
};

}  // namespace VelunorAgent
