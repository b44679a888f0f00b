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

  // From a program's desktop entry and its file name: nothing without an
  // identifier; the name is the first of the entry's name and the file name
  // without ".desktop" that is not blank, else the identifier.
  static std::optional<ChosenApplication> from(const std::optional<VelunorPlatform::ApplicationEntry>& entry,
                                               std::string_view fileName);
  // The application whose desktop file is at that location.
  static std::optional<ChosenApplication> at(VelunorPlatform::Workspace& workspace, std::string_view location);
};

// The frontmost application other than this one.
struct WorkspaceMenuDestination {
  static std::optional<ChosenApplication> current(VelunorPlatform::Workspace& workspace);
};

}  // namespace VelunorAgent
