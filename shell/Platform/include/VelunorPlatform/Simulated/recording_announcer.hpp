#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"

namespace VelunorPlatform::Simulated {

// The screen reader of the simulated desktop: it keeps every announcement
// in the order it was posted, the same text twice as two announcements.
class RecordingAnnouncer final : public AccessibilityAnnouncer {
 public:
  void postAnnouncement(std::string_view text) override { announcements_.emplace_back(text); }
  const std::vector<std::string>& announcements() const noexcept { return announcements_; }
  void clear() noexcept { announcements_.clear(); }

 private:
  std::vector<std::string> announcements_;
};

}  // namespace VelunorPlatform::Simulated
