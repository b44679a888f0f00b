#pragma once

#include <memory>

#include "VelunorCore/generated/setup_screen.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// The shortcut page of the setup window: the push-to-talk keys to choose
// from, a way to record one's own, and a picture of the bar that lights up
// while the chosen key is held.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;
class SetupSection;

// The page, and over it the recording sheet while the core records a key;
// the page behind the sheet can be neither used nor read. A hold of the
// key, a refusal and a failure to open the system's settings are posted to
// `announcer` when they change to present values.
struct ShortcutView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::ShortcutPage page;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// The key choices in wrapping rows, the refusal's cards, the preview bar and
// the way on, after six of seven steps.
struct ShortcutPane {
  std::shared_ptr<SetupSection> section;
  VelunorCore::ShortcutPage page;
  Node body() const;
};

}  // namespace VelunorPresentation
