#include "VelunorPresentation/setup_components.hpp"

#include <charconv>
#include <map>
#include <string>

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
using Drawing::maxWidth;
using Drawing::pressOpacity;
using Drawing::rectangle;
using Drawing::wrap;
using Views::Alignment;
using Views::EdgeInsets;

constexpr EdgeInsets setupRowInsets{11, 14, 11, 14};

Views::KeyboardShortcut shortcut(Views::KeyboardShortcut::Kind kind) {
  Views::KeyboardShortcut value;
  value.kind = kind;
  return value;
}

Node labelAndHint(const std::string& label, const std::string& hint) {
  return Views::vstack({Views::text(label).font(SetupStyle::rowLabel).foreground(Tokens::Hierarchy::primary),
                        Views::text(hint).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary)},
                       Alignment::leading, 2)
      .fixedSize(false, true);
}

std::map<std::string, std::shared_ptr<const Node>>& capImages() {
  static std::map<std::string, std::shared_ptr<const Node>> images;
  return images;
}

}  // namespace

Node KeyCapStyle::body(const Node& label, bool pressed) const {
  Views::Shape face = Views::roundedRectangle(4);
  face.radii = std::array<double, 4>{4, 4, 3.5, 3.5};
  Views::Modifiers::Frame minimum;
  minimum.minWidth = 24;
  Node cap =
      Node(label)
          .font(SetupStyle::keyLabel)
          .foreground(Tokens::Hierarchy::primary)
          .padding(EdgeInsets{8, 12, 8, 12})
          .flexibleFrame(minimum)
          .background(filled(Views::roundedRectangle(5), selected ? SetupStyle::ink : SetupStyle::chipLine)
                          .overlay(filled(face, SetupStyle::keyFill).padding(Tokens::Insets::points1And1And2And1)));
  // The selection halo reaches 3 points beyond the cap.
  Views::Color halo = SetupStyle::ink;
  halo.alpha = 0.12;
  return wrap(std::move(cap))
      .background(filled(Views::roundedRectangle(8), selected ? halo : Tokens::Colours::clear).padding(-3))
      .opacity(pressed ? 0.7 : 1)
      .contentShape(rectangle());
}

KeyCapStyle::operator Views::CustomButtonStyle() const {
  return customStyle([style = *this](const Node& label, bool pressed, bool) { return style.body(label, pressed); });
}

Node OptionRowStyle::body(const Node& label, bool pressed, bool enabled) const {
  std::vector<Node> row = {Node(label).font(SetupStyle::rowLabel).foreground(Tokens::Hierarchy::primary),
                           Views::spacer(8)};
  if (selected) row.push_back(glyphNode(GlyphSymbol::check, 16, glyphStrokeWidth(16), SetupStyle::ink));
  return Views::hstack(std::move(row), Alignment::center, 14)
      .padding(setupRowInsets)
      .flexibleFrame(maxWidth(Alignment::leading))
      .contentShape(rectangle())
      .opacity(pressOpacity(pressed, enabled));
}

OptionRowStyle::operator Views::CustomButtonStyle() const {
  return customStyle(
      [style = *this](const Node& label, bool pressed, bool enabled) { return style.body(label, pressed, enabled); });
}

