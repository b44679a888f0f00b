#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The chosen microphone input in this device's preferences. The adapter
// reads and writes only the chosen input and the fallback flag; every call
// runs on the main thread, which owns the preferences, the calling core
// thread waiting.
class DesktopMicrophoneChoice final : public VelunorCore::MicrophoneChoice {
 public:
  DesktopMicrophoneChoice(std::shared_ptr<VelunorAgent::LocalPreferences> preferences,
                          VelunorPlatform::MainQueue& queue)
      : preferences_(std::move(preferences)), queue_(&queue) {}

  std::optional<std::string> chosenInput() override;
  // Whether capture may fall back to another input when the chosen one is
  // missing.
  bool switchBack() override;
  // A text that is no input UID clears the choice, as no text does: a
  // choice that cannot be opened is no choice.
  void choose(const std::optional<std::string>& input) override;

 private:
  std::shared_ptr<VelunorAgent::LocalPreferences> preferences_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
