#pragma once

#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorPlatform/Audio/audio_hardware.hpp"

namespace VelunorPorts {

// The host clock that time-stamps every captured buffer, read on the
// calling thread: the core reads it while the main thread may be inside a
// synchronous core call.
class MacCaptureClock final : public VelunorCore::CaptureClock {
 public:
  explicit MacCaptureClock(const VelunorPlatform::AudioHardware& hardware) : hardware_(&hardware) {}

  // Seconds since the host clock's origin.
  double now() override;

 private:
  const VelunorPlatform::AudioHardware* hardware_;
};

}  // namespace VelunorPorts
