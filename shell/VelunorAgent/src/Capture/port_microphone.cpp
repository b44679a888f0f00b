#include "VelunorAgent/Capture/port_microphone.hpp"

namespace VelunorAgent {

PortMicrophone::PortMicrophone(VelunorPlatform::MainQueue& queue, VelunorPlatform::AudioHardware& hardware)
    : backend_(std::make_unique<AUHALCaptureBackend>(queue, hardware)) {}

std::chrono::nanoseconds PortMicrophone::hostNow(const VelunorPlatform::AudioHardware& hardware) {
  return hostNanoseconds(hardware, hardware.currentHostTime());
}

}  // namespace VelunorAgent
