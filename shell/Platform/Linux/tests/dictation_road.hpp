#pragma once
// The road of a dictation through the application's own pieces over the
// session's backends, for the desktop tests that write into other
// programs' fields.
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Context/accessibility_context_capture.hpp"
#include "VelunorAgent/Execution/system_action_execution.hpp"
#include "VelunorAgent/System/desktop_backends.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorAgent/Linux/wayland/System/wayland_desktop_backends.hpp"
#include "VelunorAgent/Linux/x11/System/x11_desktop_backends.hpp"
#include "VelunorAgent/TargetCapture/system_target_capture.hpp"
#include "VelunorPlatform/Linux/common/Accessibility/accessibility_events.hpp"
#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Pasteboard/pasteboard.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {

// The clipboard the application takes for the session: on Wayland the
// compositor's data control where it is offered.
std::unique_ptr<VelunorPlatform::Pasteboard> sessionPasteboard();

// The desktop's names, as the session gives them to its programs.
std::string desktopNames();

// The person's preferences that let a dictation use the clipboard: a field
// that takes no write takes the paste.
std::shared_ptr<VelunorAgent::LocalPreferences> clipboardAllowed();

// The road of a dictation from the hold to the write as the application
// assembles it over the session's own backends: the capture, the
// admission and the context the core decides on, and the insertion chain,
// with the person's preferences (none: no paste in place of the write) and
// a policy that allows every application. Made before the field takes
// focus: its tree knows the focused element from the desktop's events.
// Its calls into other programs wait the desktop tests' patience unless
// told.
struct DictationRoad {
  explicit DictationRoad(VelunorPlatform::MainQueue& mainQueue,
                         const std::shared_ptr<VelunorAgent::LocalPreferences>& preferences = nullptr,
                         VelunorAgent::Linux::BusPatience busPatience = programsPatience);

  // The chain's answer for the action, the main queue served until it came.
  VelunorCore::ActionExecution write(const VelunorCore::InsertionRequest& action,
                                     const VelunorAgent::ClearedTarget& target,
                                     const VelunorCore::RevalidationSnapshot& snapshot);
  // The element the program focuses, once the desktop says it has the
  // keyboard and it has the role (a text area unless told); none when the
  // program ends first or the wait's limit passes.
  std::optional<VelunorAgent::AccessibilityTree::Element> focusedTextArea(
      const testing::ChildProcess& program, VelunorCore::ElementRole role = VelunorCore::ElementRole::textArea);
  // Serves the main loop until the program's focused text area has its
  // caret at `offset`, `area` then that text area: a program may put a new
  // object in the place of the one the keys began in (Writer's paragraphs
  // and Calc's edited cell as their text changes), and the focused one is
  // asked for again until it has the caret.
  bool caretComesTo(const testing::ChildProcess& program, VelunorAgent::AccessibilityTree::Element& area,
                    std::int64_t offset);
  // The admission of the focused field once its program answers within the
  // capture's budget (0.25 s a message): a program a busy machine leaves
  // waiting for the processor misses it and is refused as unresponsive, as
  // the person holding the key then is, who holds it again once the program
  // answers; so is one whose focus the tree has not heard of yet, or whose
  // focused object it replaced after telling of it. Any other answer is
  // the admission's at once.
  VelunorAgent::TargetAdmission admitOnceAnswering();
  // The dictation written at `at` of the focused text area, as the
  // application writes it: the field admitted as a text area, the text
  // before the caret read as `before` (what the dictation is fitted to), and
  // `text` written, the chain reporting no failure; what did not hold said.
  ::testing::AssertionResult writesIntoTextArea(const std::string& before, VelunorCore::SelectionRange at,
                                                const std::string& text);
  // The dictation over the focused field's selection, as the application
  // writes it: the field admitted with a replacement offered, its selection
  // read as `selectedText`, and `text` written over it, the chain reporting
  // no failure; what did not hold said.
  ::testing::AssertionResult replacesSelection(VelunorCore::SelectionRange selected, const std::string& selectedText,
                                               const std::string& text);
  // The dictation pasted into the admitted target, one whose road is the
  // paste (a document or a sheet that shows the bus no text to write
  // into), as the application pastes it, the chain reporting no failure;
  // what did not hold said.
  ::testing::AssertionResult pastesInto(const VelunorAgent::ClearedTarget& target, const std::string& text);
  // Serves the main loop until the element's text begins with `expected`;
  // false, with the text it holds said, once the wait's limit passed.
  ::testing::AssertionResult holds(const VelunorAgent::AccessibilityTree::Element& element,
                                   const std::u16string& expected);

  VelunorPlatform::MainQueue& queue;
  const VelunorAgent::Linux::BusPatience patience;
  // The application's own backends for the session's windowing system.
  const bool wayland = !desktop().waylandDisplay().empty();
  DesktopWorkspace workspace =
      wayland ? DesktopWorkspace(DesktopWorkspace::NoActiveWindow{}) : DesktopWorkspace(desktop().display());
  VelunorAgent::Linux::PulseServer sound{queue};
  const std::filesystem::path socket =
      waylandSocket(SessionVariables::ofThisProcess()).value_or(std::filesystem::path());
  std::expected<VelunorAgent::DesktopBackends, std::string> backends =
      wayland ? VelunorAgent::Linux::WaylandDesktopBackends::make({.sound = sound,
                                                                   .socket = socket,
                                                                   .workspace = workspace,
                                                                   .desktopNames = desktopNames(),
                                                                   .patience = patience})
              : VelunorAgent::Linux::X11DesktopBackends::make({desktop().display(), sound, workspace, patience});
  std::unique_ptr<VelunorPlatform::Pasteboard> pasteboard = sessionPasteboard();
  VelunorPlatform::RealTimeHostClock clock;
  std::shared_ptr<VelunorAgent::FocusedTargetCapture> capture;
  std::shared_ptr<VelunorAgent::SecureTargetDetection> detection;
  std::shared_ptr<VelunorAgent::AccessibilityContextCapture> contexts;
  std::shared_ptr<VelunorAgent::DictationActionExecutor> chain;
  // A program tells of its caret moving and its text changing only while
  // someone listens: the road listens for as long as it lives, so that
  // each such change wakes a test's wait on it, as a focus change does,
  // rather than the wait's limit.
  std::unique_ptr<VelunorPlatform::Linux::AccessibilityEvents> textEvents = backends ? listeningToText() : nullptr;

 private:
  static std::unique_ptr<VelunorPlatform::Linux::AccessibilityEvents> listeningToText();
};

// The refusal of a field whose program did not answer within the
// capture's budget.
const VelunorCore::TargetRefusalCause& unansweredRefusal();

// Why the admission refused its target, in the refusal's debug form; empty
// when it cleared the target.
std::string refusalOf(const VelunorAgent::TargetAdmission& admission);

// What the write reported, its case and its reason: "applied",
// "unverified: noReadback" and the like; "invalidated" when it was not
// carried out.
std::string reportOf(const VelunorCore::ActionExecution& execution);

// The core's action that inserts the text at the range of the target, an
// action of its own at each call.
VelunorCore::InsertionRequest insertion(const VelunorAgent::ClearedTarget& target, VelunorCore::SelectionRange at,
                                        std::string text);
// The core's action that replaces the target's selection, at that range,
// with the text.
VelunorCore::InsertionRequest replacement(const VelunorAgent::ClearedTarget& target,
                                          VelunorCore::SelectionRange selected, std::string text);

}  // namespace VelunorPlatform::Linux::tests
