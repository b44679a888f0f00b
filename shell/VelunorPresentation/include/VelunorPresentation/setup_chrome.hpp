#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/screen_shared.hpp"
#include "VelunorDesignTokens/velunor_fonts.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/control_model.hpp"
#include "VelunorPresentation/glyph_shape.hpp"

// The frame and the building blocks of the setup-styled screens: the page,
// its header and footer, cards, badges, key caps and the setup buttons.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;

// The button styles of the setup look. Each draws a button's label, given
// whether it is pressed and whether it is enabled.
struct SetupPrimaryStyle {
  bool arrow = false;
  bool wide = false;
  Node body(const Node& label, bool pressed, bool enabled) const;
  operator VelunorPlatform::Views::CustomButtonStyle() const;
};

struct SetupSecondaryStyle {
  bool wide = false;
  Node body(const Node& label, bool pressed, bool enabled) const;
  operator VelunorPlatform::Views::CustomButtonStyle() const;
};

// Text only; the button keeps whether the pointer is over it, and only an
// enabled button shows it.
struct SetupQuietStyle {
  bool hovering = false;
  Node body(const Node& label, bool pressed, bool enabled) const;
  operator VelunorPlatform::Views::CustomButtonStyle() const;
};

// A full-width selectable row, 48 points high, with a check when chosen.
struct SetupOptionRowStyle {
  bool selected = false;
  Node body(const Node& label, bool pressed, bool enabled) const;
  operator VelunorPlatform::Views::CustomButtonStyle() const;
};

// A key cap that can be chosen: a dark rim when it is. It leaves dimming a
// disabled button to others.
struct SetupKeyCapChoiceStyle {
  bool selected = false;
  Node body(const Node& label, bool pressed, bool enabled) const;
  operator VelunorPlatform::Views::CustomButtonStyle() const;
};

Node setupButton(const ControlModel& control, bool wide, bool arrow, std::optional<GlyphSymbol> glyph);

// A control in the setup look, chosen by its role: Return answers a primary
// control, Escape a quiet one that cancels, while the button is enabled.
template <SetupIntent Intent>
struct SetupButton {
  SetupControl<Intent> control;
  bool wide = false;
  bool arrow = false;
  std::optional<GlyphSymbol> glyph;
  std::function<void(const Intent&)> perform;
  Node body() const { return setupButton(controlModel(control, perform), wide, arrow, glyph); }
};

// The fixed 600 by 600 page: the column at the top left, the footer band
// along the bottom under a hairline.
struct SetupScaffold {
  std::vector<Node> content;
  Node foot;
  Node body() const;
};

// An optional badge, the page title and a subtitle that may show key caps;
// `subtitleText` stands in only when `subtitle` is empty.
struct SetupHeader {
  std::optional<std::string> badge;
  std::string heading;
  std::vector<VelunorCore::TextSegment> subtitle;
  std::optional<std::string> subtitleText;
  Node body() const;
};

struct StepDotCount {
  int total = 0;
  int reached = 0;
};

Node setupFooter(const std::optional<StepDotCount>& dots,
                 const std::vector<std::pair<ControlModel, std::optional<GlyphSymbol>>>& others,
                 const std::optional<ControlModel>& primary);

// The footer of a setup step: the dots, the other controls between
// hairlines, and the first primary control of `controls` at the trailing end.
template <SetupIntent Intent>
struct SetupFooter {
  std::optional<StepDotCount> dots;
  std::vector<SetupControl<Intent>> leading;
  std::vector<SetupControl<Intent>> controls;
  std::function<std::optional<GlyphSymbol>(const SetupControl<Intent>&)> glyph = [](const SetupControl<Intent>&) {
    return std::optional<GlyphSymbol>{};
  };
  std::function<void(const Intent&)> perform;

  Node body() const {
    std::vector<std::pair<ControlModel, std::optional<GlyphSymbol>>> others;
    std::optional<ControlModel> primary;
    const auto other = [&](const SetupControl<Intent>& control) {
      others.emplace_back(controlModel(control, perform), glyph ? glyph(control) : std::nullopt);
    };
    for (const auto& control : leading) other(control);
    for (const auto& control : controls) {
      if (!control.role.template is<SetupControlRole::primary>())
        other(control);
      else if (!primary)
        primary = controlModel(control, perform);
    }
    return setupFooter(dots, others, primary);
  }
};

// A white rounded card; with `padding` its content sits 16 points in.
struct SetupCard {
  bool padding = true;
  std::vector<Node> content;
  Node body() const;
};

struct SetupCardDivider {
  Node body() const;
};

// A pill with a check mark.
struct SetupBadge {
  std::string text;
  Node body() const;
};

// A card title after a numeral in a dark disc.
struct NumberedCardTitle {
  int number = 1;
  std::string title;
  Node body() const;
};

// The caps of one shortcut with "+" between them; `fillsLast` stretches the
// last cap over the width left.
struct SetupKeyCaps {
  std::vector<std::string> caps;
  bool fillsLast = false;
  Node body() const;
};

Node setupNoticeCard(const std::string& message, const std::optional<ControlModel>& action, const std::string& id);

// A warning with its message and at most one action, always in the
// secondary look.
template <SetupIntent Intent>
struct SetupNoticeCard {
  std::string message;
  std::optional<SetupControl<Intent>> action;
  std::string id;
  std::function<void(const Intent&)> perform;
  Node body() const {
    std::optional<ControlModel> model;
    if (action) model = controlModel(*action, perform);
    return setupNoticeCard(message, model, id);
  }
};

namespace VelunorBrand {
// Registers the design's fonts, passing a failure on.
std::expected<void, VelunorDesignTokens::VelunorFonts::RegistrationFailure> prepare(
    VelunorPlatform::FontManager& fonts, const VelunorDesignTokens::ResourceCandidates& candidates);
}  // namespace VelunorBrand

}  // namespace VelunorPresentation
