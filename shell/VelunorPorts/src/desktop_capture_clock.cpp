#include "VelunorPorts/desktop_capture_clock.hpp"

#include "VelunorAgent/Capture/port_microphone.hpp"
#include "VelunorPorts/capture_values.hpp"

namespace VelunorPorts {

DesktopCaptureClock::DesktopCaptureClock(const VelunorPlatform::AudioHardware& hardware)
    : now_([hardware = &hardware] { return VelunorAgent::PortMicrophone::hostNow(*hardware); }) {}

double DesktopCaptureClock::now() { return seconds(now_()); }

}  // namespace VelunorPorts
