#pragma once

#include <memory>

#include "VelunorCore/generated/setup_screen.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// The accessibility page of the setup window: what the permission allows
// and what it does not, then, while the core waits for it, a picture of
// the system's row with its switch. The core decides which screen shows.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;
class SetupSection;

// The screen of the record. Moving to the waiting screen speaks the page's
// heading; a change of the notice's message to another present text speaks
// the message; neither speaks at first. Both go to `announcer` when there
// is one.
struct AccessibilityView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::AccessibilityPage page;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// The key tile while there is no notice, the header, the permission's lines
// in one card (present even with none) and the notice.
struct AccessibilityExplainPane {
  std::shared_ptr<SetupSection> section;
  VelunorCore::AccessibilityPage page;
  Node body() const;
};

// The header, a card picturing the system's row of the product with its
// switch and a status chip, and the notice.
struct AccessibilityWaitingPane {
  std::shared_ptr<SetupSection> section;
  VelunorCore::AccessibilityPage page;
  Node body() const;
};

// The page's notice card, or nothing.
struct AccessibilityNotice {
  std::shared_ptr<SetupSection> section;
  VelunorCore::AccessibilityPage page;
  Node body() const;
};

// The page's buttons after five of seven steps.
struct AccessibilityFooter {
  std::shared_ptr<SetupSection> section;
  VelunorCore::AccessibilityPage page;
  Node body() const;
};

}  // namespace VelunorPresentation
