#pragma once

#include <cstdint>
#include <memory>

#include "velunor/features/microphone/microphone_inputs_screen.hpp"
#include "velunor/ffi/generated/microphone_ports.hpp"
#include "velunor/ffi/generated/setup_ports.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

namespace velunor::ffi::screens {

// The microphone list as the shell holds it, for the settings window or the
// setup flow. Every method may be called from any thread and never waits for
// the screen's task. Releasing the last reference stops the meter and the
// observation of the input list.
class MicrophoneInputsScreen final : public generated::MicrophoneInputsScreen {
 public:
  // The hook, where present, tells the dictation session of a changed choice.
  static std::shared_ptr<MicrophoneInputsScreen> spawn(
      const async::RuntimeHandle& runtime, const ScreenParts& parts, features::generated::MicrophoneInputsHost host,
      generated::MicrophoneInputsPorts ports,
      std::shared_ptr<const features::microphone::ChoiceChangedHook> choice_changed);

  features::generated::MicrophoneInputsState state() override { return host_.state(); }
  std::uint64_t revision() override { return host_.revision(); }
  void send(const features::generated::MicrophoneInputsIntent& intent) override { host_.send(intent); }
  // Told the current revision at once.
  void observe(const std::shared_ptr<generated::ScreenObserver>& observer) override;

 private:
  explicit MicrophoneInputsScreen(features::microphone::MicrophoneInputsScreenHost host) : host_(std::move(host)) {}
  features::microphone::MicrophoneInputsScreenHost host_;
};

}  // namespace velunor::ffi::screens
