#include "VelunorPresentation/setup_chrome.hpp"

#include <string>

#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Drawing::bordered;
using Drawing::customStyle;
using Drawing::filled;
using Drawing::infinity;
using Drawing::maxWidth;
using Drawing::pressOpacity;
using Drawing::rectangle;
using Drawing::wrap;
using Views::Alignment;
using Views::EdgeInsets;

constexpr double buttonGlyphWidth = glyphStrokeWidth(16);  // 16/15

// The filled faces of the primary and secondary looks; they ignore hovering.
Node filledFace(const Node& label, Views::Color fill, Views::Color ink, bool isBordered, bool arrow, bool wide,
                bool pressed, bool enabled) {
  std::vector<Node> parts = {label};
  if (arrow) parts.push_back(glyphNode(GlyphSymbol::arrowRight, 16, buttonGlyphWidth, ink));
  Node face = Views::hstack(std::move(parts), Alignment::center, 8)
                  .font(SetupStyle::cardTitle)
                  .foreground(ink)
                  .padding(EdgeInsets{0, 20, 0, 20});
  if (wide) face = std::move(face).flexibleFrame(maxWidth());
  face = wrap(std::move(face)).frame({}, 44).background(filled(Views::roundedRectangle(12), fill));
  if (isBordered) face = std::move(face).overlay(bordered(Views::roundedRectangle(12), SetupStyle::cardLine, 1));
  return std::move(face).contentShape(Views::roundedRectangle(12)).opacity(pressOpacity(pressed, enabled));
}

// The face of a setup key cap: a rim of `edge`, 1 point on three sides and 2
// along the bottom.
Node setupKeyCapFace(Views::Color edge) {
  return filled(Views::roundedRectangle(7), edge)
      .overlay(filled(Views::roundedRectangle(6), SetupStyle::keyFace).padding(Tokens::Insets::points1And1And2And1));
}

// The colour a look gives its label, spinner and glyph.
Views::Color lookInk(const SetupControlRole& role) {
  if (role.is<SetupControlRole::primary>()) return Tokens::Colours::white;
  if (role.is<SetupControlRole::quiet>()) return Tokens::Brand::slate;
  return Tokens::Brand::ink;
}

Node subtitle(const std::vector<VelunorCore::TextSegment>& segments) {
  return Views::dynamic([segments](Views::BuildContext& context) {
    Views::Modifiers::Frame frame;
    frame.maxWidth = 440;
    frame.alignment = Alignment::leading;
    return Views::text(keyedRuns(segments, context.environment().displayScale, false))
        .font(SetupStyle::subtitle)
        .foreground(Tokens::Brand::slate)
        .lineSpacing(Tokens::Setup::subtitleLineSpacing)
        .flexibleFrame(frame)
        .fixedSize(false, true)
        .accessibilityChildren(Views::AccessibilityChildren::ignore)
        .accessibilityLabel(spokenText(segments));
  });
}

}  // namespace

Node SetupPrimaryStyle::body(const Node& label, bool pressed, bool enabled) const {
  return filledFace(label, Tokens::Brand::ink, Tokens::Colours::white, false, arrow, wide, pressed, enabled);
}
SetupPrimaryStyle::operator Views::CustomButtonStyle() const {
  return customStyle(
      [style = *this](const Node& label, bool pressed, bool enabled) { return style.body(label, pressed, enabled); });
}

Node SetupSecondaryStyle::body(const Node& label, bool pressed, bool enabled) const {
  return filledFace(label, SetupStyle::cardFill, Tokens::Brand::ink, true, false, wide, pressed, enabled);
}
SetupSecondaryStyle::operator Views::CustomButtonStyle() const {
  return customStyle(
      [style = *this](const Node& label, bool pressed, bool enabled) { return style.body(label, pressed, enabled); });
}

