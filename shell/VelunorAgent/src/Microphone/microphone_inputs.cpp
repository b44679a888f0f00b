#include "VelunorAgent/Microphone/microphone_inputs.hpp"

namespace VelunorAgent {

namespace Platform = VelunorPlatform;

SystemMicrophoneInputs::SystemMicrophoneInputs(Platform::CaptureDevices& devices)
    : SystemMicrophoneInputs([&devices] { return discover(devices); }, devices.center()) {}

SystemMicrophoneInputs::SystemMicrophoneInputs(std::function<MicrophoneInputList()> read,
                                               Platform::CaptureNotificationCenter& center)
    : read_(std::move(read)), center_(&center), observation_(std::make_shared<InputObservation>()) {}

MicrophoneInputList SystemMicrophoneInputs::available() { return read_(); }

void SystemMicrophoneInputs::start(std::function<void()> handler) {
  if (!observation_->tokens.empty()) return;
  auto shared = std::make_shared<std::function<void()>>(std::move(handler));
  for (const auto name : names) {
    observation_->tokens.push_back(center_->addObserver(name, nullptr, Platform::NoticeDelivery::mainQueue,
                                                        [shared](const Platform::CaptureNotice&) { (*shared)(); }));
  }
}

void SystemMicrophoneInputs::stop() {
  for (const auto token : observation_->tokens) center_->removeObserver(token);
  observation_->tokens.clear();
}

MicrophoneInputList SystemMicrophoneInputs::discover(Platform::CaptureDevices& devices) {
  constexpr std::array types{Platform::CaptureDeviceType::microphone, Platform::CaptureDeviceType::external};
  std::vector<MicrophoneInput> inputs;
  for (const auto& device : devices.discover(types, Platform::CaptureDevicePosition::unspecified)) {
    auto id = MicrophoneInputID::checked(device->uniqueID());
    if (!id) continue;
    inputs.push_back(
        {std::move(*id), device->localizedName(), device->transportType() == Platform::AudioTransport::builtIn});
  }
  std::optional<MicrophoneInputID> systemDefault;
  if (const auto device = devices.defaultAudioDevice()) systemDefault = MicrophoneInputID::checked(device->uniqueID());
  return MicrophoneInputList(std::move(inputs), std::move(systemDefault));
}

}  // namespace VelunorAgent
