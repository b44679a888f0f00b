#pragma once

#include <chrono>
#include <functional>

#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorPlatform/Audio/record_stream.hpp"

namespace VelunorPorts {

// The host clock that time-stamps every captured buffer, read on the
// calling thread: the core reads it while the main thread may be inside a
// synchronous core call.
class DesktopCaptureClock final : public VelunorCore::CaptureClock {
 public:
  using Now = std::function<std::chrono::nanoseconds()>;
  explicit DesktopCaptureClock(Now now) : now_(std::move(now)) {}
  explicit DesktopCaptureClock(const VelunorPlatform::SoundRecorder& recorder);

  // Seconds since the host clock's origin.
  double now() override;

 private:
  Now now_;
};

}  // namespace VelunorPorts