Node controlButton(const ControlModel& control, bool wide) {
  std::vector<Node> parts;
  if (control.isBusy) parts.push_back(Views::spinner().controlSize(Views::ControlSize::small));
  parts.push_back(Views::text(control.title));
  Node label = Views::hstack(std::move(parts), Alignment::center, 6);
  if (wide) label = std::move(label).flexibleFrame(maxWidth());
  if (control.role.is<SetupControlRole::quiet>()) label = wrap(std::move(label)).padding(EdgeInsets{6, 11, 6, 11});
  label = std::move(label).contentShape(rectangle());

  Node button = Views::button(std::move(label), control.activate)
                    .disabled(!control.isEnabled)
                    .accessibilityIdentifier(control.id)
                    .accessibilityLabel(control.title);
  using Kind = Views::KeyboardShortcut::Kind;
  return std::visit(
      [&](const auto& role) -> Node {
        using Role = std::decay_t<decltype(role)>;
        if constexpr (std::is_same_v<Role, SetupControlRole::primary>) {
          return std::move(button)
              .buttonStyle(Views::ButtonStyleKind::borderedProminent)
              .tint(SetupStyle::ink)
              .keyboardShortcut(shortcut(Kind::defaultAction));
        } else if constexpr (std::is_same_v<Role, SetupControlRole::secondary>) {
          return std::move(button).buttonStyle(Views::ButtonStyleKind::bordered);
        } else if constexpr (std::is_same_v<Role, SetupControlRole::quiet>) {
          button =
              std::move(button).buttonStyle(Views::ButtonStyleKind::plain).foreground(Tokens::Hierarchy::secondary);
          if (control.cancels) button = std::move(button).keyboardShortcut(shortcut(Kind::cancelAction));
          return button;
        } else {
          const bool option = std::is_same_v<Role, SetupControlRole::option>;
          button = option ? std::move(button).buttonStyle(OptionRowStyle{role.selected})
                          : std::move(button).buttonStyle(KeyCapStyle{role.selected});
          if (role.selected) button = std::move(button).accessibilityTraits({Views::AccessibilityTrait::selected});
          return button;
        }
      },
      control.role.value);
}

Node toggleRow(const ToggleModel& toggle) {
  Node control;
  if (toggle.isBusy) {
    control = Views::spinner().controlSize(Views::ControlSize::small).frame(38, 22).accessibilityLabel(toggle.label);
  } else {
    // The label names the switch for assistive technology only; the row shows it.
    control = Views::toggle(Views::vstack({}), toggle.isOn, toggle.set)
                  .tint(SetupStyle::ink)
                  .controlSize(Views::ControlSize::small)
                  .disabled(!toggle.isEnabled)
                  .accessibilityIdentifier(toggle.id)
                  .accessibilityLabel(toggle.label)
                  .accessibilityHint(toggle.hint);
  }
  return Views::hstack(
             {labelAndHint(toggle.label, toggle.hint).accessibilityHidden(), Views::spacer(8), std::move(control)},
             Alignment::center, 14)
      .padding(setupRowInsets);
}

Node noticeLine(const std::string& message, const std::optional<ControlModel>& action, const std::string& id) {
  const auto content = [&] {
    std::vector<Node> parts = {
        Views::text(message).font(SetupStyle::notice).foreground(Tokens::Hierarchy::primary).fixedSize(false, true)};
    if (action) parts.push_back(controlButton(*action, false).controlSize(Views::ControlSize::small));
    return parts;
  };
  return Views::firstThatFits(
             {Views::hstack(content(), Alignment::center, 10), Views::vstack(content(), Alignment::center, 8)})
      .accessibilityChildren(Views::AccessibilityChildren::contain)
      .accessibilityIdentifier(id);
}

Node PermissionRow::body() const {
  return Views::hstack(
             {glyphNode(symbol, 16, glyphStrokeWidth(16), colour), labelAndHint(label, hint), Views::spacer(0)},
             Alignment::center, 14)
      .padding(setupRowInsets)
      .accessibilityChildren(Views::AccessibilityChildren::combine);
}

Node StatusChip::body() const {
  return Views::hstack({filled(Views::circle(), SetupStyle::dotOff).frame(7, 7).accessibilityHidden(),
                        Views::text(text).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary)},
                       Alignment::center, 5)
      .padding(EdgeInsets{3, 9, 3, 9})
      .background(
          filled(Views::capsule(), SetupStyle::surface).overlay(bordered(Views::capsule(), SetupStyle::chipLine, 1)));
}

Node ResultChip::body() const {
  const bool bad = tone == Tone::bad;
  const Views::Color ink = bad ? SetupStyle::brick : SetupStyle::ok;
  return Views::hstack({glyphNode(bad ? GlyphSymbol::warn : GlyphSymbol::check, 12, glyphStrokeWidth(12), ink),
                        Views::text(text).font(SetupStyle::footnote)},
                       Alignment::center, 5)
      .foreground(ink)
      .padding(EdgeInsets{3, 9, 3, 9})
      .background(filled(Views::capsule(), bad ? SetupStyle::badFill : SetupStyle::okFill)
                      .overlay(bordered(Views::capsule(), bad ? SetupStyle::badLine : SetupStyle::okLine, 1)))
      .accessibilityChildren(Views::AccessibilityChildren::combine);
}

