#pragma once

#include <memory>
#include <string>

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

namespace VelunorPresentation {

class SettingsSection;

// The settings area of the main window: the heading bar over a scrolling
// column that holds the pane the core's settings state selects. It reads
// the selection on every evaluation, so a new selection swaps the pane
// inside the same scroll view; every pane sends through the section.
struct SettingsPaneView {
  std::shared_ptr<SettingsSection> section;
  std::string heading;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation
