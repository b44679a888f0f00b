#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/screen_shared.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/control_model.hpp"
#include "VelunorPresentation/glyph_shape.hpp"

// The shared controls and the small passive views beside them. Each view is
// a value made from its fields; `body()` builds its nodes. Texts are shown
// verbatim, colours and fonts come from the design tokens.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;

// The look of a chosen key (the `choice` role of a general control).
struct KeyCapStyle {
  bool selected = false;
  Node body(const Node& label, bool pressed) const;
  operator VelunorPlatform::Views::CustomButtonStyle() const;
};

// The look of a selectable row (the `option` role of a general control).
struct OptionRowStyle {
  bool selected = false;
  Node body(const Node& label, bool pressed, bool enabled) const;
  operator VelunorPlatform::Views::CustomButtonStyle() const;
};

Node controlButton(const ControlModel& control, bool wide);
Node toggleRow(const ToggleModel& toggle);
Node noticeLine(const std::string& message, const std::optional<ControlModel>& action, const std::string& id);

// A button for one control, styled by its role: Return answers a primary
// control, Escape a quiet one that cancels. Busy does not disable it.
template <SetupIntent Intent>
struct ControlButton {
  SetupControl<Intent> control;
  bool wide = false;
  std::function<void(const Intent&)> perform;
  Node body() const { return controlButton(controlModel(control, perform), wide); }
};

// A labelled switch; it shows the state it is given, and a flip sends the
// intent for the other position. While busy a spinner takes its place.
template <SetupIntent Intent>
struct ToggleRow {
  SetupToggle<Intent> toggle;
  std::function<void(const Intent&)> perform;
  Node body() const { return toggleRow(toggleModel(toggle, perform)); }
};

// A one-line notice with an optional action, which moves below the message
// when the line is too narrow for both.
template <SetupIntent Intent>
struct NoticeLine {
  std::string message;
  std::optional<SetupControl<Intent>> action;
  std::string id;
  std::function<void(const Intent&)> perform;
  Node body() const {
    std::optional<ControlModel> model;
    if (action) model = controlModel(*action, perform);
    return noticeLine(message, model, id);
  }
};

struct PermissionRow {
  GlyphSymbol symbol;
  VelunorPlatform::Views::Color colour;
  std::string label;
  std::string hint;
  Node body() const;
};

struct StatusChip {
  std::string text;
  Node body() const;
};

struct ResultChip {
  enum class Tone { ok, bad };
  std::string text;
  Tone tone = Tone::ok;
  Node body() const;
};

// A picture of a switch in the off position.
struct DecorativeToggle {
  Node body() const;
};

// The drawn key-cap background: an edge band, 2 points at the bottom.
struct KeyCapFace {
  Node body() const;
};

// A key's label on a key cap; `inline` caps sit in running text.
struct InlineKeyCap {
  std::string text;
  bool inline_ = true;
  Node body() const;

  // The cap as a picture for running text, drawn light at that pixel scale,
  // made once per scale and label and kept for the process. Main thread.
  static std::shared_ptr<const Node> image(const std::string& label, double scale);
  // The cache's keys: the scale in its shortest form with a fractional
  // part, a space, the label.
  static std::vector<std::string> cachedKeys();
  static std::string cacheKey(const std::string& label, double scale);
};

// The scale inline caps are drawn at on a screen: never below 2.
constexpr double inlineCapScale(double displayScale) { return displayScale > 2 ? displayScale : 2; }

// Text runs with the key segments as inline caps lowered 4 points; with
// `sentencePerLine`, ". " in plain runs becomes ".\n".
std::vector<VelunorPlatform::Views::TextRun> keyedRuns(const std::vector<VelunorCore::TextSegment>& segments,
                                                       double displayScale, bool sentencePerLine);
// What the segments say: every string, key names included, joined with nothing.
std::string spokenText(const std::vector<VelunorCore::TextSegment>& segments);

// A paragraph of core text segments with keys drawn as inline caps.
struct KeyedBody {
  std::vector<VelunorCore::TextSegment> segments;
  bool sentencePerLine = false;
  double width = 440;
  Node body() const;
  std::string spoken() const { return spokenText(segments); }
};

// A still picture of the dictation bar, in one look while the key is held.
struct HoldPreviewBar {
  std::string text;
  bool held = false;
  Node body() const;
};

// A strip of the menu bar with the system's item highlighted.
struct MenuBarPicture {
  Node body() const;
};

// A plain row of general controls.
Node setupFoot(const std::vector<ControlModel>& controls);

template <SetupIntent Intent>
struct SetupFoot {
  std::vector<SetupControl<Intent>> controls;
  std::function<void(const Intent&)> perform;
  Node body() const {
    std::vector<ControlModel> models;
    for (const auto& control : controls) models.push_back(controlModel(control, perform));
    return setupFoot(models);
  }
};

// One dot per step, the first `reached` done.
struct StepDots {
  int total = 0;
  int reached = 0;
  Node body() const;
};

struct SetupHeading {
  std::string text;
  Node body() const;
};

struct SetupBody {
  std::string text;
  VelunorPlatform::Views::Alignment alignment = VelunorPlatform::Views::Alignment::leading;
  double width = 440;
  Node body() const;
};

// A pale rounded list of rows.
struct SetupRows {
  std::vector<Node> content;
  Node body() const;
};

struct SetupRowDivider {
  Node body() const;
};

}  // namespace VelunorPresentation
