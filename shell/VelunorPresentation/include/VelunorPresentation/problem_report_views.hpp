#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/screen_stores.hpp"
#include "VelunorPresentation/setup_control.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

// The problem report window's content. The core's screen decides the phase,
// every text, every control and what a press leads to; these views draw one
// state at a time and hand back the intents its records carry. The user's
// description is personal: nothing here logs it. Main thread only.
namespace VelunorPresentation {

// The whole window: the step (compose or review) in a scroll view, or the
// outcome centred, over the bar of the core's controls. Every intent goes to
// the store. A change of the announcement to a present text is posted to
// `announcer` when there is one; the text first shown is not.
struct ProblemReportView {
  std::shared_ptr<ProblemReportStore> store;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  VelunorPlatform::Views::Node body() const;
};

// The heading and the compose or review step of a state; any other body
// draws the heading alone.
struct ProblemReportStep {
  VelunorCore::ProblemReportState content;
  std::function<void(const VelunorCore::ProblemReportIntent&)> perform;
  VelunorPlatform::Views::Node body() const;
};

// The sent, failed or unavailable outcome: its glyph, heading and message.
struct ProblemReportOutcome {
  VelunorCore::ProblemReportState content;
  VelunorPlatform::Views::Node body() const;
};

namespace ProblemReportViews {

using Perform = std::function<void(const VelunorCore::ProblemReportIntent&)>;

// The description editor and what stands under it. Each edit is sent at
// once with the whole text; the core's answer may lag behind fast typing,
// so the editor shows what was last typed (the echo) until the core's text
// equals it. A new text from the core that is empty is a reset and always
// clears the echo. The editor takes no input while `preparing`, sets no
// length limit (the core judges and answers with `refusal`) and moves no
// focus.
struct ComposeStep {
  std::string text;
  std::string textLabel;
  std::optional<std::string> refusal;
  bool preparing = false;
  std::optional<SetupToggle<VelunorCore::ProblemReportIntent>> diagnostics;
  std::string versionsNote;
  std::string footnote;
  Perform perform;
  VelunorPlatform::Views::Node body() const;
};

// What will be sent: the description with its consent checkbox when the
// core offers it, the rows, what is not included, and the exact data with
// its button, the data shown whole (the step scrolls).
struct ReviewStep {
  std::vector<VelunorCore::ProblemReportRow> rows;
  std::optional<std::string> description;
  std::string descriptionLabel;
  std::optional<VelunorCore::ProblemReportToggle> consent;
  std::string notIncludedHeading;
  std::vector<std::string> notIncluded;
  std::optional<SetupControl<VelunorCore::ProblemReportIntent>> exactDataControl;
  std::optional<std::string> exactData;
  Perform perform;
  VelunorPlatform::Views::Node body() const;
};

// A centred sentence with an optional hint, read as one element.
struct Message {
  std::string sentence;
  std::optional<std::string> hint;
  std::string id;
  VelunorPlatform::Views::Node body() const;
};

// The texts of what is not included, on one line.
std::string notIncludedLine(const std::vector<std::string>& texts);

}  // namespace ProblemReportViews

}  // namespace VelunorPresentation
