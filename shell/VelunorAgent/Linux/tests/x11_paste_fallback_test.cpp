// A dictation into a field that takes text only by paste, through the
// clipboard fallback, on the X11 desktop: the user's clipboard saved within
// the budget, the dictated text put on it, the paste keystroke into the
// editor's paste-only field (it offers no editable text), and the user's
// clipboard put back, against another program that copies.
#include <gtest/gtest.h>
// clang-format off
#include <X11/keysym.h>
// clang-format on

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/target_handles.hpp"
#include "VelunorAgent/Execution/automatic_paste_menu.hpp"
#include "VelunorAgent/Execution/menuless_paste_menu.hpp"
#include "VelunorAgent/Execution/clipboard_fallback_executor.hpp"
#include "VelunorAgent/Execution/mutation_gate.hpp"
#include "VelunorAgent/Execution/system_pasteboard.hpp"
#include "VelunorAgent/Linux/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorAgent/Linux/Execution/xtest_keyboard_paste.hpp"
#include "VelunorPlatform/Linux/Pasteboard/x11_pasteboard.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "clipboard_client.hpp"
#include "x11_test_client.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using VelunorPlatform::Linux::X11Pasteboard;
using VelunorPlatform::Linux::testing::EditorField;
using VelunorPlatform::Linux::testing::EditorFieldState;
using VelunorPlatform::Linux::tests::ClipboardClient;
using VelunorPlatform::Linux::tests::ClipboardTargets;
using Element = VelunorPlatform::AccessibilityElement;

std::vector<std::uint8_t> bytesOfText(std::string_view text) { return {text.begin(), text.end()}; }

// A picture's bytes: every byte value, a zero among them, different each
// round.
std::vector<std::uint8_t> pictureBytes(std::size_t round) {
  std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
  for (std::size_t index = 0; index < 512 + round * 13; ++index)
    bytes.push_back(static_cast<std::uint8_t>((index * 31 + round) & 0xff));
  return bytes;
}

class AdmittedFields final : public SecureTargetDetection {
 public:
  TargetAdmission admit() override { return {}; }
  SecureVerdict recheck(const ClearedTarget&) override { return {SecureVerdict::notSecure{}}; }
};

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

class Consenting final : public ClipboardFallbackConsent {
 public:
  bool consents() const override { return true; }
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

class X11PasteFallback : public ::testing::Test {
 protected:
  using Performed = ClipboardFallbackExecutor::Performed;

