#include "VelunorPorts/mac_capture_clock.hpp"

#include "VelunorAgent/Capture/port_microphone.hpp"
#include "VelunorPorts/capture_values.hpp"

namespace VelunorPorts {

double MacCaptureClock::now() { return seconds(VelunorAgent::PortMicrophone::hostNow(*hardware_)); }

}  // namespace VelunorPorts
