#include "VelunorPresentation/key_recording_views.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_control.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Drawing::bordered;
using Drawing::filled;
using Drawing::wrap;
using VelunorCore::KeyRecordingIntent;
using Views::Alignment;
using Views::EdgeInsets;

Node explanation(const std::string& text) {
  return Views::text(text)
      .font(SetupStyle::footnote)
      .foreground(Tokens::Hierarchy::secondary)
      .multilineAlignment(Views::TextAlignment::center)
      .fixedSize(false, true);
}

// Both faces of the sheet are one modal card over the window, shadowed.
Node modalCard(Node content, double radius, Views::Color fill, Views::Color line) {
  return std::move(content)
      .background(filled(Views::roundedRectangle(radius), fill))
      .overlay(bordered(Views::roundedRectangle(radius), line, 1))
      .shadow(Tokens::Colours::blackOpacity0Point18, 18, 0, 10)
      .accessibilityChildren(Views::AccessibilityChildren::contain)
      .accessibilityTraits({Views::AccessibilityTrait::modal})
      .accessibilityIdentifier("keyRecording.sheet");
}

Node verdict(const VelunorCore::RecordingChip& chip) {
  return ResultChip{chip.text, chip.refused ? ResultChip::Tone::bad : ResultChip::Tone::ok}
      .body()
      .accessibilityIdentifier("keyRecording.chip");
}

SetupControl<KeyRecordingIntent> footControl(const VelunorCore::RecordingControl& control) {
  return SetupControl<KeyRecordingIntent>{control.id,     control.title, setupRole(control.role),
                                          control.intent, true,          false};
}

Node settingsFace(const VelunorCore::KeyRecordingState& state, const std::function<void(KeyRecordingIntent)>& perform) {
  std::vector<Node> content{
      Views::text(state.heading)
          .font(Tokens::Typography::system15semibold)
          .accessibilityTraits({Views::AccessibilityTrait::header})
          .padding(EdgeInsets{0, 0, 6, 0}),
      explanation(state.body),
      explanation(state.supportedKeys).padding(EdgeInsets{6, 0, 0, 0}),
      explanation(state.functionKeyHint).padding(EdgeInsets{6, 0, 0, 0}),
  };
  if (state.hint) {
    content.push_back(Views::text(*state.hint)
                          .font(SetupStyle::footnote)
                          .foreground(Tokens::Hierarchy::primary)
                          .padding(EdgeInsets{6, 0, 0, 0}));
  }
  std::vector<Node> caps;
  for (std::size_t at = 0; at < state.caps.size(); ++at)
    caps.push_back(KeyCapLabel{state.caps[at]}.body().id(std::to_string(at)));
  Views::Modifiers::Frame capsHeight;
  capsHeight.minHeight = 40;
  content.push_back(wrap(Views::hstack(std::move(caps), Alignment::center, 8)
                             .flexibleFrame(capsHeight)
                             .accessibilityChildren(Views::AccessibilityChildren::combine)
                             .accessibilityIdentifier("keyRecording.caps"))
                        .padding(EdgeInsets{8, 0, 10, 0}));
  if (state.chip) content.push_back(verdict(*state.chip));
  std::vector<SetupControl<KeyRecordingIntent>> controls;
  for (const auto& control : state.controls) controls.push_back(footControl(control));
  content.push_back(SetupFoot<KeyRecordingIntent>{std::move(controls),
                                                  [perform](const KeyRecordingIntent& intent) {
                                                    if (perform) perform(intent);
                                                  }}
                        .body()
                        .padding(EdgeInsets{16, 0, 0, 0}));

  return modalCard(
      Views::vstack(std::move(content), Alignment::center, 0).padding(22).frame(360, std::nullopt, Alignment::center),
      12, SetupStyle::surface, SetupStyle::line);
}

// The setup window's face: left-aligned, the setup look's caps and buttons,
// Cancel at the left edge and the choices at the right.
struct SetupKeyRecordingSheet {
  VelunorCore::KeyRecordingState state;
  std::function<void(KeyRecordingIntent)> perform;
  Node body() const;
};

Node SetupKeyRecordingSheet::body() const {
  const auto line = [](const std::string& text) {
    return Views::text(text).font(SetupStyle::body).foreground(Tokens::Brand::slate).fixedSize(false, true);
  };
  std::vector<Node> lines{line(state.body), line(state.supportedKeys), line(state.functionKeyHint)};
  if (state.hint) lines.push_back(line(*state.hint).foreground(Tokens::Brand::ink));
  Views::Modifiers::Frame capsHeight;
  capsHeight.minHeight = 40;
  std::vector<Node> content{
      Views::text(state.heading)
          .font(SetupStyle::cardTitle)
          .foreground(Tokens::Brand::ink)
          .accessibilityTraits({Views::AccessibilityTrait::header}),
      Views::vstack(std::move(lines), Alignment::leading, 6),
      SetupKeyCaps{state.caps, false}
          .body()
          .flexibleFrame(capsHeight)
          .accessibilityChildren(Views::AccessibilityChildren::combine)
          .accessibilityIdentifier("keyRecording.caps"),
  };
  if (state.chip) content.push_back(verdict(*state.chip));
  const auto send = [perform = perform](const KeyRecordingIntent& intent) {
    if (perform) perform(intent);
  };
  std::vector<Node> row;
  for (const auto& control : state.controls) {
    if (!setupRole(control.role).is<SetupControlRole::primary>()) {
      row.push_back(SetupButton<KeyRecordingIntent>{footControl(control), false, true, std::nullopt, send}.body());
    }
  }
  row.push_back(Views::spacer(0));
  for (const auto& control : state.controls) {
    if (setupRole(control.role).is<SetupControlRole::primary>()) {
      row.push_back(SetupButton<KeyRecordingIntent>{footControl(control), false, false, std::nullopt, send}.body());
    }
  }
  content.push_back(Views::hstack(std::move(row), Alignment::center, 0));

  return modalCard(Views::vstack(std::move(content), Alignment::leading, 12)
                       .padding(20)
                       .frame(400, std::nullopt, Alignment::leading),
                   14, SetupStyle::cardFill, SetupStyle::cardLine);
}

}  // namespace

Node KeyCapLabel::body() const {
  Views::Modifiers::Frame minimum;
  minimum.minWidth = 24;
  return Views::text(text)
      .font(SetupStyle::keyLabel)
      .foreground(Tokens::Hierarchy::primary)
      .padding(EdgeInsets{8, 12, 8, 12})
      .flexibleFrame(minimum)
      .background(KeyCapFace{}.body());
}

Node KeyRecordingSheet::body() const {
  return setup ? SetupKeyRecordingSheet{state, perform}.body() : settingsFace(state, perform);
}

Node KeyRecordingOverlay::body() const {
  const VelunorCore::KeyRecordingState& state = store->state();
  std::optional<std::string> chip;
  if (state.chip) chip = state.chip->text;
  return Views::zstack(
             {Views::colorFill(SetupStyle::ink).opacity(0.22).accessibilityHidden(),
              KeyRecordingSheet{state, setup, [store = store](KeyRecordingIntent intent) { store->send(intent); }}
                  .body()},
             Alignment::center)
      .onChange<std::optional<std::string>>(
          std::move(chip), [announcer = announcer](const auto&, const std::optional<std::string>& now) {
            if (announcer && now) announcer->postAnnouncement(*now);
          });
}

}  // namespace VelunorPresentation
