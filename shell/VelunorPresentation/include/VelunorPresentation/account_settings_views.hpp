#pragma once

#include <string>

#include "VelunorPresentation/settings_views.hpp"

// The panes whose settings belong to the account, which show a small
// spinner while the core reads them and a notice line when that failed.
namespace VelunorPresentation {

// The account panes' loading spinner, found by its identifier.
struct AccountLoading {
  std::string id;
  Node body() const;
};

// The default tone, the writing switches and the swearing choice; the
// group shows only with switches to show and a swearing choice.
struct WritingStylePane {
  VelunorCore::WritingStyleSettings writing;
  SettingsPerform perform;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// One application with its own settings: its name and status, a menu of
// styles ending with its removal, and its context switch. While busy a
// spinner named after the application shows before the menu.
struct AppOverrideRow {
  VelunorCore::AppSettingsRow row;
  SettingsPerform perform;
  Node body() const;
};

// The applications' rows, the line saying context is off everywhere, the
// add button, a notice and the compatibility link.
struct AppsPane {
  VelunorCore::AppsSettings apps;
  SettingsPerform perform;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// What happens to the user's voice, read as one element, and the privacy
// switches, the optional ones only when the core offers them.
struct PrivacySettingsPane {
  VelunorCore::PrivacySettings privacy;
  SettingsPerform perform;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

}  // namespace VelunorPresentation
