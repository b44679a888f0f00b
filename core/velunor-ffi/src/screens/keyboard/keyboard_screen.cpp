#include "velunor/ffi/screens/keyboard/keyboard_screen.hpp"

#include <utility>

#include "velunor/ffi/screens/bar/bar_session_bridges.hpp"
#include "velunor/ffi/screens/bar/bar_shell_bridges.hpp"
#include "velunor/ffi/screens/keyboard/keyboard_bridges.hpp"
#include "velunor/ffi/screens/parts/observer_bridge.hpp"

namespace velunor::ffi::screens::keyboard {

std::shared_ptr<KeyboardScreen> KeyboardScreen::spawn(const async::RuntimeHandle& runtime, const ScreenParts& parts,
                                                      BarCoreParts core, generated::KeyboardScreenPorts ports,
                                                      features::keyboard::KeyboardFacts facts) {
  // A bar or another keyboard shows the session's dictations already; the
  // ports go with `ports` on return.
  if (core.slot->link()) return nullptr;
  features::keyboard::host::KeyboardPorts keyboard{
      .local = std::make_shared<ChoicesBridge>(std::move(ports.choices)),
      .presses = std::make_shared<PressesBridge>(std::move(ports.presses)),
      .trigger = std::make_shared<session::VelunorSession>(core.session),
      .out_of_time = std::make_shared<OutOfTimeBridge>(core.session),
      .sounds = std::make_shared<screens::SoundsBridge>(std::move(ports.sounds)),
      .recovery = std::make_shared<screens::RecoveryBridge>(core.session, std::move(core.copy)),
      .attempt_ends = std::make_shared<screens::AttemptsBridge>(std::move(core.recorder)),
      .clock = std::move(core.clock),
  };
  auto host =
      features::keyboard::host::KeyboardHost::spawn(runtime, std::move(keyboard), facts, parts.context->subscribe());
  // Taken meanwhile: the refused link and then the host go, which ends the
  // keyboard.
  if (!core.slot->install_if_empty(SessionScreenLink{SessionScreenLink::Keyboard{host.link()}})) return nullptr;
  return std::shared_ptr<KeyboardScreen>(new KeyboardScreen(std::move(host)));
}

void KeyboardScreen::observe(std::shared_ptr<generated::ScreenObserver> observer) const {
  host_.observe(std::make_shared<ObserverBridge>(std::move(observer)));
}

void KeyboardScreen::home_left(std::shared_ptr<generated::KeyboardFinishTime> time) const {
  host_.home_left(std::make_shared<FinishTimeBridge>(std::move(time)));
}

}  // namespace velunor::ffi::screens::keyboard
