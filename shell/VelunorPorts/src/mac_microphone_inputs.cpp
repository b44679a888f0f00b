#include "VelunorPorts/mac_microphone_inputs.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

VelunorCore::MicrophoneInputList MacMicrophoneInputs::converted(const VelunorAgent::MicrophoneInputList& list) {
  VelunorCore::MicrophoneInputList out;
  out.inputs.reserve(list.inputs().size());
  for (const auto& input : list.inputs()) {
    out.inputs.push_back({input.id.rawValue(), input.name, input.isBuiltIn});
  }
  if (list.systemDefault()) out.systemDefault = list.systemDefault()->rawValue();
  return out;
}

MacMicrophoneInputs::~MacMicrophoneInputs() {
  if (queue_->isMain()) return;
  queue_->post([inputs = std::move(inputs_)] {});
}

VelunorCore::MicrophoneInputList MacMicrophoneInputs::available() {
  return onMain(*queue_, [&] { return converted(inputs_->available()); });
}

void MacMicrophoneInputs::start(const std::shared_ptr<VelunorCore::InputsListener>& listener) {
  onMain(*queue_, [&] { inputs_->start([listener] { listener->changed(); }); });
}

void MacMicrophoneInputs::stop() {
  onMain(*queue_, [&] { inputs_->stop(); });
}

}  // namespace VelunorPorts