Node DecorativeToggle::body() const {
  return filled(Views::capsule(), SetupStyle::toggleOff)
      .frame(38, 22)
      .overlay(wrap(filled(Views::circle(), Tokens::Colours::white)
                        .shadow(Tokens::Colours::blackOpacity0Point28, 1, 0, 1)
                        .frame(18, 18))
                   .padding(EdgeInsets{0, 2, 0, 0}),
               Alignment::leading)
      .accessibilityHidden();
}

Node KeyCapFace::body() const {
  return filled(Views::roundedRectangle(5), SetupStyle::chipLine)
      .overlay(filled(Views::roundedRectangle(4), SetupStyle::keyFill).padding(Tokens::Insets::points1And1And2And1));
}

Node InlineKeyCap::body() const {
  Views::Modifiers::Frame minimum;
  minimum.minWidth = 24;
  const double vertical = inline_ ? 2 : 4;
  const double horizontal = inline_ ? 5 : 7;
  Node cap = Views::text(text)
                 .font(Tokens::Typography::system12medium)
                 .foreground(Tokens::Colours::primary)
                 .padding(EdgeInsets{vertical, horizontal, vertical, horizontal})
                 .flexibleFrame(minimum)
                 .background(KeyCapFace{}.body());
  if (!inline_) return cap;
  return wrap(std::move(cap)).padding(EdgeInsets{0, 1, 0, 1});
}

std::string InlineKeyCap::cacheKey(const std::string& label, double scale) {
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, scale);
  std::string number(digits, result.ptr);
  if (number.find_first_of(".en") == std::string::npos) number += ".0";
  return number + " " + label;
}

std::shared_ptr<const Node> InlineKeyCap::image(const std::string& label, double scale) {
  auto& images = capImages();
  const std::string key = cacheKey(label, scale);
  if (const auto found = images.find(key); found != images.end()) return found->second;
  // Always light: the cap looks the same in either appearance.
  auto picture = std::make_shared<const Node>(
      Views::renderedPicture(InlineKeyCap{label, true}.body().preferredColorScheme(Views::ColorScheme::light), scale));
  images.emplace(key, picture);
  return picture;
}

std::vector<std::string> InlineKeyCap::cachedKeys() {
  std::vector<std::string> keys;
  for (const auto& [key, image] : capImages()) keys.push_back(key);
  return keys;
}