  void SetUp() override {
    queue_.poll();
    auto launched = TestEditor::launch(desktop());
    ASSERT_TRUE(launched) << launched.error();
    editor_ = std::move(*launched);
    ASSERT_TRUE(editor_->activate());
    ASSERT_TRUE(editor_->focus(EditorField::pasteOnly));
    // The field offers the accessibility bus nothing of its own: the
    // dictation's element is the window it sits in.
    tree_ = AtspiAccessibilityTree::connect();
    ASSERT_TRUE(tree_);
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
    // The toolkit's owner answers in its own time on a loaded machine: the
    // limit here is a failure limit only.
    x11_ = X11Pasteboard::connect(desktop().display(), TestEditor::answerLimit);
    ASSERT_TRUE(x11_);
    board_ = std::make_shared<SystemPasteboard>(*x11_);
    target_.target.id = "00000000-0000-4000-8000-000000000001";
    target_.target.identity.pid = editor_->pid();
    target_.target.facts.bundleId = "velunor-test-editor";
    target_.target.facts.role = VelunorCore::TargetRole::textField;
    target_.target.facts.insertion = VelunorCore::InsertionRoute::pasteOnly;
    const auto trust = std::make_shared<Trusted>();
    const auto detection = std::make_shared<AdmittedFields>();
    executor_ = std::make_unique<ClipboardFallbackExecutor>(ClipboardFallbackExecutor::Parts{
        nullptr,
        ActionGate{std::make_shared<UnmovedField>(), MutationGate{trust, detection}, nullptr, nullptr, nullptr,
                   &queue_},
        nullptr,
        detection,
        std::shared_ptr<ClipboardFallbackExecutor::Menu>(std::shared_ptr<void>(), &menu_),
        board_,
        std::make_shared<Consenting>(),
        std::shared_ptr<FallbackClock>(std::shared_ptr<void>(), &clock_),
        std::make_shared<PasteOnlyContinuation>([](const Element&, const Element&) { return false; },
                                                [] { return std::optional<InputActivityRevision>(); }),
        nullptr,
        nullptr,
        &queue_,
    });
  }
  void TearDown() override {
    if (editor_) EXPECT_EQ(editor_->quit().value_or(-1), 0);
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
    const VelunorCore::InsertionRequest action{
        VelunorCore::ActionAnchor{"00000000-0000-4000-8000-0000000000b1", "00000000-0000-4000-8000-0000000000a1",
                                  target_.target.id,
                                  VelunorCore::ActionPrecondition{{0, 0}, std::nullopt, std::nullopt, std::nullopt}},
        VelunorCore::ActionEdit{VelunorCore::ActionEdit::insertText{text}}};
    // A field without text shows the dictation its focused window only.
    const VelunorCore::RevalidationSnapshot seen{target_.target.id,
                                                 VelunorCore::RequestedOperation::insert,
                                                 {VelunorCore::ContextAnchor::focusedWindow{}},
                                                 std::nullopt,
                                                 std::nullopt,
                                                 std::nullopt,
                                                 std::nullopt,
                                                 std::nullopt};
    std::optional<Performed> performed;
    boost::asio::co_spawn(VelunorPlatform::mainExecutor(queue_),
                          executor_->perform(action, target_, seen, {},
                                             ActionLease::local(true, nullptr, 0, [] { return true; })),
                          [&](std::exception_ptr error, Performed answer) {
                            EXPECT_FALSE(error);
                            performed = std::move(answer);
                          });
    while (queue_.poll() > 0) {
    }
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
  std::unique_ptr<X11Pasteboard> x11_;
  std::shared_ptr<SystemPasteboard> board_;
  ClearedTarget target_;
  MenulessPasteMenu noMenu_;
  XTestKeyboardPaste keys_{desktop().display(), [](std::int32_t) { return std::string("velunor-test-editor"); }};
  AutomaticPasteMenu<Element> menu_{noMenu_, keys_};
  PasteLandingClock clock_;
  std::unique_ptr<ClipboardFallbackExecutor> executor_;
  ClipboardClient user_{desktop().display()};
};

const ClipboardTargets usersClipboard{
    {"UTF8_STRING", bytesOfText("the user's words")},
    {"image/png", pictureBytes(0)},
    {"text/uri-list", bytesOfText("file:///home/user/picture.png\r\n")},
    {"x-special/gnome-copied-files", bytesOfText("copy\nfile:///home/user/picture.png")},
};

// While the paste waits, the clipboard offers the dictated text as the
// desktop's text targets and nothing else; then the user's targets come
// back byte for byte: the saved bytes are the pasteboard's own, so the
// restore needs no owner.
TEST_F(X11PasteFallback, TheTextLandsAndTheClipboardComesBackWholeThoughItsOwnerExited) {
  ASSERT_TRUE(user_.copy(usersClipboard));
  std::optional<ClipboardTargets> during;
  const auto round = dictate("dictated words", [&] {
    during = user_.read();
    user_.exit();
  });
  ASSERT_EQ(restoreOf(round), RestoreOutcome::restored) << round.failure;
  EXPECT_TRUE(round.outcome->pasteAccepted);
  EXPECT_EQ(during, (ClipboardTargets{{"UTF8_STRING", bytesOfText("dictated words")},
                                      {"text/plain;charset=utf-8", bytesOfText("dictated words")}}));
  EXPECT_EQ(user_.read(), usersClipboard);
}

// A copy the toolkit made, with its own text targets (some of them
// answered in another target's type), comes back as the toolkit offered it.
TEST_F(X11PasteFallback, AToolkitsCopyComesBackAsItWasOffered) {
  // Nobody owns the clipboard until the editor copies.
  x11_->clearContents();
  ASSERT_TRUE(editor_->set(EditorField::entry, "copied in the editor"));
  ASSERT_TRUE(editor_->focus(EditorField::entry));
  ASSERT_TRUE(editor_->select(EditorField::entry, 0, 20));
  TestClient keys;
  keys.key(XK_Control_L, true);
  keys.key(XK_c, true);
  keys.key(XK_c, false);
  keys.key(XK_Control_L, false);
  ASSERT_TRUE(editor_->waitForReport("key c control"));
  ASSERT_TRUE(user_.awaitOwner());
  const auto copied = user_.read();
  ASSERT_TRUE(copied);
  const auto types = user_.readTypes();
  const ClipboardTargets::value_type text{"UTF8_STRING", bytesOfText("copied in the editor")};
  EXPECT_NE(std::ranges::find(*copied, text), copied->end());
  ASSERT_TRUE(editor_->focus(EditorField::pasteOnly));
  const auto round = dictate("dictated words");
  ASSERT_EQ(restoreOf(round), RestoreOutcome::restored) << round.failure;
  EXPECT_EQ(user_.read(), copied);
  EXPECT_EQ(user_.readTypes(), types) << "each value in the type the toolkit gave it";
}

TEST_F(X11PasteFallback, ACopyDuringThePastesWaitIsKept) {
  ASSERT_TRUE(user_.copy(usersClipboard));
  const ClipboardTargets newer{{"UTF8_STRING", bytesOfText("copied meanwhile")}};
  const auto round = dictate("dictated words", [&] { ASSERT_TRUE(user_.copy(newer)); });
  ASSERT_EQ(restoreOf(round), RestoreOutcome::skippedNewerCopy) << round.failure;
  EXPECT_EQ(user_.read(), newer);
}

// Too many targets to save: none of their bytes is even read, nothing is
// written, and the user's clipboard stays as it was.
TEST_F(X11PasteFallback, AClipboardOverTheBudgetIsNotTaken) {
  ClipboardTargets many;
  for (int index = 0; index <= 64; ++index)
    many.emplace_back("application/x-part-" + std::to_string(index), bytesOfText("part"));
  ASSERT_TRUE(user_.copy(many));
  const auto round = dictate("never pasted");
  ASSERT_TRUE(round.outcome) << round.failure;
  EXPECT_EQ(round.outcome->path, FallbackPath{FallbackPath::noSnapshot{SnapshotGap::overBudget}});
  EXPECT_EQ(round.outcome->restore, RestoreOutcome::notNeeded);
  EXPECT_TRUE(user_.asked().empty());
  EXPECT_TRUE(user_.owns());
  EXPECT_EQ(user_.read(), many);
  EXPECT_EQ(editor_->read(EditorField::pasteOnly).value_or(EditorFieldState{"unread"}).text, "");

  // Bytes beyond the budget: the reading stops at the first target past it.
  const ClipboardTargets large{{"image/png", std::vector<std::uint8_t>(1024 * 1024 + 1, 0x5a)},
                               {"UTF8_STRING", bytesOfText("caption")}};
  ASSERT_TRUE(user_.copy(large));
  EXPECT_EQ(board_->snapshot({1024 * 1024, 64, 64}), PasteboardSnapshotResult{SnapshotGap::overBudget});
  EXPECT_EQ(user_.asked(), std::vector<std::string>{"image/png"});
  EXPECT_TRUE(user_.owns());
  EXPECT_TRUE(std::holds_alternative<PasteboardSnapshot>(board_->snapshot({1024 * 1024 + 8, 64, 64})));
}

TEST_F(X11PasteFallback, TwoHundredDictationsInARowLoseNothing) {
  for (std::size_t index = 0; index < 200; ++index) {
    SCOPED_TRACE(index);
    const ClipboardTargets copied{{"UTF8_STRING", bytesOfText("clip " + std::to_string(index))},
                                  {"image/png", pictureBytes(index)}};
    ASSERT_TRUE(user_.copy(copied));
    // Every tenth owner is gone by the restore.
    const auto round = dictate("dictation " + std::to_string(index), [&] {
      if (index % 10 == 9) user_.exit();
    });
    ASSERT_EQ(restoreOf(round), RestoreOutcome::restored) << round.failure;
    ASSERT_EQ(user_.read(), copied);
  }
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
