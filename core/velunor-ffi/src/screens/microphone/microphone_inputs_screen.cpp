#include "velunor/ffi/screens/microphone/microphone_inputs_screen.hpp"

#include <utility>

#include "velunor/async/watch.hpp"
#include "velunor/ffi/ports/audio_bridges.hpp"
#include "velunor/ffi/screens/bar/bar_shell_bridges.hpp"
#include "velunor/ffi/screens/microphone/microphone_bridges.hpp"
#include "velunor/ffi/screens/parts/observer_bridge.hpp"

namespace velunor::ffi::screens {

std::shared_ptr<MicrophoneInputsScreen> MicrophoneInputsScreen::spawn(
    const async::RuntimeHandle& runtime, const ScreenParts& parts, features::generated::MicrophoneInputsHost host,
    generated::MicrophoneInputsPorts ports,
    std::shared_ptr<const features::microphone::ChoiceChangedHook> choice_changed) {
  features::microphone::MicrophoneInputsScreenPorts bridged{
      .inputs = std::make_shared<ports::InputsBridge>(std::move(ports.inputs)),
      .meter = std::make_shared<MeterBridge>(std::move(ports.meter)),
      .permission = std::make_shared<ports::PermissionBridge>(std::move(ports.permission)),
      .choice = std::make_shared<ChoiceBridge>(std::move(ports.choice)),
      // The bar's bridge over the shell's level observer serves here too.
      .levels = std::make_shared<LevelBridge>(std::move(ports.levels)),
  };
  auto screen = features::microphone::MicrophoneInputsScreenHost::spawn(
      runtime, std::move(bridged), host, std::move(choice_changed), parts.navigator, parts.context->subscribe());
  return std::shared_ptr<MicrophoneInputsScreen>(new MicrophoneInputsScreen(std::move(screen)));
}

void MicrophoneInputsScreen::observe(const std::shared_ptr<generated::ScreenObserver>& observer) {
  host_.observe(std::make_shared<ObserverBridge>(observer));
}

}  // namespace velunor::ffi::screens
