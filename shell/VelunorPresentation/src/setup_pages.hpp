#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/setup_action.hpp"
#include "VelunorPresentation/setup_section.hpp"

// What the setup window's pages share.
namespace VelunorPresentation::SetupPages {

namespace Views = VelunorPlatform::Views;

// The empty page: a clear 600 by 600 surface.
Views::Node clearSurface();

// What every control of a page performs: the section sends it.
inline std::function<void(const SetupAction&)> sending(const std::shared_ptr<SetupSection>& section) {
  return [section](const SetupAction& action) { section->send(action); };
}

inline std::vector<SetupControl<SetupAction>> converted(const std::vector<VelunorCore::SetupScreenControl>& controls) {
  std::vector<SetupControl<SetupAction>> out;
  out.reserve(controls.size());
  for (const auto& control : controls) out.push_back(setupControl(control));
  return out;
}

// The notice card of a page, or nothing.
std::optional<Views::Node> noticeCard(const std::shared_ptr<SetupSection>& section,
                                      const std::optional<VelunorCore::SetupScreenNotice>& notice);

// Speaks a change of the text to another present text; neither the text
// there when the page first appears nor a text going away.
Views::Node announcing(Views::Node page, const std::optional<std::string>& text,
                       VelunorPlatform::AccessibilityAnnouncer* announcer);

// Speaks a change of the notice's message, as `announcing` does.
Views::Node announcingNotice(Views::Node page, const std::optional<VelunorCore::SetupScreenNotice>& notice,
                             VelunorPlatform::AccessibilityAnnouncer* announcer);

// The characters of a text, one per element.
std::vector<std::string> characters(const std::string& text);

}  // namespace VelunorPresentation::SetupPages
