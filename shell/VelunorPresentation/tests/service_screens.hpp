#pragma once

// The service screen held by the test, for banners a core cannot be made to
// show on demand, and the update window's states as the core words them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/screen_objects_objects.hpp"
#include "VelunorCore/generated/settings_screen.hpp"
#include "held_screen.hpp"

namespace VelunorPresentation::Testing {

class HeldService final : public VelunorCore::ServiceScreenProtocol {
 public:
  explicit HeldService(VelunorCore::ServiceState state) : held_(std::move(state)) {}

  void observe(const std::shared_ptr<VelunorCore::ScreenObserver>& observer) const override { held_.observe(observer); }
  std::uint64_t revision() const override { return revision_; }
  void send(const VelunorCore::ServiceIntent& intent) const override { held_.send(intent); }
  VelunorCore::ServiceState state() const override { return held_.state(); }

  void publish(VelunorCore::ServiceState state) {
    held_.hold(std::move(state), ++revision_);
    held_.tell(revision_);
  }
  std::vector<VelunorCore::ServiceIntent> sent() const { return held_.sent(); }

 private:
  mutable VelunorScreenSupport::Testing::HeldScreen<VelunorCore::ServiceState, VelunorCore::ServiceIntent> held_;
  std::uint64_t revision_ = 0;
};

// The banner of a required update, with the control that tells how.
inline VelunorCore::ServiceState updateRequiredBanner() {
  return VelunorCore::ServiceState{
      VelunorCore::ServiceBanner::updateRequired, "This version of Velunor is no longer supported.",
      VelunorCore::ServiceControl{"service.howToUpdate", "How to update",
                                  VelunorCore::ControlRole{VelunorCore::ControlRole::primary{}},
                                  VelunorCore::ServiceIntent::howToUpdate},
      true, std::nullopt};
}

inline VelunorCore::UpdateWindowControl updateControl(std::string id, std::string title,
                                                      VelunorCore::UpdateWindowIntent intent,
                                                      VelunorCore::ControlRole role, bool enabled = true,
                                                      bool busy = false) {
  return VelunorCore::UpdateWindowControl{std::move(id), std::move(title), std::move(role), intent, enabled, busy};
}

inline VelunorCore::UpdateWindowState updateWindow(std::string heading, std::vector<std::string> sentences,
                                                   std::vector<VelunorCore::UpdateWindowControl> controls,
                                                   std::optional<std::string> announcement = std::nullopt) {
  VelunorCore::UpdateWindowState state{};
  state.visible = true;
  state.heading = std::move(heading);
  state.sentences = std::move(sentences);
  state.controls = std::move(controls);
  state.announcement = std::move(announcement);
  return state;
}

}  // namespace VelunorPresentation::Testing
