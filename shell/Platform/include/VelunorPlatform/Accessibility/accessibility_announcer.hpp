#pragma once

#include <string_view>

namespace VelunorPlatform {

// Spoken announcements for assistive technology: the text is read out to
// whoever uses a screen reader, without moving their focus. Main thread.
class AccessibilityAnnouncer {
 public:
  virtual ~AccessibilityAnnouncer() = default;
  virtual void postAnnouncement(std::string_view text) = 0;
};

}  // namespace VelunorPlatform