Node SetupQuietStyle::body(const Node& label, bool pressed, bool enabled) const {
  return Node(label)
      .font(SetupStyle::capLabel)
      .foreground(Tokens::Brand::slate)
      .padding(EdgeInsets{0, 12, 0, 12})
      .frame({}, 36)
      .background(
          filled(Views::roundedRectangle(8), hovering && enabled ? Tokens::Brand::steel : Tokens::Colours::clear))
      .contentShape(Views::roundedRectangle(8))
      .opacity(pressOpacity(pressed, enabled));
}
SetupQuietStyle::operator Views::CustomButtonStyle() const {
  return customStyle(
      [style = *this](const Node& label, bool pressed, bool enabled) { return style.body(label, pressed, enabled); });
}

Node SetupOptionRowStyle::body(const Node& label, bool pressed, bool enabled) const {
  std::vector<Node> row = {Node(label).font(SetupStyle::cardTitle).foreground(Tokens::Brand::ink), Views::spacer(8)};
  if (selected) row.push_back(glyphNode(GlyphSymbol::check, 16, buttonGlyphWidth, Tokens::Brand::ink));
  Views::Modifiers::Frame frame = maxWidth(Alignment::leading);
  frame.minHeight = 48;
  frame.maxHeight = 48;
  return Views::hstack(std::move(row), Alignment::center, 14)
      .padding(EdgeInsets{0, 16, 0, 16})
      .flexibleFrame(frame)
      .contentShape(rectangle())
      .opacity(pressOpacity(pressed, enabled));
}
SetupOptionRowStyle::operator Views::CustomButtonStyle() const {
  return customStyle(
      [style = *this](const Node& label, bool pressed, bool enabled) { return style.body(label, pressed, enabled); });
}

Node SetupKeyCapChoiceStyle::body(const Node& label, bool pressed, bool) const {
  Views::Modifiers::Frame minimum;
  minimum.minWidth = 30;
  return wrap(Node(label)
                  .font(SetupStyle::capLabel)
                  .foreground(Tokens::Brand::ink)
                  .padding(EdgeInsets{0, 12, 0, 12})
                  .flexibleFrame(minimum))
      .frame({}, 30)
      .background(setupKeyCapFace(selected ? Tokens::Brand::ink : SetupStyle::keyLine))
      .opacity(pressed ? 0.7 : 1)
      .contentShape(rectangle());
}
SetupKeyCapChoiceStyle::operator Views::CustomButtonStyle() const {
  return customStyle(
      [style = *this](const Node& label, bool pressed, bool enabled) { return style.body(label, pressed, enabled); });
}

Node setupButton(const ControlModel& control, bool wide, bool arrow, std::optional<GlyphSymbol> glyph) {
  return Views::dynamic([control, wide, arrow, glyph](Views::BuildContext& context) {
    const Views::Color ink = lookInk(control.role);
    std::vector<Node> parts;
    if (control.isBusy) parts.push_back(Views::spinner().controlSize(Views::ControlSize::small));
    if (glyph) parts.push_back(glyphNode(*glyph, 16, buttonGlyphWidth, ink));
    parts.push_back(Views::text(control.title));
    Node button = Views::button(Views::hstack(std::move(parts), Alignment::center, 6), control.activate)
                      .disabled(!control.isEnabled)
                      .accessibilityIdentifier(control.id)
                      .accessibilityLabel(control.title);
    using Kind = Views::KeyboardShortcut::Kind;
    const auto shortcut = [](Kind kind) {
      Views::KeyboardShortcut value;
      value.kind = kind;
      return value;
    };
    return std::visit(
        [&](const auto& role) -> Node {
          using Role = std::decay_t<decltype(role)>;
          if constexpr (std::is_same_v<Role, SetupControlRole::choice>) {
            button = std::move(button).buttonStyle(SetupKeyCapChoiceStyle{role.selected});
            if (role.selected) button = std::move(button).accessibilityTraits({Views::AccessibilityTrait::selected});
            return button;
          } else if constexpr (std::is_same_v<Role, SetupControlRole::option>) {
            button = std::move(button).buttonStyle(SetupOptionRowStyle{role.selected});
            if (role.selected) button = std::move(button).accessibilityTraits({Views::AccessibilityTrait::selected});
            return button;
          } else if constexpr (std::is_same_v<Role, SetupControlRole::primary>) {
            return std::move(button)
                .buttonStyle(SetupPrimaryStyle{arrow, wide})
                .keyboardShortcut(shortcut(Kind::defaultAction));
          } else if constexpr (std::is_same_v<Role, SetupControlRole::secondary>) {
            return std::move(button).buttonStyle(SetupSecondaryStyle{wide});
          } else {
            const auto hovering = context.template state<bool>("hovering", false);
            button = std::move(button).buttonStyle(SetupQuietStyle{hovering.get()}).onHover([hovering](bool inside) {
              hovering.set(inside);
            });
            if (control.cancels) button = std::move(button).keyboardShortcut(shortcut(Kind::cancelAction));
            return button;
          }
        },
        control.role.value);
  });
}

