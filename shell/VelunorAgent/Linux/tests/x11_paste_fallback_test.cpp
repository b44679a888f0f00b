// The clipboard fallback's pasteboard steps on the X11 desktop: the user's
// clipboard saved within the budget, the dictated text put on it, the paste
// keystroke into the editor's paste-only field (it offers no editable text),
// and the user's clipboard put back, against another program that copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorAgent/Execution/automatic_paste_menu.hpp"
#include "VelunorAgent/Execution/clipboard_fallback_executor.hpp"
#include "VelunorAgent/Execution/clipboard_paste_writer.hpp"
#include "VelunorAgent/Execution/mutation_gate.hpp"
#include "VelunorAgent/Execution/system_pasteboard.hpp"
#include "VelunorAgent/Linux/Execution/xtest_keyboard_paste.hpp"
#include "VelunorPlatform/Linux/Pasteboard/x11_pasteboard.hpp"
#include "clipboard_client.hpp"
#include "x11_test_client.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using VelunorPlatform::Linux::X11Pasteboard;
using VelunorPlatform::Linux::testing::EditorField;
using VelunorPlatform::Linux::tests::ClipboardClient;
using VelunorPlatform::Linux::tests::ClipboardTargets;
using Element = VelunorPlatform::AccessibilityElement;
using Route = AutomaticPasteRoute<Element>;

std::vector<std::uint8_t> bytesOfText(std::string_view text) { return {text.begin(), text.end()}; }

// A picture's bytes: every byte value, a zero among them, different each
// round.
std::vector<std::uint8_t> pictureBytes(std::size_t round) {
  std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
  for (std::size_t index = 0; index < 512 + round * 13; ++index)
    bytes.push_back(static_cast<std::uint8_t>((index * 31 + round) & 0xff));
  return bytes;
}

// The desktop has no menu the paste is found in: the keystroke is the route.
class MenulessDesktop final : public PasteMenu<Element> {
 public:
  Lookup find(const ClearedTarget&) override { return {Lookup::none{}}; }
  std::optional<bool> enabled(const Element&) override { return std::nullopt; }
  std::optional<Element> alternative(const Element&, const ClearedTarget&) override { return std::nullopt; }
  std::expected<void, ElementWriteFailure> press(Element, const VerifiedAnchor&, MutationPermit) override {
    return std::unexpected(ElementWriteFailure::notImplemented);
  }
};

class AdmittedFields final : public SecureTargetDetection {
 public:
  TargetAdmission admit() override { return {}; }
  SecureVerdict recheck(const ClearedTarget&) override { return {SecureVerdict::notSecure{}}; }
};

class X11PasteFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    auto launched = TestEditor::launch(desktop());
    ASSERT_TRUE(launched) << launched.error();
    editor_ = std::move(*launched);
    ASSERT_TRUE(editor_->activate());
    ASSERT_TRUE(editor_->focus(EditorField::pasteOnly));
    x11_ = X11Pasteboard::connect(desktop().display());
    ASSERT_TRUE(x11_);
    board_ = std::make_unique<SystemPasteboard>(*x11_);
    target_.target.identity.pid = editor_->pid();
  }
  void TearDown() override {
    if (editor_) EXPECT_EQ(editor_->quit().value_or(-1), 0);
  }

  MutationPermit permit() {
    const MutationGate gate{std::make_shared<Trusted>(), std::make_shared<AdmittedFields>()};
    return std::move(gate.permit(target_).value());
  }

  // What became of one paste: the restore, or why none came.
  struct Round {
    std::optional<RestoreOutcome> restore;
    std::string failure;
  };
  // One paste of the text into the empty paste-only field, as the fallback
  // makes it: the snapshot, the staged text, the keystroke; once the editor
  // has the text, `beforeRestore` runs and the saved clipboard is put back.
  Round paste(const std::string& text, const std::function<void()>& beforeRestore = nullptr) {
    if (!editor_->set(EditorField::pasteOnly, "")) return {std::nullopt, "the field was not emptied"};
    auto saved = board_->snapshot(fallbackPasteboardBudget);
    if (!std::holds_alternative<PasteboardSnapshot>(saved)) return {std::nullopt, "no snapshot"};
    auto snapshot = std::get<PasteboardSnapshot>(std::move(saved));
    auto lookup = menu_.find(target_);
    auto* found = std::get_if<PasteMenu<Route>::Lookup::found>(&lookup.value);
    if (found == nullptr) return {std::nullopt, "no paste route"};
    ClipboardPasteWriter<Route> writer(*board_, menu_, std::move(found->item), snapshot.changeCount);
    const auto pressed = writer.replaceSelectedText({}, text, {}, permit());
    const auto* stroke = std::get_if<PasteStroke::pasted>(&writer.stroke().value);
    if (!pressed || stroke == nullptr) return {std::nullopt, "not pasted"};
    if (auto landed = editor_->waitForText(EditorField::pasteOnly, text); !landed) return {std::nullopt, landed.error()};
    if (beforeRestore) beforeRestore();
    return {ClipboardFallbackExecutor::restore(std::move(snapshot), stroke->marker, *board_), {}};
  }

  std::unique_ptr<TestEditor> editor_;
  std::unique_ptr<X11Pasteboard> x11_;
  std::unique_ptr<SystemPasteboard> board_;
  ClearedTarget target_;
  MenulessDesktop noMenu_;
  XTestKeyboardPaste keys_{desktop().display(), [](std::int32_t) { return std::string("velunor-test-editor"); }};
  AutomaticPasteMenu<Element> menu_{noMenu_, keys_};
  ClipboardClient user_{desktop().display()};
};

