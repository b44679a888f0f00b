#pragma once

#include <memory>

#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorCore/generated/session_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The preferences a dictation reads when it starts, read on the main thread.
class DesktopLocalPrefs final : public VelunorCore::LocalPrefs {
 public:
  DesktopLocalPrefs(std::shared_ptr<VelunorAgent::LocalPreferences> preferences, VelunorPlatform::MainQueue& queue)
      : preferences_(std::move(preferences)), queue_(&queue) {}

  std::optional<std::string> microphoneInput() override;
  bool microphoneFallback() override;
  bool clipboardFallbackConsent() override;

 private:
  std::shared_ptr<VelunorAgent::LocalPreferences> preferences_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
