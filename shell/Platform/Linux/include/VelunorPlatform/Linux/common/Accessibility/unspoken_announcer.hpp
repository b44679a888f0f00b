#pragma once

#include <string_view>

#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"

namespace VelunorPlatform::Linux {

// The toolkit of this desktop has no call that hands a screen reader a
// text to speak without moving its focus: announcements go unspoken. What
// they tell is shown in the windows as well.
class UnspokenAnnouncer final : public AccessibilityAnnouncer {
 public:
  void postAnnouncement(std::string_view) override {}
};

}  // namespace VelunorPlatform::Linux
