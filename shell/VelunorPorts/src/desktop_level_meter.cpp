#include "VelunorPorts/desktop_level_meter.hpp"

#include "VelunorPorts/capture_values.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorCore::MicrophoneInputFailure;

void LevelSinkPort::buffer(float rms, std::int64_t frames, double sampleRate) {
  sink_->buffer(rms, clampedCount(frames), sampleRate);
}

DesktopLevelMeter::~DesktopLevelMeter() {
  if (queue_->isMain()) return;
  queue_->post([meter = std::move(meter_)] {});
}

std::optional<MicrophoneInputFailure> DesktopLevelMeter::start(const std::string& input,
                                                               const std::shared_ptr<VelunorCore::LevelSink>& meter) {
  const auto id = VelunorAgent::MicrophoneInputID::checked(input);
  if (!id) return MicrophoneInputFailure{MicrophoneInputFailure::chosenInputMissing{}};
  return onMain(*queue_, [&]() -> std::optional<MicrophoneInputFailure> {
    auto opened = meter_->open(*id, std::make_shared<LevelSinkPort>(meter));
    if (opened) return std::nullopt;
    return opened.error();
  });
}

void DesktopLevelMeter::stop() {
  onMain(*queue_, [&] { meter_->close(); });
}

}  // namespace VelunorPorts