Node SetupScaffold::body() const {
  Views::Modifiers::Frame column = maxWidth(Alignment::topLeading);
  column.maxHeight = infinity;
  Views::Modifiers::Frame rule = maxWidth();
  rule.height = 1;
  return Views::vstack(
             {Views::vstack(content, Alignment::leading, 24)
                  .multilineAlignment(Views::TextAlignment::leading)
                  .padding(SetupStyle::columnInsets)
                  .flexibleFrame(column),
              wrap(Node(foot).padding(SetupStyle::footerInsets).flexibleFrame(maxWidth()))
                  .frame({}, 72)
                  .overlay(filled(rectangle(), SetupStyle::footRule).flexibleFrame(rule).accessibilityHidden(),
                           Alignment::top)},
             Alignment::center, 0)
      .frame(600, 600)
      .background(Views::colorFill(Tokens::Brand::paper));
}

Node SetupHeader::body() const {
  std::vector<Node> parts;
  if (badge) parts.push_back(SetupBadge{*badge}.body());
  parts.push_back(SetupHeading{heading}.body());
  if (!subtitle.empty()) {
    parts.push_back(VelunorPresentation::subtitle(subtitle));
  } else if (subtitleText) {
    parts.push_back(
        VelunorPresentation::subtitle({VelunorCore::TextSegment{VelunorCore::TextSegment::text{*subtitleText}}}));
  }
  return Views::vstack(std::move(parts), Alignment::leading, 12).flexibleFrame(maxWidth(Alignment::leading));
}

Node setupFooter(const std::optional<StepDotCount>& dots,
                 const std::vector<std::pair<ControlModel, std::optional<GlyphSymbol>>>& others,
                 const std::optional<ControlModel>& primary) {
  std::vector<Node> row;
  if (dots) row.push_back(StepDots{dots->total, dots->reached}.body().padding(EdgeInsets{0, 0, 0, 16}));
  for (std::size_t i = 0; i < others.size(); ++i) {
    const auto& [control, glyph] = others[i];
    std::vector<Node> entry;
    if (i >= 1) entry.push_back(filled(rectangle(), Tokens::Brand::rule).frame(1, 16).accessibilityHidden());
    entry.push_back(setupButton(control, false, true, glyph));
    row.push_back(Views::hstack(std::move(entry), Alignment::center, 0).id(control.id));
  }
  row.push_back(Views::spacer(0));
  if (primary) row.push_back(setupButton(*primary, false, true, std::nullopt).id(primary->id));
  return Views::hstack(std::move(row), Alignment::center, 0);
}

Node SetupCard::body() const {
  return Views::vstack(content, Alignment::leading, 14)
      .padding(padding ? 16 : 0)
      .flexibleFrame(maxWidth(Alignment::leading))
      .background(filled(Views::roundedRectangle(14), SetupStyle::cardFill))
      .overlay(bordered(Views::roundedRectangle(14), SetupStyle::cardLine, 1))
      .clipShape(Views::roundedRectangle(14));
}

