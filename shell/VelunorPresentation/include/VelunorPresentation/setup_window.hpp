#pragma once

#include <memory>

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

namespace VelunorPresentation {

using VelunorPlatform::Views::Node;
class SetupSection;

// The root view of the setup window: the view of the core's current page,
// or an empty surface for a page it has none for, always in the light
// appearance on a 600 by 600 frame. A new page replaces the old one at
// once. The pages' notices are posted to `announcer` when there is one.
struct SetupWindow {
  std::shared_ptr<SetupSection> section;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

}  // namespace VelunorPresentation
