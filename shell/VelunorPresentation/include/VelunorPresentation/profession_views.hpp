#pragma once

#include <memory>

#include "VelunorCore/generated/setup_screen.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// The profession page of the setup window: the core's professions as rows
// to choose from, or a spinner while the core reads the stored one.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;
class SetupSection;

// A change of the notice's message to another present text is posted to
// `announcer` when there is one.
struct ProfessionView {
  std::shared_ptr<SetupSection> section;
  VelunorCore::ProfessionPage page;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// The rows in one card, the notice, and the page's buttons after three of
// seven steps.
struct ProfessionPane {
  std::shared_ptr<SetupSection> section;
  VelunorCore::ProfessionPage page;
  Node body() const;
};

struct ProfessionReadingPane {
  Node body() const;
};

}  // namespace VelunorPresentation
