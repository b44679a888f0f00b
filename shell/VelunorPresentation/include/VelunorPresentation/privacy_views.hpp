#pragma once

#include <memory>

#include "VelunorCore/generated/setup_screen.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// The privacy page of the setup window: what happens to the user's voice,
// the core's privacy switches, a notice, and the page's buttons.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;
class SetupSection;

// A change of the notice's message to another present text is posted to
// `announcer` when there is one.
struct PrivacyView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::PrivacyPage page;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// The facts, the switches in one card (present even with none) and the
// notice, in a scroll area that fades out at its bottom, above the page's
// buttons with every step reached.
struct PrivacyPane {
  std::shared_ptr<SetupSection> section;
  VelunorCore::PrivacyPage page;
  Node body() const;
};

}  // namespace VelunorPresentation
