#pragma once

#include <functional>
#include <memory>
#include <string>

#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorCore/generated/settings_screen.hpp"
#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/settings_store.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// The views that tell the user about the service and about updates: the
// update window's content, the strip above the main window's panes while
// the service has a problem, and the square mark of the update and move
// windows.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;

// The banner's colours, each one design token under the name of its role.
namespace BannerStyle {
inline constexpr auto fill = VelunorDesignTokens::VelunorTokens::Banner::fill;
inline constexpr auto line = VelunorDesignTokens::VelunorTokens::Banner::line;
inline constexpr auto ink = VelunorDesignTokens::VelunorTokens::Banner::ink;
}  // namespace BannerStyle

// The rounded square with a downward arrow, silent to assistive technology.
struct ServiceMark {
  Node body() const;
};

// The whole update window, drawn from the update record of the settings
// state, or, in a shell without a core section, from what the core says
// for the application's short version alone. The core decides what each
// updater state says and offers; a button hands its intent to `perform`.
// A change of the announcement to a present text is posted to `announcer`
// when there is one; the text first shown is not.
struct UpdateView {
  std::shared_ptr<SettingsSection> settings;
  std::string version;
  std::function<void(VelunorCore::UpdateWindowIntent)> perform;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

// The strip above the main window's panes: a warning symbol, the core's
// sentence and, when the core offers one, its button. Each time the strip
// comes into view its sentence is posted to `announcer`.
struct ServiceBannerView {
  VelunorCore::ServiceState state;
  std::function<void(VelunorCore::ServiceIntent)> perform;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  Node body() const;
};

}  // namespace VelunorPresentation
