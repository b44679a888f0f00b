#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/bar_and_menu.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}

// The dictation bar's views: the kit every look is built from, the looks of
// the notices and templates, the frame's dispatch and the root view. Every
// text comes from the core's state and every button sends the intent of its
// control, through `send`; the views hold no wording and make no intent.
namespace VelunorPresentation {

using BarSend = std::function<void(const VelunorCore::BarIntent&)>;

// The bar's capsule around a look: padded, on the bar's fill with a hairline
// border; a wide look is exactly 520 points wide, a narrow one as wide as
// its content.
struct BarCapsule {
  VelunorPlatform::Views::EdgeInsets padding;
  bool wide = false;
  static constexpr double wideWidth = 520;
  static constexpr double cornerRadius = 14;
  VelunorPlatform::Views::Node apply(VelunorPlatform::Views::Node content) const;
};

// The leading symbol of a look, in a 22-point frame; a symbol the system
// lacks leaves the frame empty.
struct BarLead {
  std::string systemName;
  VelunorPlatform::Views::Color colour;
  VelunorPlatform::Views::Node body() const;
};

// A key's name in an outlined chip.
struct BarChip {
  std::string text;
  VelunorPlatform::Views::Node body() const;
};

// A key chip with the words beside it.
struct BarKeyHintView {
  VelunorCore::BarKeyHint hint;
  VelunorPlatform::Views::Node body() const;
};

// Three dots that pulse while the text is written; still under reduce motion.
struct BarThinkingDots {
  static constexpr int count = 3;
  // Dot `dot`'s opacity at `time` seconds; fully opaque without a time.
  static double opacity(int dot, std::optional<double> time);
  static VelunorPlatform::Views::Node dots(std::optional<double> time);
  VelunorPlatform::Views::Node body() const;
};

// The look of every button on the bar.
struct BarMiniButtonStyle {
  // The fill's alpha is the token's own, doubled while pressed.
  static double fillMultiplier(bool pressed) { return pressed ? 2 : 1; }
  static VelunorPlatform::Views::Node face(const VelunorPlatform::Views::Node& label, bool pressed);
  VelunorPlatform::Views::CustomButtonStyle style() const;
};

// The idle look: the microphone and a still meter, as narrow as it can be.
struct BarDormantView {
  std::string label;
  static constexpr double height = 44;
  VelunorPlatform::Views::Node body() const;
};

struct BarFailureView {
  VelunorCore::BarNotice notice;
  BarSend send;
  static std::vector<VelunorPlatform::Views::TextRun> say(const VelunorCore::BarNotice& notice);
  VelunorPlatform::Views::Node body() const;
};

struct BarTemplateView {
  VelunorCore::BarTemplate template_;
  BarSend send;
  static std::vector<VelunorPlatform::Views::TextRun> say(const VelunorCore::BarTemplate& offer);
  VelunorPlatform::Views::Node body() const;
};

struct BarTemplateNoteView {
  VelunorCore::BarTemplateNote note;
  VelunorPlatform::Views::Node body() const;
};

// The symbol and colour that lead a notice and a template offer.
BarLead barLead(const VelunorCore::BarNotice& notice);
BarLead barLead(VelunorCore::BarTemplateLead lead);

// Exactly one look per frame, with the bar's drop shadow; nothing when hidden.
struct BarContent {
  VelunorCore::BarFrame frame;
  float level = 0;
  BarSend send;
  VelunorPlatform::Views::Node body() const;
};

// The panel's root: the recovery row while there is a recovery line, else
// the frame's look. A change of frame that carries an announcement posts it.
struct BarView {
  VelunorCore::BarState state;
  float level = 0;
  BarSend send;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation
