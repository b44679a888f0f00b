#include "VelunorAgent/Capture/port_sink_adapter.hpp"

#include "VelunorShellSupport/capture_bytes.hpp"

namespace VelunorAgent {

void PortSinkAdapter::captured(const NativePCMBuffer& buffer, std::optional<std::chrono::nanoseconds> presented) {
  const auto& format = buffer.format();
  sink_->captured(VelunorShellSupport::CaptureBytes::littleEndian(buffer.buffers()), buffer.frames(),
                  static_cast<double>(format.sampleRate), format.channels, format.nonInterleaved, presented);
}

}  // namespace VelunorAgent
