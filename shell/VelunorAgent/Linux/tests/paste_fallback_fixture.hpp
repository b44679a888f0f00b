#pragma once

// The clipboard fallback's dictation into the test editor's paste-only
// field (it offers no editable text), on the session's own pasteboard and
// paste keystroke: the fixture of the X11 and the Wayland tests of it.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/target_handles.hpp"
#include "VelunorAgent/Execution/Paste/automatic_paste_menu.hpp"
#include "VelunorAgent/Execution/Paste/clipboard_fallback_executor.hpp"
#include "VelunorAgent/Execution/Paste/menuless_paste_menu.hpp"
#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "hold_key_fakes.hpp"
#include "paste_keystroke_checks.hpp"
#include "x11_test_client.hpp"

namespace VelunorAgent::Linux::tests {

using VelunorPlatform::Linux::testing::EditorField;
using VelunorPlatform::Linux::testing::EditorFieldState;
using Element = VelunorPlatform::AccessibilityElement;

inline std::vector<std::uint8_t> bytesOfText(std::string_view text) { return {text.begin(), text.end()}; }

// A picture's bytes: every byte value, a zero among them, different each
// round.
inline std::vector<std::uint8_t> pictureBytes(std::size_t round) {
  std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
  for (std::size_t index = 0; index < 512 + round * 13; ++index)
    bytes.push_back(static_cast<std::uint8_t>((index * 31 + round) & 0xff));
  return bytes;
}

// The field is still the one the dictation began in.
class UnmovedField final : public ActionRevalidation {
 public:
  Revalidation revalidate(const VelunorCore::InsertionRequest& action, const ClearedTarget& target,
                          const VelunorCore::RevalidationSnapshot&, const VelunorCore::TargetSignals&) override {
    VerifiedAnchor anchor;
    anchor.actionId = action.anchor.actionId;
    anchor.targetId = target.target.id;
    return {Revalidation::verified{std::move(anchor)}};
  }
};

// The user's consent to the clipboard's use, as Settings holds it.
class Consenting final : public ClipboardFallbackConsent {
 public:
  explicit Consenting(bool consents = true) : consents_(consents) {}
  bool consents() const override { return consents_; }

 private:
  bool consents_;
};

// The fallback's waits on the desktop: the wait after the keystroke lasts
// until the editor shows what was pasted (the test's own observation of
// the paste landing), every other wait passes at once.
class PasteLandingClock final : public FallbackClock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
  boost::asio::awaitable<bool> sleep(std::chrono::nanoseconds) override {
    if (auto landing = std::exchange(untilLanded, nullptr)) landing();
    co_return true;
  }
  std::function<void()> untilLanded;
};

using Performed = ClipboardFallbackExecutor::Performed;

// The fallback as the chain runs it for a target the checks cleared, the
// user consenting (unless told otherwise), its waits on the clock; each
// dictation on its own unless a continuation joins them.
inline std::unique_ptr<ClipboardFallbackExecutor> consentingFallback(
    VelunorPlatform::MainQueue& queue, ClipboardFallbackExecutor::Menu& menu, std::shared_ptr<SystemPasteboard> board,
    FallbackClock& clock, bool consents = true, std::shared_ptr<SystemPasteboard> primary = nullptr,
    std::shared_ptr<PasteOnlyContinuation> continuation = nullptr) {
  if (!continuation)
    continuation = std::make_shared<PasteOnlyContinuation>([](const Element&, const Element&) { return false; },
                                                           [] { return std::optional<InputActivityRevision>(); });
  const auto trust = std::make_shared<Trusted>();
  const auto detection = std::make_shared<ClearTargets>();
  return std::make_unique<ClipboardFallbackExecutor>(ClipboardFallbackExecutor::Parts{
      nullptr,
      ActionGate{std::make_shared<UnmovedField>(), MutationGate{trust, detection}, nullptr, nullptr, nullptr, &queue},
      nullptr,
      detection,
      std::shared_ptr<ClipboardFallbackExecutor::Menu>(std::shared_ptr<void>(), &menu),
      std::move(board),
      std::make_shared<Consenting>(consents),
      std::shared_ptr<FallbackClock>(std::shared_ptr<void>(), &clock),
      std::move(continuation),
      nullptr,
      nullptr,
      &queue,
      std::move(primary),
  });
}

// One insertion of the text into a target that shows the dictation its
// focused window only, the main queue served until it answered (the
// clipboard's answers reach it there from the pasteboard's thread).
inline std::optional<Performed> insertInto(ClipboardFallbackExecutor& executor, VelunorPlatform::MainQueue& queue,
                                           const ClearedTarget& target, const std::string& text) {
  const VelunorCore::InsertionRequest action{
      VelunorCore::ActionAnchor{"00000000-0000-4000-8000-0000000000b1", "00000000-0000-4000-8000-0000000000a1",
                                target.target.id,
                                VelunorCore::ActionPrecondition{{0, 0}, std::nullopt, std::nullopt, std::nullopt}},
      VelunorCore::ActionEdit{VelunorCore::ActionEdit::insertText{text}}};
  const VelunorCore::RevalidationSnapshot seen{target.target.id,
                                               VelunorCore::RequestedOperation::insert,
                                               {VelunorCore::ContextAnchor::focusedWindow{}},
                                               std::nullopt,
                                               std::nullopt,
                                               std::nullopt,
                                               std::nullopt,
                                               std::nullopt};
  std::optional<Performed> performed;
  boost::asio::co_spawn(
      VelunorPlatform::mainExecutor(queue),
      executor.perform(action, target, seen, {}, ActionLease::local(true, nullptr, 0, [] { return true; })),
      [&](std::exception_ptr error, Performed answer) {
        EXPECT_FALSE(error);
        performed = std::move(answer);
      });
  while (!performed && queue.runOne(true)) {
  }
  return performed;
}