Node SetupCardDivider::body() const {
  Views::Modifiers::Frame frame = maxWidth();
  frame.height = 1;
  return filled(rectangle(), SetupStyle::cardLine).flexibleFrame(frame).accessibilityHidden();
}

Node SetupBadge::body() const {
  return Views::hstack({filled(Views::circle(), Tokens::Brand::drape)
                            .frame(16, 16)
                            .overlay(glyphNode(GlyphSymbol::check, 8, 1.5, Tokens::Colours::white))
                            .accessibilityHidden(),
                        Views::text(text).font(SetupStyle::badge).foreground(Tokens::Brand::drapeDeep)},
                       Alignment::center, 6)
      .padding(EdgeInsets{4, 6, 4, 10})
      .background(filled(Views::capsule(), Tokens::Brand::drapeTint))
      .accessibilityChildren(Views::AccessibilityChildren::combine);
}

Node NumberedCardTitle::body() const {
  return Views::hstack(
             {filled(Views::circle(), Tokens::Brand::ink)
                  .frame(20, 20)
                  .overlay(
                      Views::text(std::to_string(number)).font(SetupStyle::numeral).foreground(Tokens::Colours::white))
                  .accessibilityHidden(),
              Views::text(title).font(SetupStyle::cardTitle).foreground(Tokens::Brand::ink)},
             Alignment::center, 8)
      .accessibilityChildren(Views::AccessibilityChildren::combine);
}

Node SetupKeyCaps::body() const {
  std::vector<Node> row;
  std::string label;
  for (std::size_t i = 0; i < caps.size(); ++i) {
    if (i >= 1) {
      row.push_back(Views::text("+").font(SetupStyle::capLabel).foreground(Tokens::Brand::slate).accessibilityHidden());
      label += ' ';
    }
    label += caps[i];
    Views::Modifiers::Frame frame;
    frame.minWidth = 30;
    if (fillsLast && i + 1 == caps.size()) frame.maxWidth = infinity;
    row.push_back(wrap(Views::text(caps[i])
                           .font(SetupStyle::capLabel)
                           .foreground(Tokens::Brand::ink)
                           .padding(EdgeInsets{0, 12, 0, 12})
                           .flexibleFrame(frame))
                      .frame({}, 30)
                      .background(setupKeyCapFace(SetupStyle::keyLine))
                      .id(std::to_string(i)));
  }
  return Views::hstack(std::move(row), Alignment::center, 6)
      .accessibilityChildren(Views::AccessibilityChildren::ignore)
      .accessibilityLabel(label);
}

Node setupNoticeCard(const std::string& message, const std::optional<ControlModel>& action, const std::string& id) {
  std::vector<Node> row = {
      glyphNode(GlyphSymbol::warn, 16, buttonGlyphWidth, Tokens::Brand::ink),
      Views::text(message).font(SetupStyle::body).foreground(Tokens::Brand::ink).fixedSize(false, true),
      Views::spacer(8)};
  if (action) {
    // Whatever its role, the notice's action is an alternative, never the default.
    ControlModel secondary = *action;
    secondary.role = SetupControlRole{SetupControlRole::secondary{}};
    row.push_back(setupButton(secondary, false, true, std::nullopt));
  }
  return SetupCard{true, {Views::hstack(std::move(row), Alignment::center, 12)}}
      .body()
      .accessibilityChildren(Views::AccessibilityChildren::contain)
      .accessibilityIdentifier(id);
}

namespace VelunorBrand {
std::expected<void, VelunorDesignTokens::VelunorFonts::RegistrationFailure> prepare(
    VelunorPlatform::FontManager& fonts, const VelunorDesignTokens::ResourceCandidates& candidates) {
  return VelunorDesignTokens::VelunorFonts::register_(fonts, candidates);
}
}  // namespace VelunorBrand

}  // namespace VelunorPresentation
