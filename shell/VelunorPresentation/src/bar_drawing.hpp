#pragma once

#include <optional>
#include <string>
#include <utility>

#include "VelunorCore/generated/bar_and_menu.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/bar_style.hpp"
#include "VelunorPresentation/bar_views.hpp"
#include "kit_drawing.hpp"

// Drawing helpers the bar's looks share.
namespace VelunorPresentation::BarDrawing {

namespace Views = VelunorPlatform::Views;

// The capsule's face behind a padded, framed look: the rounded fill and
// the hairline border inside its edge.
inline Views::Node capsuleFace(Views::Node look) {
  return std::move(look)
      .background(Drawing::filled(Views::roundedRectangle(BarCapsule::cornerRadius), BarStyle::fill))
      .overlay(Drawing::bordered(Views::roundedRectangle(BarCapsule::cornerRadius), BarStyle::border,
                                 VelunorDesignTokens::VelunorTokens::Bar::borderWidth));
}

// A headline that wraps onto a second line and is then cut at the tail,
// at its ideal height.
inline Views::Node wrappingText(Views::Node text) {
  return std::move(text).font(BarStyle::sayFont).lineLimit(2).fixedSize(false, true);
}

// One run of a bar text in a colour, in the weight when one is given.
inline Views::TextRun run(std::string text, Views::Color colour,
                          std::optional<Views::FontWeight> weight = std::nullopt) {
  return {std::move(text), colour, weight, {}, 0, nullptr};
}

// A bar button that sends its control's intent.
inline Views::Node controlButton(const VelunorCore::BarControl& control, const BarSend& send) {
  return Views::button(control.title,
                       [send, intent = control.intent] {
                         if (send) send(intent);
                       })
      .buttonStyle(BarMiniButtonStyle{}.style());
}

}  // namespace VelunorPresentation::BarDrawing
