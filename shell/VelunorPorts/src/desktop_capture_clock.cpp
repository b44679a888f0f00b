#include "VelunorPorts/desktop_capture_clock.hpp"

#include "VelunorPorts/capture_values.hpp"

namespace VelunorPorts {

DesktopCaptureClock::DesktopCaptureClock(const VelunorPlatform::SoundRecorder& recorder)
    : now_([recorder = &recorder] { return recorder->now(); }) {}

double DesktopCaptureClock::now() { return seconds(now_()); }

}  // namespace VelunorPorts
