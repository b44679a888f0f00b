// A dictation into a field that takes text only by paste, through the
// clipboard fallback, on the X11 desktop: the user's clipboard saved within
// the budget, the dictated text put on it, the paste keystroke into the
// editor's paste-only field (it offers no editable text), and the user's
// clipboard put back, against another program that copies.
#include "paste_fallback_fixture.hpp"
// clang-format off
#include <X11/keysym.h>
// clang-format on

#include <algorithm>

#include "VelunorAgent/Linux/Execution/xtest_keyboard_paste.hpp"
#include "VelunorPlatform/Linux/Pasteboard/x11_pasteboard.hpp"
#include "clipboard_client.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using VelunorPlatform::Linux::X11Pasteboard;
using VelunorPlatform::Linux::tests::ClipboardClient;
using VelunorPlatform::Linux::tests::ClipboardTargets;

class X11PasteFallback : public PasteFallbackFixture {
 protected:
  void SetUp() override {
    // The toolkit's owner answers in its own time on a loaded machine: the
    // limit here is a failure limit only.
    start(X11Pasteboard::connect(desktop().display(), TestEditor::answerLimit),
          std::make_unique<XTestKeyboardPaste>(desktop().display(),
                                               [](std::int32_t) { return std::string("velunor-test-editor"); }));
  }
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
  pasteboard_->clearContents();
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
