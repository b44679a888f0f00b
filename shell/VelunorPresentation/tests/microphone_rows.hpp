#pragma once

// The microphone rows over an in-test microphone inputs screen, for the
// states a core cannot be made to show on demand (a notice, a missing
// selection): the state it holds and each new one it publishes under the
// next revision, as a core screen would.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "held_screen.hpp"

namespace VelunorPresentation::Testing {

using VelunorCore::MicrophoneInputsIntent;
using VelunorCore::MicrophoneInputsState;

class HeldRows final : public VelunorCore::MicrophoneInputsScreenProtocol {
 public:
  explicit HeldRows(MicrophoneInputsState state) : held_(std::move(state)) {}

  void observe(const std::shared_ptr<VelunorCore::ScreenObserver>& observer) const override { held_.observe(observer); }
  std::uint64_t revision() const override { return revision_; }
  void send(const MicrophoneInputsIntent& intent) const override { held_.send(intent); }
  MicrophoneInputsState state() const override { return held_.state(); }

  void publish(MicrophoneInputsState state) {
    held_.hold(std::move(state), ++revision_);
    held_.tell(revision_);
  }
  std::vector<MicrophoneInputsIntent> sent() const { return held_.sent(); }

 private:
  mutable VelunorScreenSupport::Testing::HeldScreen<MicrophoneInputsState, MicrophoneInputsIntent> held_;
  std::uint64_t revision_ = 0;
};

inline VelunorCore::MicrophonePick systemDefault() { return {VelunorCore::MicrophonePick::systemDefault{}}; }
inline VelunorCore::MicrophonePick input(std::string id) { return {VelunorCore::MicrophonePick::input{std::move(id)}}; }

// A notice with a control whose intent is `intent`, or without one.
inline VelunorCore::MicrophoneInputNotice notice(std::string message,
                                                 std::optional<MicrophoneInputsIntent> intent = std::nullopt,
                                                 std::string title = "Try again") {
  VelunorCore::MicrophoneInputNotice made{std::move(message), std::nullopt};
  if (intent) {
    made.control = VelunorCore::MicrophoneInputControl{"microphone.input.retry",
                                                       std::move(title),
                                                       VelunorCore::ControlRole{VelunorCore::ControlRole::secondary{}},
                                                       *intent,
                                                       true,
                                                       false};
  }
  return made;
}

// Two inputs beside the system default, the USB one chosen.
inline MicrophoneInputsState rowsState(std::optional<VelunorCore::MicrophoneInputNotice> shown = std::nullopt,
                                       bool metering = true) {
  return MicrophoneInputsState{"Use",
                               "Input level",
                               "Speak and watch the bars move.",
                               {{systemDefault(), "System default (Built-in Microphone)", false},
                                {input("usb"), "USB Microphone", false},
                                {input("built-in"), "Built-in Microphone", false}},
                               input("usb"),
                               metering,
                               std::move(shown)};
}

}  // namespace VelunorPresentation::Testing
