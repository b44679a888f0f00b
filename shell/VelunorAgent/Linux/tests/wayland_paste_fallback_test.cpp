// A dictation into a field that takes text only by paste, through the
// clipboard fallback, on a Wayland session whose compositor offers a paste
// keystroke (sway's virtual keyboards, KDE's portal) and data control: the
// user's clipboard saved, the dictated
// text put on it, the paste keystroke into the editor's paste-only field,
// and the user's clipboard put back byte for byte, every type, as the
// distribution's clipboard tool reads it. Skipped elsewhere.
#include "paste_fallback_fixture.hpp"

#include "VelunorAgent/Linux/wayland/Execution/portal_keyboard_paste.hpp"
#include "VelunorAgent/Linux/wayland/Execution/virtual_keyboard_paste.hpp"
#include "VelunorPlatform/Linux/testing/clipboard_answers.hpp"
#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/data_control_pasteboard.hpp"
#include "wl_clipboard.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using VelunorPlatform::Linux::DataControlPasteboard;
using VelunorPlatform::Linux::testing::clearAnswer;
using VelunorPlatform::Linux::testing::writeAnswer;
using VelunorPlatform::Linux::tests::wlCopy;
using VelunorPlatform::Linux::tests::wlPaste;
using VelunorPlatform::Linux::tests::wlPasteTypes;
using Types = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

std::filesystem::path compositorSocket() {
  return VelunorPlatform::Linux::waylandSocket(VelunorPlatform::Linux::SessionVariables::ofThisProcess())
      .value_or(std::filesystem::path());
}

// The session's own keystroke: sway's virtual keyboard (over the
// connection the clipboard uses, as the application's are), KDE's portal
// once it has started its session.
std::unique_ptr<KeyboardPaste> sessionKeystroke(std::shared_ptr<VelunorPlatform::Linux::WaylandConnection> compositor) {
  using Compositor = VelunorPlatform::Linux::testing::DesktopSession::Compositor;
  const auto named = [](std::int32_t) { return std::string("velunor-test-editor"); };
  if (desktop().compositor() == Compositor::sway)
    return std::make_unique<VirtualKeyboardPaste>(std::move(compositor), named);
  auto portal = std::make_unique<PortalKeyboardPaste>(named, PortalKeyboardPaste::Limits::asLongAsItTakes());
  if (!runUntil([&] { return portal->stage() != PortalKeyboardPaste::Stage::starting; })) return nullptr;
  return portal;
}

class WaylandPasteFallback : public PasteFallbackFixture {
 protected:
  void SetUp() override {
    using Compositor = VelunorPlatform::Linux::testing::DesktopSession::Compositor;
    if (desktop().compositor() != Compositor::sway && desktop().compositor() != Compositor::kwin)
      GTEST_SKIP() << "no compositor with a paste keystroke and data control";
    // One connection to the compositor for the clipboard's thread and the
    // keystroke on this one, as the application has.
    const auto compositor = VelunorPlatform::Linux::WaylandConnection::connect(compositorSocket());
    start(DataControlPasteboard::connect(compositor, TestEditor::answerLimit), sessionKeystroke(compositor));
  }

  // Another program's copy since the owner change `before`, as the
  // compositor announces it: each read of the owner asks the compositor.
  bool awaitCopy(VelunorPlatform::OwnerChange before) {
    const auto deadline = VelunorPlatform::Linux::testing::deadlineIn(TestEditor::answerLimit);
    while (pasteboard_->lastOwnerChange() == before)
      if (std::chrono::steady_clock::now() >= deadline) return false;
    return true;
  }

  // Every type the clipboard offers now with its bytes, as wl-paste reads them.
  static std::optional<Types> pasted() {
    const auto types = wlPasteTypes();
    if (!types) return std::nullopt;
    Types read;
    for (const auto& type : *types) {
      auto bytes = wlPaste(type);
      if (!bytes) return std::nullopt;
      read.emplace_back(type, std::move(*bytes));
    }
    return read;
  }
};

// Another program's copy of several types, one of them a picture larger
// than a pipe holds; the program ends while the paste waits.
TEST_F(WaylandPasteFallback, TheTextLandsAndEveryTypeOfTheClipboardComesBackByteForByte) {
  const Types users{{"text/plain;charset=utf-8", bytesOfText("the user's wörds")},
                    {"image/png", pictureBytes(0)},
                    {"text/uri-list", bytesOfText("file:///home/user/picture.png\r\n")},
                    {"application/octet-stream", std::vector<std::uint8_t>(200 * 1024, 0)}};
  auto user = DataControlPasteboard::connect(compositorSocket(), TestEditor::answerLimit);
  ASSERT_TRUE(user);
  clearAnswer(*user);
  auto item = user->makeItem();
  for (const auto& [type, bytes] : users) ASSERT_TRUE(item->setData(type, bytes));
  ASSERT_TRUE(writeAnswer(*user, {item}));
  ASSERT_EQ(pasted(), users);
  std::optional<Types> during;
  const auto round = dictate("dictated words", [&] {
    during = pasted();
    user.reset();
  });
  ASSERT_EQ(restoreOf(round), RestoreOutcome::restored) << round.failure;
  EXPECT_TRUE(round.outcome->pasteAccepted);
  EXPECT_EQ(during, (Types{{"UTF8_STRING", bytesOfText("dictated words")},
                           {"text/plain;charset=utf-8", bytesOfText("dictated words")},
                           {"x-kde-passwordManagerHint", bytesOfText("secret")}}));
  EXPECT_EQ(pasted(), users);
}

TEST_F(WaylandPasteFallback, ACopyDuringThePastesWaitIsKept) {
  const auto before = pasteboard_->lastOwnerChange();
  auto first = wlCopy("image/png", pictureBytes(1));
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(awaitCopy(before));
  std::optional<VelunorPlatform::Linux::testing::ChildProcess> newer;
  const auto round = dictate("dictated words", [&] {
    const auto pasting = pasteboard_->lastOwnerChange();
    auto copied = wlCopy("text/plain", bytesOfText("copied meanwhile"));
    ASSERT_TRUE(copied) << copied.error();
    newer = std::move(*copied);
    ASSERT_TRUE(awaitCopy(pasting));
  });
  ASSERT_EQ(restoreOf(round), RestoreOutcome::skippedNewerCopy) << round.failure;
  EXPECT_EQ(wlPaste("text/plain"), bytesOfText("copied meanwhile"));
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
