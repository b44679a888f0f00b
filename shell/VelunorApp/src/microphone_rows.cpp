#include "VelunorApp/microphone_rows.hpp"

#include <utility>

#include "VelunorAgent/Microphone/microphone_permission.hpp"
#include "VelunorPorts/desktop_level_meter.hpp"
#include "VelunorPorts/desktop_microphone_choice.hpp"
#include "VelunorPorts/desktop_microphone_inputs.hpp"
#include "VelunorPorts/desktop_microphone_permission.hpp"
#include "VelunorPresentation/microphone_level_store.hpp"

namespace VelunorApp {

std::shared_ptr<VelunorPresentation::MicrophoneInputStore> microphoneRows(
    const VelunorCore::CoreProtocol* core, VelunorCore::MicrophoneInputsHost host,
    std::shared_ptr<VelunorAgent::LocalPreferences> preferences, const MicrophoneRowsParts& parts) {
  if (core == nullptr) return nullptr;
  auto level = VelunorPresentation::MicrophoneLevelStore::make(parts.main);
  const VelunorCore::MicrophoneInputsPorts ports{
      std::make_shared<VelunorPorts::DesktopMicrophoneInputs>(parts.main, parts.backends.inputs()),
      std::make_shared<VelunorPorts::DesktopLevelMeter>(parts.main, parts.backends.levelMeter()),
      std::make_shared<VelunorPorts::DesktopMicrophonePermission>(parts.backends.microphonePermission, parts.pool),
      std::make_shared<VelunorPorts::DesktopMicrophoneChoice>(std::move(preferences), parts.main), level->observer()};
  auto screen = core->microphoneInputsScreen(host, ports);
  if (!screen || !*screen) return nullptr;
  return std::make_shared<VelunorPresentation::MicrophoneInputStore>(parts.main, std::move(*screen), std::move(level),
                                                                     parts.announcer);
}

}  // namespace VelunorApp
