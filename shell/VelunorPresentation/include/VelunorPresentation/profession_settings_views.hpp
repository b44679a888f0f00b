#pragma once

#include "VelunorPresentation/settings_views.hpp"

namespace VelunorPresentation {

// The profession and its word list, the core's notice about them, and the
// button to the user's own words, which is always there.
struct ProfessionSettingsPane {
  VelunorCore::ProfessionSettings profession;
  SettingsPerform perform;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

}  // namespace VelunorPresentation
