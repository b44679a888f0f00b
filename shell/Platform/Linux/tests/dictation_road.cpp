#include "dictation_road.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <exception>
#include <fmt/format.h>
#include <algorithm>
#include <type_traits>
#include <variant>

#include "VelunorAgent/Execution/Checks/action_lease.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorAgent/Linux/wayland/Execution/portal_keyboard_paste.hpp"
#include "VelunorAgent/Linux/wayland/System/wayland_desktop_backends.hpp"
#include "VelunorAgent/Linux/x11/System/x11_desktop_backends.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorCore/boundary_enum_cases.hpp"
#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/data_control_pasteboard.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/unoffered_pasteboard.hpp"
#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "hold_key_fakes.hpp"

namespace VelunorPlatform::Linux::tests {

std::unique_ptr<VelunorPlatform::Pasteboard> sessionPasteboard() {
  if (desktop().waylandDisplay().empty()) return X11Pasteboard::connect(desktop().display());
  if (auto board = DataControlPasteboard::connect(waylandSocket(SessionVariables::ofThisProcess()).value_or("")))
    return board;
  return std::make_unique<UnofferedPasteboard>();
}

std::string desktopNames() {
  const auto environment = desktop().childEnvironment();
  const auto names = environment.find("XDG_CURRENT_DESKTOP");
  return names == environment.end() ? std::string() : names->second;
}

std::shared_ptr<VelunorAgent::LocalPreferences> clipboardAllowed() {
  return std::make_shared<VelunorAgent::Linux::tests::Preferences>(std::vector<VelunorAgent::HoldToTalkKey>{});
}

DictationRoad::DictationRoad(VelunorPlatform::MainQueue& mainQueue,
                             const std::shared_ptr<VelunorAgent::LocalPreferences>& preferences,
                             VelunorAgent::Linux::BusPatience busPatience)
    : queue(mainQueue), patience(busPatience) {
  if (!backends) return;
  const auto allowed = [](std::string_view, const std::set<VelunorAgent::ApplicationPolicyOperation>&) { return true; };
  capture = VelunorAgent::SystemTargetCapture::make(
      {backends->tree, backends->inputActivity, workspace, queue}, backends->trust,
      std::make_shared<VelunorAgent::WorkspaceActivations>(workspace), preferences, allowed);
  detection = VelunorAgent::SystemSecureTargetDetection::make(capture, queue);
  contexts =
      std::make_shared<VelunorAgent::AccessibilityContextCapture>(backends->trust, backends->tree, detection, queue);
  if (pasteboard)
    chain = VelunorAgent::SystemActionExecution::make(
        backends->trust, detection, capture, preferences, nullptr, nullptr, nullptr, allowed, nullptr,
        VelunorAgent::executionDesktop(*backends, *pasteboard, clock, queue));
}

VelunorCore::ActionExecution DictationRoad::write(const VelunorCore::InsertionRequest& action,
                                                  const VelunorAgent::ClearedTarget& target,
                                                  const VelunorCore::RevalidationSnapshot& snapshot) {
  // The desktop portal's session for the paste keystroke starts as the
  // backends are made, as it does when velunor starts, long before a
  // person's first dictation; a road made moments before its write waits
  // for that start rather than find the keystroke not there yet.
  if (const auto* portal =
          backends ? dynamic_cast<VelunorAgent::Linux::PortalKeyboardPaste*>(backends->keyboardPaste.get()) : nullptr)
    EXPECT_TRUE(runUntil([&] { return portal->stage() != VelunorAgent::Linux::PortalKeyboardPaste::Stage::starting; }))
        << "the desktop portal never answered for the paste keystroke";
  auto answer = std::make_shared<std::optional<VelunorCore::ActionExecution>>();
  boost::asio::co_spawn(VelunorPlatform::mainExecutor(queue),
                        chain->execute(action, target, snapshot, {},
                                       VelunorAgent::ActionLease::local(true, nullptr, 0, [] { return true; })),
                        [answer](std::exception_ptr error, VelunorCore::ActionExecution execution) {
                          EXPECT_FALSE(error);
                          *answer = std::move(execution);
                        });
  while (!answer->has_value() && queue.runOne(true)) {
  }
  return answer->value_or(VelunorCore::ActionExecution{VelunorCore::ActionExecution::invalidated{}});
}

std::unique_ptr<VelunorPlatform::Linux::AccessibilityEvents> DictationRoad::listeningToText() {
  static constexpr const char* kinds[] = {"object:text-caret-moved", "object:text-selection-changed",
                                          "object:text-changed"};
  return VelunorPlatform::Linux::AccessibilityEvents::listen(kinds, [](const AtspiEvent&) {});
}

VelunorAgent::TargetAdmission DictationRoad::admitOnceAnswering() {
  // A focus the tree has not heard of yet (its event still on its way on a
  // busy machine, though the field's own state already says so) is waited
  // for as an answer is; so is a focus report of an object the program
  // has since made anew (a browser's page as its layout settles), whose
  // report of the new one is on its way: the person holds the key again.
  static const auto refusedFor = [](VelunorAgent::TargetCaptureFailure failure) {
    return VelunorCore::TargetRefusalCause{
        VelunorCore::TargetRefusalCause::unknown{{VelunorCore::UnknownSecureReason::captureFailed{failure}}}};
  };
  static const VelunorCore::TargetRefusalCause unfocused =
      refusedFor(VelunorAgent::TargetCaptureFailure::noFocusedApplication);
  static const VelunorCore::TargetRefusalCause replaced = refusedFor(VelunorAgent::TargetCaptureFailure::elementGone);
  const auto unanswered = [](const VelunorAgent::TargetAdmission& admission) {
    const auto* refused = std::get_if<VelunorAgent::TargetAdmission::refused>(&admission.value);
    return refused != nullptr && (refused->refusal.cause == unansweredRefusal() ||
                                  refused->refusal.cause == unfocused || refused->refusal.cause == replaced);
  };
  // The late answers of the program to what timed out wake the loop.
  auto admission = detection->admit();
  (void)runUntil([&] {
    if (!unanswered(admission)) return true;
    admission = detection->admit();
    return !unanswered(admission);
  });
  return admission;
}

std::optional<VelunorAgent::AccessibilityTree::Element> DictationRoad::focusedTextArea(
    const testing::ChildProcess& program, VelunorCore::ElementRole role) {
  auto& tree = *backends->tree;
  std::optional<VelunorAgent::AccessibilityTree::Element> found;
  (void)runUntilStarted([&] {
    if (program.hasExited()) return true;
    // The desktop's focus reports are the quick road; without one for the
    // program (a report it sent while it still started, one of losing focus
    // after it), its own tree tells, as the dictation's capture asks the
    // frontmost application's.
    auto application = tree.focusedApplication();
    if (!application || tree.pid(*application).value_or(0) != program.pid())
      application = tree.application(program.pid());
    if (!*application) return false;
    auto element = tree.focusedElement(*application);
    if (!element || tree.role(*element) != role) return false;
    // The window manager's active window is the program's too, where there
    // is one to say: a hold's capture asks it, and a window the desktop
    // still activates (another program's ending, this one's showing) moves
    // the focus under the capture.
    if (const auto active = workspace.activeWindow(); active && active->pid != program.pid()) return false;
    found = *element;
    return true;
  });
  return found;
}

bool DictationRoad::caretComesTo(const testing::ChildProcess& program, VelunorAgent::AccessibilityTree::Element& area,
                                 std::int64_t offset) {
  return runUntil([&] {
    if (backends->tree->selectedUTF16Range(area) == VelunorAgent::UTF16Span{offset, offset}) return true;
    if (auto now = focusedTextArea(program)) area = std::move(*now);
    return false;
  });
}

::testing::AssertionResult DictationRoad::holds(const VelunorAgent::AccessibilityTree::Element& element,
                                                const std::u16string& expected) {
  auto& tree = *backends->tree;
  if (runUntil([&] { return tree.text(element, {0, static_cast<std::int64_t>(expected.size())}) == expected; }))
    return ::testing::AssertionSuccess();
  const auto whole = tree.text(element, {0, tree.characterCount(element).value_or(0)}).value_or(u"");
  return ::testing::AssertionFailure() << "it holds \"" << VelunorAgent::utf8Repairing(whole) << "\"";
}

::testing::AssertionResult DictationRoad::writesIntoTextArea(const std::string& before, VelunorCore::SelectionRange at,
                                                             const std::string& text) {
  const auto admission = admitOnceAnswering();
  const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
  if (cleared == nullptr) return ::testing::AssertionFailure() << "the field was refused: " << refusalOf(admission);
  if (cleared->target.target.facts.role != VelunorCore::TargetRole::textArea)
    return ::testing::AssertionFailure() << "the field was admitted as another role than a text area: "
                                         << VelunorCore::caseName(cleared->target.target.facts.role);
  const auto context =
      contexts->capture(cleared->target, VelunorAgent::RequestedOperation::insert, VelunorCore::ContextReach::full);
  if (context.before != before) {
    // Said with how the capture came to it: a text left unread names its
    // gap by its case's place in the boundary's list, and the anchor where
    // the caret was read.
    std::string reading = "read";
    if (const auto* omitted = std::get_if<VelunorCore::ContextText::omitted>(&context.text.value))
      reading = "left unread (gap case " + std::to_string(omitted->gap.value.index()) + ")";
    else if (std::holds_alternative<VelunorCore::ContextText::afterOmitted>(context.text.value))
      reading = "read before the caret only";
    if (const auto* caret = std::get_if<VelunorAgent::ContextAnchor::caret>(&context.anchor.value))
      reading += ", the caret at " + std::to_string(caret->position);
    return ::testing::AssertionFailure() << "the text before the caret, which the dictation is fitted to, read \""
                                         << context.before << "\" (" << reading << ")";
  }
  const auto execution =
      write(insertion(cleared->target, at, text), cleared->target, VelunorAgent::revalidationSnapshot(context));
  const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
  if (reported == nullptr) return ::testing::AssertionFailure() << "nothing was written";
  if (std::holds_alternative<VelunorCore::ActionReport::failed>(reported->result.value))
    return ::testing::AssertionFailure() << "the write failed";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult DictationRoad::replacesSelection(VelunorCore::SelectionRange selected,
                                                            const std::string& selectedText, const std::string& text) {
  const auto admission = admitOnceAnswering();
  const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
  if (cleared == nullptr) return ::testing::AssertionFailure() << "the field was refused: " << refusalOf(admission);
  if (!cleared->target.target.facts.operations.replaceSelection)
    return ::testing::AssertionFailure() << "the field was admitted without a replacement";
  const auto context = contexts->capture(cleared->target, VelunorAgent::RequestedOperation::replaceSelection,
                                         VelunorCore::ContextReach::full);
  if (context.selected != selectedText)
    return ::testing::AssertionFailure() << "the selection read \"" << context.selected << "\"";
  const auto execution =
      write(replacement(cleared->target, selected, text), cleared->target, VelunorAgent::revalidationSnapshot(context));
  const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
  if (reported == nullptr) return ::testing::AssertionFailure() << "nothing was written";
  if (const auto* failed = std::get_if<VelunorCore::ActionReport::failed>(&reported->result.value))
    return ::testing::AssertionFailure() << "the write failed: " << VelunorCore::caseName(failed->error);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult DictationRoad::pastesInto(const VelunorAgent::ClearedTarget& target,
                                                     const std::string& text) {
  if (target.target.facts.insertion != VelunorCore::InsertionRoute::pasteOnly)
    return ::testing::AssertionFailure() << "the target's road is not the paste but "
                                         << VelunorCore::caseName(target.target.facts.insertion);
  const auto context =
      contexts->capture(target, VelunorAgent::RequestedOperation::insert, VelunorCore::ContextReach::full);
  const auto execution = write(insertion(target, {0, 0}, text), target, VelunorAgent::revalidationSnapshot(context));
  const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
  if (reported == nullptr) return ::testing::AssertionFailure() << "the paste was not made";
  if (std::holds_alternative<VelunorCore::ActionReport::failed>(reported->result.value))
    return ::testing::AssertionFailure() << "the paste " << reportOf(execution);
  return ::testing::AssertionSuccess();
}

const VelunorCore::TargetRefusalCause& unansweredRefusal() {
  static const VelunorCore::TargetRefusalCause cause{VelunorCore::TargetRefusalCause::unknown{
      {VelunorCore::UnknownSecureReason::captureFailed{VelunorAgent::TargetCaptureFailure::unresponsive}}}};
  return cause;
}

std::string refusalOf(const VelunorAgent::TargetAdmission& admission) {
  const auto* refused = std::get_if<VelunorAgent::TargetAdmission::refused>(&admission.value);
  if (refused == nullptr) return {};
  const auto* unknown = std::get_if<VelunorCore::TargetRefusalCause::unknown>(&refused->refusal.cause.value);
  if (unknown == nullptr) return "secure";
  const auto& reason = unknown->reason.value;
  if (const auto* failed = std::get_if<VelunorCore::UnknownSecureReason::captureFailed>(&reason))
    return "capture failed: " + std::string(VelunorCore::caseName(failed->failure));
  static constexpr const char* others[] = {
      "", "secure event input", "unclassified role", "web content unverified", "text hidden", "shape changed"};
  return others[reason.index()];
}

std::string reportOf(const VelunorCore::ActionExecution& execution) {
  const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
  if (reported == nullptr) return "invalidated";
  return std::visit(
      [](const auto& report) -> std::string {
        using Report = std::decay_t<decltype(report)>;
        using Outcome = VelunorCore::ActionReport;
        if constexpr (std::is_same_v<Report, Outcome::applied>)
          return "applied";
        else if constexpr (std::is_same_v<Report, Outcome::failed>)
          return "failed: " + std::string(VelunorCore::caseName(report.error));
        else if constexpr (std::is_same_v<Report, Outcome::unverified>)
          return "unverified: " + std::string(VelunorCore::caseName(report.error));
        else
          return "stale: " + std::string(VelunorCore::caseName(report.error));
      },
      reported->result.value);
}

// The core's action that inserts the text at the range of the target.
// Each is an action of its own, as each dictation's is: the chain answers
// an action it has carried out already with what it came to, writing
// nothing again.
VelunorCore::InsertionRequest insertion(const VelunorAgent::ClearedTarget& target, VelunorCore::SelectionRange at,
                                        std::string text) {
  static int made = 0;
  const std::string action = fmt::format("00000000-0000-4000-8000-{:012x}", 0xa1 + made++);
  return {VelunorCore::ActionAnchor{"00000000-0000-4000-8000-0000000000b1", action, target.target.id,
                                    VelunorCore::ActionPrecondition{at, std::nullopt, std::nullopt, std::nullopt}},
          VelunorCore::ActionEdit{VelunorCore::ActionEdit::insertText{std::move(text)}}};
}

VelunorCore::InsertionRequest replacement(const VelunorAgent::ClearedTarget& target,
                                          VelunorCore::SelectionRange selected, std::string text) {
  auto action = insertion(target, selected, {});
  action.edit = {VelunorCore::ActionEdit::replaceSelection{std::move(text)}};
  return action;
}

}  // namespace VelunorPlatform::Linux::tests
