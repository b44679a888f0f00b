#include "VelunorPorts/mac_capture_clock.hpp"

#include "VelunorAgent/Capture/port_microphone.hpp"
#include "VelunorPorts/capture_values.hpp"

namespace VelunorPorts {

MacCaptureClock::MacCaptureClock(const VelunorPlatform::AudioHardware& hardware)
    : now_([hardware = &hardware] { return VelunorAgent::PortMicrophone::hostNow(*hardware); }) {}

double MacCaptureClock::now() { return seconds(now_()); }

}  // namespace VelunorPorts
