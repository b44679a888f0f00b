#pragma once

#include <functional>
#include <memory>

#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorAgent/Registration/registration_status.hpp"
#include "VelunorCore/generated/bar_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The bar's local settings, read on the main thread. Escape always cancels
// a dictation on this device.
class DesktopBarChoices final : public VelunorCore::BarChoices {
 public:
  // replacement answers, on the main thread, how the replace-selection
  // shortcut stands.
  DesktopBarChoices(std::shared_ptr<VelunorAgent::LocalPreferences> preferences,
                    std::function<VelunorAgent::ReplacementShortcutStatus()> replacement,
                    VelunorPlatform::MainQueue& queue)
      : preferences_(std::move(preferences)), replacement_(std::move(replacement)), queue_(&queue) {}

  VelunorCore::BarLocalValues read() override;

 private:
  std::shared_ptr<VelunorAgent::LocalPreferences> preferences_;
  std::function<VelunorAgent::ReplacementShortcutStatus()> replacement_;
  VelunorPlatform::MainQueue* queue_;
};

// How a paste through the pasteboard went, as the bar is told it.
VelunorCore::BarClipboardReport barClipboardReport(const VelunorAgent::ClipboardReport& report);

}  // namespace VelunorPorts