std::vector<Views::TextRun> keyedRuns(const std::vector<VelunorCore::TextSegment>& segments, double displayScale,
                                      bool sentencePerLine) {
  std::vector<Views::TextRun> runs;
  for (const VelunorCore::TextSegment& segment : segments) {
    Views::TextRun run;
    if (const auto* key = std::get_if<VelunorCore::TextSegment::key>(&segment.value)) {
      run.picture = InlineKeyCap::image(key->value, inlineCapScale(displayScale));
      run.baselineOffset = -4;
    } else {
      run.text = std::get<VelunorCore::TextSegment::text>(segment.value).value;
      if (sentencePerLine) {
        for (std::size_t at = run.text.find(". "); at != std::string::npos; at = run.text.find(". ", at + 2)) {
          run.text[at + 1] = '\n';
        }
      }
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

std::string spokenText(const std::vector<VelunorCore::TextSegment>& segments) {
  std::string spoken;
  for (const VelunorCore::TextSegment& segment : segments) {
    std::visit([&](const auto& run) { spoken += run.value; }, segment.value);
  }
  return spoken;
}

Node KeyedBody::body() const {
  return Views::dynamic(
      [segments = segments, sentencePerLine = sentencePerLine, width = width](Views::BuildContext& context) {
        Views::Modifiers::Frame frame;
        frame.maxWidth = width;
        return Views::text(keyedRuns(segments, context.environment().displayScale, sentencePerLine))
            .font(SetupStyle::body)
            .foreground(Tokens::Hierarchy::secondary)
            .lineSpacing(Tokens::Setup::bodyLineSpacing)
            .flexibleFrame(frame)
            .fixedSize(false, true)
            .accessibilityChildren(Views::AccessibilityChildren::ignore)
            .accessibilityLabel(spokenText(segments));
      });
}

Node HoldPreviewBar::body() const {
  const Views::Color accent = held ? SetupStyle::barStrong : SetupStyle::barQuiet;
  std::vector<Node> bars;
  for (int i = 0; i < 8; ++i) bars.push_back(filled(Views::roundedRectangle(2), SetupStyle::waveIdle).frame(2.5, 4));
  return Views::hstack(
             {wrap(glyphNode(GlyphSymbol::mic, 20, glyphStrokeWidth(20), accent)).frame(22, 22).accessibilityHidden(),
              Views::hstack(std::move(bars), Alignment::center, 2.5).frame({}, 20).accessibilityHidden(),
              Views::text(text).font(SetupStyle::body).foreground(accent)},
             Alignment::center, 12)
      .padding(EdgeInsets{11, 14, 11, 14})
      .background(filled(Views::roundedRectangle(14), SetupStyle::barFill)
                      .shadow(Tokens::Colours::blackOpacity0Point3, 13, 0, 10))
      .overlay(bordered(Views::roundedRectangle(14), Tokens::Colours::whiteOpacity0Point14, 0.5))
      .accessibilityChildren(Views::AccessibilityChildren::combine);
}

Node MenuBarPicture::body() const {
  const double width = glyphStrokeWidth(16);
  Views::Modifiers::Frame frame = maxWidth();
  frame.height = 30;
  return Views::hstack({Views::spacer(0),
                        wrap(glyphNode(GlyphSymbol::mic, 16, width, Tokens::Brand::drapeDeep))
                            .frame(28, 22)
                            .background(filled(Views::roundedRectangle(6), Tokens::Brand::drapeTint)),
                        glyphNode(GlyphSymbol::wifi, 16, width, SetupStyle::menuBarItem),
                        glyphNode(GlyphSymbol::battery, 16, width, SetupStyle::menuBarItem)},
                       Alignment::center, 14)
      .padding(EdgeInsets{0, 12, 0, 12})
      .flexibleFrame(frame)
      .background(filled(Views::roundedRectangle(8), Tokens::Brand::ink))
      .accessibilityHidden();
}

Node setupFoot(const std::vector<ControlModel>& controls) {
  std::vector<Node> buttons;
  for (const ControlModel& control : controls) buttons.push_back(controlButton(control, false).id(control.id));
  return Views::hstack(std::move(buttons), Alignment::center, 10);
}

Node StepDots::body() const {
  std::vector<Node> dots;
  for (int i = 0; i < total; ++i) {
    dots.push_back(
        filled(Views::circle(), i < reached ? SetupStyle::ink : SetupStyle::stepOff).frame(6, 6).id(std::to_string(i)));
  }
  return Views::hstack(std::move(dots), Alignment::center, 6).accessibilityHidden();
}

Node SetupHeading::body() const {
  return Views::text(text)
      .font(SetupStyle::title)
      .tracking(Tokens::Setup::titleTracking)
      .lineSpacing(Tokens::Setup::titleLineSpacing)
      .foreground(Tokens::Brand::ink)
      .fixedSize(false, true)
      .accessibilityTraits({Views::AccessibilityTrait::header});
}

Node SetupBody::body() const {
  Views::Modifiers::Frame frame;
  frame.maxWidth = width;
  frame.alignment = alignment;
  return Views::text(text)
      .font(SetupStyle::body)
      .foreground(Tokens::Hierarchy::secondary)
      .lineSpacing(Tokens::Setup::bodyLineSpacing)
      .flexibleFrame(frame)
      .fixedSize(false, true);
}

Node SetupRows::body() const {
  return Views::vstack(content, Alignment::leading, 0)
      .background(filled(Views::roundedRectangle(9), SetupStyle::surface))
      .overlay(bordered(Views::roundedRectangle(9), SetupStyle::line, 1))
      .clipShape(Views::roundedRectangle(9));
}

Node SetupRowDivider::body() const {
  Views::Modifiers::Frame frame = maxWidth();
  frame.height = 1;
  return filled(rectangle(), SetupStyle::line).flexibleFrame(frame).accessibilityHidden();
}

}  // namespace VelunorPresentation
