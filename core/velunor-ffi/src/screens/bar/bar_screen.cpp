#include "velunor/ffi/screens/bar/bar_screen.hpp"

#include <utility>

#include "velunor/ffi/screens/bar/bar_shell_bridges.hpp"
#include "velunor/ffi/screens/parts/observer_bridge.hpp"

namespace velunor::ffi::screens {

std::shared_ptr<BarScreen> BarScreen::spawn(const async::RuntimeHandle& runtime, const ScreenParts& parts,
                                            BarCoreParts core, generated::BarScreenPorts ports) {
  features::bar::host::BarPorts bar{
      .local = std::make_shared<ChoicesBridge>(std::move(ports.choices)),
      .sounds = std::make_shared<SoundsBridge>(std::move(ports.sounds)),
      .level = std::make_shared<LevelBridge>(std::move(ports.level)),
      .recovery = std::make_shared<RecoveryBridge>(core.session, core.copy),
      .navigator = parts.navigator,
      .panes = std::make_shared<PanesBridge>(std::move(ports.platform_settings)),
      .attempt_ends = std::make_shared<AttemptsBridge>(std::move(core.recorder)),
      .clock = std::move(core.clock),
      .templates = std::make_shared<TemplatesBridge>(std::move(core.session), std::move(core.copy)),
  };
  auto host = features::bar::host::BarHost::spawn(runtime, std::move(bar), parts.context->subscribe());
  core.slot->install(SessionScreenLink{SessionScreenLink::Bar{host.link()}});
  return std::shared_ptr<BarScreen>(new BarScreen(std::move(host)));
}

void BarScreen::observe(std::shared_ptr<generated::ScreenObserver> observer) const {
  host_.observe(std::make_shared<ObserverBridge>(std::move(observer)));
}

void BarScreen::clipboard(features::bar::BarClipboardReport report) const {
  host_.link().send(features::bar::BarInput{features::bar::BarInput::Clipboard{std::move(report)}});
}

}  // namespace velunor::ffi::screens
