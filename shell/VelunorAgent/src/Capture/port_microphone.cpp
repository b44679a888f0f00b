#include "VelunorAgent/Capture/port_microphone.hpp"

#include "VelunorAgent/Capture/port_sink_adapter.hpp"

namespace VelunorAgent {

PortMicrophone::PortMicrophone(VelunorPlatform::MainQueue& queue, VelunorPlatform::AudioHardware& hardware)
    : backend_(std::make_unique<AUHALCaptureBackend>(queue, hardware)) {}

std::expected<void, AudioCaptureFailure> PortMicrophone::open(const MicrophoneInputID& input,
                                                              std::shared_ptr<PortCaptureSink> sink) {
  return backend_->open(input, std::make_shared<PortSinkAdapter>(std::move(sink)));
}

std::chrono::nanoseconds PortMicrophone::hostNow(const VelunorPlatform::AudioHardware& hardware) {
  return hostNanoseconds(hardware, hardware.currentHostTime());
}

}  // namespace VelunorAgent
