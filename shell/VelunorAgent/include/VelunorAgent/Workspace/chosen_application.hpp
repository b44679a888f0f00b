#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent {

// An application the user picked or that is in front: its bundle
// identifier and the name to show for it.
struct ChosenApplication {
  std::string bundleIdentifier;
  std::string name;
  friend bool operator==(const ChosenApplication&, const ChosenApplication&) = default;

  // From a bundle's information and its file name: nothing without a bundle
  // identifier; the name is the first of the display name, the bundle name
  // and the file name without ".app" that is not blank, else the
  // identifier.
  static std::optional<ChosenApplication> from(const std::optional<VelunorPlatform::BundleInformation>& info,
                                               std::string_view fileName);
  // The application whose bundle is at that location.
  static std::optional<ChosenApplication> at(VelunorPlatform::Workspace& workspace, std::string_view location);
};

// The frontmost application other than this one.
struct WorkspaceMenuDestination {
  static std::optional<ChosenApplication> current(VelunorPlatform::Workspace& workspace);
};

}  // namespace VelunorAgent
