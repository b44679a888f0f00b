#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/service_views.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_control.hpp"
#include "VelunorPresentation/setup_style.hpp"

// The layout the update and move windows share: the service mark, the
// core's heading, what it says under the heading and its buttons, on the
// window's surface at the window's size.
namespace VelunorPresentation::ServiceWindow {

inline constexpr double width = 560;
inline constexpr double height = 300;
// How wide the words under the heading may run.
inline constexpr double sentencesWidth = 372;

// The words under the heading, centred and at most `sentencesWidth` wide.
inline Node sentence(std::string text) {
  return VelunorPlatform::Views::text(std::move(text))
      .font(SetupStyle::body)
      .foreground(VelunorDesignTokens::VelunorTokens::Hierarchy::secondary)
      .multilineAlignment(VelunorPlatform::Views::TextAlignment::center);
}

template <SetupIntent Intent, CoreControlRecord Record>
Node column(const std::string& heading, Node said, const std::vector<Record>& records,
            std::function<void(Intent)> perform) {
  namespace Views = VelunorPlatform::Views;
  using Views::EdgeInsets;
  std::vector<SetupControl<Intent>> controls;
  for (const auto& record : records) controls.push_back(setupControl(record));
  Views::Modifiers::Frame saidFrame;
  saidFrame.maxWidth = sentencesWidth;
  std::vector<Node> rows{
      ServiceMark{}.body(),
      Views::text(heading)
          .font(SetupStyle::heading)
          .tracking(-0.42)
          .accessibilityTraits({Views::AccessibilityTrait::header})
          .padding(EdgeInsets{18, 0, 0, 0}),
      std::move(said).flexibleFrame(saidFrame).padding(EdgeInsets{8, 0, 0, 0}),
      SetupFoot<Intent>{std::move(controls),
                        [perform = std::move(perform)](const Intent& intent) {
                          if (perform) perform(intent);
                        }}
          .body()
          .padding(EdgeInsets{22, 0, 0, 0}),
  };
  return Views::vstack(std::move(rows), Views::Alignment::center, 0)
      .padding(SetupStyle::padding)
      .frame(width, height)
      .background(Views::colorFill(SetupStyle::surface))
      .preferredColorScheme(Views::ColorScheme::light);
}

}  // namespace VelunorPresentation::ServiceWindow