const ClipboardTargets usersClipboard{
    {"UTF8_STRING", bytesOfText("the user's words")},
    {"image/png", pictureBytes(0)},
    {"text/uri-list", bytesOfText("file:///home/user/picture.png\r\n")},
    {"x-special/gnome-copied-files", bytesOfText("copy\nfile:///home/user/picture.png")},
};

// The saved bytes are the pasteboard's own: the restore needs no owner.
TEST_F(X11PasteFallback, TheTextLandsAndTheClipboardComesBackWholeThoughItsOwnerExited) {
  ASSERT_TRUE(user_.copy(usersClipboard));
  const auto round = paste("dictated words", [&] { user_.exit(); });
  ASSERT_EQ(round.restore, RestoreOutcome::restored) << round.failure;
  EXPECT_EQ(user_.read(), usersClipboard);
}

TEST_F(X11PasteFallback, ACopyDuringThePastesWaitIsKept) {
  ASSERT_TRUE(user_.copy(usersClipboard));
  const ClipboardTargets newer{{"UTF8_STRING", bytesOfText("copied meanwhile")}};
  const auto round = paste("dictated words", [&] { ASSERT_TRUE(user_.copy(newer)); });
  ASSERT_EQ(round.restore, RestoreOutcome::skippedNewerCopy) << round.failure;
  EXPECT_EQ(user_.read(), newer);
}

// Too many targets to save: none of their bytes is even read, and the
// clipboard stays as it was (the fallback then goes on without a snapshot
// and has nothing to put back).
TEST_F(X11PasteFallback, AClipboardOverTheBudgetIsNotTaken) {
  ClipboardTargets many;
  for (int index = 0; index <= 64; ++index) many.emplace_back("application/x-part-" + std::to_string(index), bytesOfText("part"));
  ASSERT_TRUE(user_.copy(many));
  EXPECT_EQ(board_->snapshot(fallbackPasteboardBudget), PasteboardSnapshotResult{SnapshotGap::overBudget});
  EXPECT_TRUE(user_.asked().empty());
  EXPECT_TRUE(user_.owns());

  // Bytes beyond the budget: the reading stops at the first target past it.
  const ClipboardTargets large{{"image/png", std::vector<std::uint8_t>(1024 * 1024 + 1, 0x5a)},
                               {"UTF8_STRING", bytesOfText("caption")}};
  ASSERT_TRUE(user_.copy(large));
  EXPECT_EQ(board_->snapshot({1024 * 1024, 64, 64}), PasteboardSnapshotResult{SnapshotGap::overBudget});
  EXPECT_EQ(user_.asked(), std::vector<std::string>{"image/png"});
  EXPECT_TRUE(user_.owns());
  EXPECT_TRUE(std::holds_alternative<PasteboardSnapshot>(board_->snapshot({1024 * 1024 + 8, 64, 64})));
}

TEST_F(X11PasteFallback, TwoHundredPastesInARowLoseNothing) {
  for (std::size_t index = 0; index < 200; ++index) {
    SCOPED_TRACE(index);
    const ClipboardTargets copied{{"UTF8_STRING", bytesOfText("clip " + std::to_string(index))},
                                  {"image/png", pictureBytes(index)}};
    ASSERT_TRUE(user_.copy(copied));
    // Every tenth owner is gone by the restore.
    const auto round = paste("dictation " + std::to_string(index), [&] {
      if (index % 10 == 9) user_.exit();
    });
    ASSERT_EQ(round.restore, RestoreOutcome::restored) << round.failure;
    ASSERT_EQ(user_.read(), copied);
  }
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
