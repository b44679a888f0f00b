#include "VelunorPorts/desktop_microphone_inputs.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

VelunorCore::MicrophoneInputList DesktopMicrophoneInputs::converted(const VelunorAgent::MicrophoneInputList& list) {
  VelunorCore::MicrophoneInputList out;
  out.inputs.reserve(list.inputs().size());
  for (const auto& input : list.inputs()) {
    out.inputs.push_back({input.id.rawValue(), input.name, input.isBuiltIn});
  }
  if (list.systemDefault()) out.systemDefault = list.systemDefault()->rawValue();
  return out;
}

DesktopMicrophoneInputs::~DesktopMicrophoneInputs() {
  if (queue_->isMain()) return;
  queue_->post([inputs = std::move(inputs_)] {});
}

VelunorCore::MicrophoneInputList DesktopMicrophoneInputs::available() {
  return onMain(*queue_, [&] { return converted(inputs_->available()); });
}

void DesktopMicrophoneInputs::start(const std::shared_ptr<VelunorCore::InputsListener>& listener) {
  onMain(*queue_, [&] { inputs_->start([listener] { listener->changed(); }); });
}

void DesktopMicrophoneInputs::stop() {
  onMain(*queue_, [&] { inputs_->stop(); });
}

}  // namespace VelunorPorts
