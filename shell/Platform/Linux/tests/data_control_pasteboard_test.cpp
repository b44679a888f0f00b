// The clipboard of a Wayland session over the data-control protocol, from
// a process with no window at all, against the distribution's own
// clipboard tools as the other program. Skipped in an X11 session.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/data_control_pasteboard.hpp"
#include "VelunorPlatform/Pasteboard/desktop_types.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "VelunorPlatform/Linux/testing/clipboard_answers.hpp"
#include "desktop.hpp"
#include "wl_clipboard.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::clearAnswer;
using testing::listedItems;
using testing::readBytes;
using testing::writeAnswer;

using ClipBytes = std::vector<std::uint8_t>;

ClipBytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Every byte value, zeros among them, and more than a pipe holds at once,
// so that the bytes cross in pieces both ways.
ClipBytes picture() {
  ClipBytes bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
  for (std::size_t index = 0; index < 300 * 1024; ++index)
    bytes.push_back(static_cast<std::uint8_t>((index * 31) & 0xff));
  return bytes;
}

std::unique_ptr<DataControlPasteboard> connectBoard() {
  const auto socket = waylandSocket(SessionVariables::ofThisProcess());
  if (!socket) return nullptr;
  // A failure limit only: the other program answers in its own time.
  return DataControlPasteboard::connect(*socket, testing::TestEditor::answerLimit);
}

// The board has seen the change of owner `change`: every call asks the
// compositor, so this waits on its announcements, not on time.
bool ownerReaches(DataControlPasteboard& board, OwnerChange change) {
  const auto deadline = testing::deadlineIn(testing::TestEditor::answerLimit);
  while (board.lastOwnerChange() != change)
    if (std::chrono::steady_clock::now() >= deadline) return false;
  return true;
}

bool offeredBy() {
  const auto compositor = desktop().compositor();
  return compositor && *compositor != testing::DesktopSession::Compositor::mutter;
}

// GNOME's compositor offers no clipboard to a client without focus: there
// is no board, rather than one that pretends.
TEST(DataControlPasteboard, IsThereWhereTheCompositorOffersItOnly) {
  if (desktop().waylandDisplay().empty()) GTEST_SKIP() << "an X11 session";
  EXPECT_EQ(connectBoard() != nullptr, offeredBy());
}

// Another program's copy is read whole, a dictation's text is offered as
// the desktop's text types beside the history tools' hint while it is on
// the clipboard, and the copy put back is the other program's byte for
// byte, though that program has gone (its copy ended when this process
// took the clipboard). Only other programs' copies are changes of owner,
// beside this process's own clears.
TEST(DataControlPasteboard, AnotherProgramsCopyIsReadWholeAndPutBackByteForByte) {
  if (desktop().waylandDisplay().empty() || !offeredBy()) GTEST_SKIP() << "no data-control compositor";
  auto board = connectBoard();
  ASSERT_TRUE(board);
  const auto start = clearAnswer(*board).made;
  const auto empty = listedItems(*board);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty()) << "nobody owns the clipboard";

  const ClipBytes png = picture();
  auto user = wlCopy("image/png", png);
  ASSERT_TRUE(user) << user.error();
  const auto copiedOwner = start.next();
  ASSERT_TRUE(ownerReaches(*board, copiedOwner));
  const auto items = listedItems(*board);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  const auto& copied = *items->front();
  ASSERT_EQ(copied.types(), std::vector<std::string>{"image/png"});
  const auto saved = readBytes(copied, "image/png");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(*saved == png) << "read " << saved->size() << " of " << png.size() << " bytes";
  EXPECT_FALSE(readBytes(copied, "text/plain")) << "a type it does not offer";

  // The dictation's text, as a paste puts it there.
  const auto dictatedOwner = copiedOwner.next();
  EXPECT_EQ(clearAnswer(*board), (PasteboardClear{copiedOwner, dictatedOwner}));
  auto text = board->makeItem();
  ASSERT_TRUE(text->setData(pasteboardTextType, bytesOf("dictated wörds")));
  ASSERT_TRUE(text->setData(concealingMarker.type, concealingMarker.bytes()));
  ASSERT_TRUE(writeAnswer(*board, {text}));
  EXPECT_EQ(user->waitForExit(testing::deadlineIn(testing::TestEditor::answerLimit)).has_value(), true)
      << "wl-copy ends when another program copies";
  EXPECT_EQ(wlPasteTypes(),
            (std::vector<std::string>{"UTF8_STRING", "text/plain;charset=utf-8", "x-kde-passwordManagerHint"}));
  EXPECT_EQ(wlPaste("text/plain;charset=utf-8"), bytesOf("dictated wörds"));
  EXPECT_EQ(wlPaste("UTF8_STRING"), bytesOf("dictated wörds"));
  EXPECT_EQ(wlPaste("x-kde-passwordManagerHint"), bytesOf("secret")) << "the history tools' hint";
  EXPECT_EQ(board->lastOwnerChange(), dictatedOwner) << "the write is the clear's own change";

  // Put back as it was.
  EXPECT_EQ(clearAnswer(*board), (PasteboardClear{dictatedOwner, dictatedOwner.next()}));
  auto restored = board->makeItem();
  ASSERT_TRUE(restored->setData("image/png", *saved));
  ASSERT_TRUE(writeAnswer(*board, {restored}));
  EXPECT_EQ(wlPasteTypes(), std::vector<std::string>{"image/png"});
  const auto back = wlPaste("image/png");
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == png) << "read back " << back->size() << " of " << png.size() << " bytes";
  EXPECT_EQ(board->lastOwnerChange(), dictatedOwner.next());
  // This process's own offer, listed without asking itself over a pipe.
  const auto own = listedItems(*board);
  ASSERT_TRUE(own);
  ASSERT_EQ(own->size(), 1u);
  EXPECT_EQ(readBytes(*own->front(), "image/png"), png);
  clearAnswer(*board);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