class PasteFallbackFixture : public ::testing::Test {
 protected:
  // The session's pasteboard and paste keystroke; the keystroke exists
  // before the editor starts, since on a compositor whose seat has no other
  // keyboard, the one it makes is what lets the editor's window be activated.
  void start(std::unique_ptr<VelunorPlatform::Pasteboard> pasteboard, std::unique_ptr<KeyboardPaste> keys) {
    queue_.poll();
    keys_ = std::move(keys);
    ASSERT_TRUE(keys_);
    ASSERT_EQ(keys_->availability(), KeyboardPasteAvailability::available);
    menu_ = std::make_unique<AutomaticPasteMenu<Element>>(noMenu_, *keys_);
    // The toolkits' accessibility on before the editor starts, as a user who
    // granted it has it: a toolkit asks once, as it starts. Set as the
    // person's settings set it, with a failure limit only: velunor's own
    // check answers within its messaging time-out, which a loaded machine
    // may pass.
    ASSERT_TRUE(AccessibilitySwitch().set(true));
    // The tree hears the editor's window become active: it listens before
    // the window shows, since a compositor activates a new window by itself.
    tree_ = AtspiAccessibilityTree::connect();
    ASSERT_TRUE(tree_);
    auto launched = TestEditor::launch(desktop());
    ASSERT_TRUE(launched) << launched.error();
    editor_ = std::move(*launched);
    ASSERT_TRUE(editor_->activate());
    ASSERT_TRUE(editor_->focus(EditorField::pasteOnly));
    // The field offers the accessibility bus nothing of its own: the
    // dictation's element is the window it sits in.
    Element application;
    Element field;
    ASSERT_TRUE(runUntil([&] {
      application = tree_->application(editor_->pid());
      const auto window = application ? tree_->focusedWindow(application) : ElementRead<Element>{};
      if (window) field = *window;
      return window.has_value();
    })) << "the editor's window was never reported focused";
    target_.target.identity.handles =
        std::make_shared<const TargetHandles>(application, field, nullptr, std::nullopt, false);
    pasteboard_ = std::move(pasteboard);
    ASSERT_TRUE(pasteboard_);
    board_ = std::make_shared<SystemPasteboard>(*pasteboard_);
    target_.target.id = "00000000-0000-4000-8000-000000000001";
    target_.target.identity.pid = editor_->pid();
    target_.target.facts.bundleId = "velunor-test-editor";
    target_.target.facts.role = VelunorCore::TargetRole::textField;
    target_.target.facts.insertion = VelunorCore::InsertionRoute::pasteOnly;
    executor_ = consentingFallback(queue_, *menu_, board_, clock_);
  }
  void TearDown() override {
    if (editor_) {
      EXPECT_EQ(editor_->quit().value_or(-1), 0);
    }
  }

  // What became of one dictation, or why it did not end.
  struct Round {
    std::optional<ClipboardOutcome> outcome;
    std::string failure;
  };
  // One dictation of the text into the emptied paste-only field; once the
  // editor shows the text, `beforeRestore` runs and the fallback goes on.
  Round dictate(const std::string& text, const std::function<void()>& beforeRestore = nullptr) {
    if (!editor_->set(EditorField::pasteOnly, "")) return {std::nullopt, "the field was not emptied"};
    std::string landing = "the paste was never waited for";
    clock_.untilLanded = [&] {
      const auto landed = editor_->waitForText(EditorField::pasteOnly, text);
      landing = landed ? "" : landed.error();
      if (landed && beforeRestore) beforeRestore();
    };
    // A field without text shows the dictation its focused window only.
    const auto performed = insertInto(*executor_, queue_, target_, text);
    if (!performed) return {std::nullopt, "the dictation did not end"};
    return {performed->outcome, landing};
  }
  static std::optional<RestoreOutcome> restoreOf(const Round& round) {
    if (!round.outcome || !std::holds_alternative<FallbackPath::pasted>(round.outcome->path.value)) return std::nullopt;
    return round.outcome->restore;
  }

  VelunorPlatform::MainQueue queue_;
  std::unique_ptr<TestEditor> editor_;
  std::shared_ptr<AtspiAccessibilityTree> tree_;
  std::unique_ptr<VelunorPlatform::Pasteboard> pasteboard_;
  std::shared_ptr<SystemPasteboard> board_;
  ClearedTarget target_;
  MenulessPasteMenu noMenu_;
  std::unique_ptr<KeyboardPaste> keys_;
  std::unique_ptr<AutomaticPasteMenu<Element>> menu_;
  PasteLandingClock clock_;
  std::unique_ptr<ClipboardFallbackExecutor> executor_;
};

}  // namespace VelunorAgent::Linux::tests
