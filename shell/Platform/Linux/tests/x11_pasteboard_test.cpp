// The general pasteboard over the X11 clipboard of the shared desktop,
// against another program of the test's own that copies and reads.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"
#include "VelunorPlatform/Pasteboard/desktop_types.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "VelunorPlatform/Linux/testing/clipboard_answers.hpp"
#include "clipboard_client.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::clearAnswer;
using testing::listedItems;
using testing::readBytes;
using testing::writeAnswer;

PasteboardBytes clipBytes(std::string_view text) { return PasteboardBytes(text.begin(), text.end()); }

// Bytes of every value, so that a transfer that drops, repeats or reorders
// any part shows.
PasteboardBytes patterned(std::size_t size, std::uint32_t seed) {
  PasteboardBytes bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// What a pasteboard's items hold, each type with its bytes.
ClipboardTargets held(Pasteboard& board) {
  ClipboardTargets out;
  const auto items = listedItems(board);
  if (!items) return {{"unreadable", {}}};
  for (const auto& item : *items)
    for (const auto& type : item->types())
      out.emplace_back(type, readBytes(*item, type).value_or(clipBytes("unreadable")));
  return out;
}

// A pasteboard for the tests whose owners answer in their own time on a
// loaded machine: its answer limit is a failure limit only.
std::unique_ptr<X11Pasteboard> patientBoard() {
  return X11Pasteboard::connect(desktop().display(), testing::TestEditor::answerLimit);
}

bool writeOne(Pasteboard& board, const ClipboardTargets& entries) {
  clearAnswer(board);
  auto item = board.makeItem();
  for (const auto& [type, bytes] : entries)
    if (!item->setData(type, bytes)) return false;
  return writeAnswer(board, {item});
}

TEST(X11Pasteboard, SeesEveryChangeOfOwnerAndOwnsWhatItWritesUntilSomeoneCopies) {
  auto board = patientBoard();
  ASSERT_TRUE(board);
  ClipboardClient user(desktop().display());
  const auto start = board->lastOwnerChange();
  ASSERT_TRUE(user.copy({{"UTF8_STRING", clipBytes("theirs")}}));
  // The copy is seen at once: the read of the last owner is a round trip.
  const auto copied = start.next();
  EXPECT_EQ(board->lastOwnerChange(), copied);
  EXPECT_EQ(held(*board), (ClipboardTargets{{"UTF8_STRING", clipBytes("theirs")}}));

  const auto cleared = copied.next();
  EXPECT_EQ(clearAnswer(*board), (PasteboardClear{copied, cleared}));
  EXPECT_FALSE(user.owns()) << "a clear gives the clipboard up, whoever had it";
  EXPECT_EQ(user.read(), ClipboardTargets{});
  EXPECT_EQ(listedItems(*board).value_or(std::vector<std::shared_ptr<const PasteboardItem>>{{}}).size(), 0u);

  auto item = board->makeItem();
  ASSERT_TRUE(item->setData(pasteboardTextType, clipBytes("dictated")));
  ASSERT_TRUE(item->setData(concealingMarker.type, concealingMarker.bytes()));
  ASSERT_TRUE(item->setData("image/png", clipBytes("\x89PNG\r\n\x1a\n")));
  ASSERT_TRUE(writeAnswer(*board, {item}));
  EXPECT_EQ(board->lastOwnerChange(), cleared) << "the write after a clear is the clear's change";
  // The text as the desktop's text targets, the marker as the history
  // tools read it.
  const ClipboardTargets written{{"UTF8_STRING", clipBytes("dictated")},
                                 {"text/plain;charset=utf-8", clipBytes("dictated")},
                                 {"x-kde-passwordManagerHint", clipBytes("secret")},
                                 {"image/png", clipBytes("\x89PNG\r\n\x1a\n")}};
  EXPECT_EQ(user.read(), written);
  EXPECT_EQ(held(*board), written);

  ASSERT_TRUE(user.copy({{"UTF8_STRING", clipBytes("newer")}}));
  const auto newer = cleared.next();
  EXPECT_EQ(board->lastOwnerChange(), newer);
  EXPECT_EQ(held(*board), (ClipboardTargets{{"UTF8_STRING", clipBytes("newer")}}))
      << "what it offered went with the ownership";
  user.exit();
  const auto gone = newer.next();
  EXPECT_EQ(board->lastOwnerChange(), gone) << "the owner's exit empties the clipboard";
  EXPECT_EQ(held(*board), ClipboardTargets{});

  EXPECT_EQ(clearAnswer(*board), (PasteboardClear{gone, gone.next()})) << "clearing an empty clipboard is a change too";
  EXPECT_FALSE(writeAnswer(*board, {board->makeItem(), board->makeItem()})) << "the clipboard holds one item";
}

// Other programs see exactly the types set, under their own names; only
// this process's own text, beside the concealing marker, is offered under
// X11's name for UTF-8 text too. Another program's text put back comes
// back as it was, with X11's name or without.
TEST(X11Pasteboard, OffersTheTypesSetAndItsOwnTextUnderX11sNameToo) {
  auto board = patientBoard();
  ASSERT_TRUE(board);
  ClipboardClient reader(desktop().display());
  const std::string text(pasteboardTextType);
  const ClipboardTargets::value_type marker{std::string(concealingMarker.type), concealingMarker.bytes()};
  struct Case {
    const char* name;
    ClipboardTargets set;
    ClipboardTargets offered;
  };
  const Case cases[] = {
      {"its own text",
       {{text, clipBytes("dictated")}, marker},
       {{"UTF8_STRING", clipBytes("dictated")},
        {"text/plain;charset=utf-8", clipBytes("dictated")},
        {"x-kde-passwordManagerHint", clipBytes("secret")}}},
      {"a text without the marker", {{text, clipBytes("theirs")}}, {{"text/plain;charset=utf-8", clipBytes("theirs")}}},
      {"a marker of another meaning",
       {{text, clipBytes("theirs")}, {marker.first, clipBytes("other")}},
       {{"text/plain;charset=utf-8", clipBytes("theirs")}, {"x-kde-passwordManagerHint", clipBytes("other")}}},
      {"its own text put back, X11's name with other bytes",
       {{"UTF8_STRING", clipBytes("first")}, {text, clipBytes("second")}, marker},
       {{"UTF8_STRING", clipBytes("first")},
        {"text/plain;charset=utf-8", clipBytes("second")},
        {"x-kde-passwordManagerHint", clipBytes("secret")}}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(writeOne(*board, entry.set));
    EXPECT_EQ(reader.read(), entry.offered);
    EXPECT_EQ(held(*board), entry.offered);
  }
}

// A target far larger than one request goes in increments, to this
// pasteboard and from it; another pasteboard reads and writes it back, and
// its owner's exit leaves the copy written back in place.
TEST(X11Pasteboard, LargeTargetsTravelInIncrementsBothWays) {
  auto owner = patientBoard();
  auto reader = patientBoard();
  ASSERT_TRUE(owner && reader);
  const ClipboardTargets large{{"image/png", patterned(3 * 1024 * 1024 + 7, 1)},
                               {"text/uri-list", clipBytes("file:///tmp/picture.png\r\n")}};
  ASSERT_TRUE(writeOne(*owner, large));
  EXPECT_EQ(held(*reader), large);

  auto saved = held(*reader);
  saved.front().second.back() ^= 0xff;
  ASSERT_TRUE(writeOne(*reader, saved));
  owner.reset();
  const auto other = patientBoard();
  ASSERT_TRUE(other);
  EXPECT_EQ(held(*other), saved);
}

// The clipboard this process offers outlives it in the session's
// clipboard manager; without one it goes, as every X client's does.
TEST(X11Pasteboard, AtItsEndWhatItOffersGoesToTheClipboardManager) {
  const ClipboardTargets offered{{"image/png", patterned(4096, 2)}, {"text/uri-list", clipBytes("file:///tmp/a\r\n")}};
  const auto offerAndEnd = [&] {
    auto board = patientBoard();
    return board && writeOne(*board, offered);
  };
  ClipboardClient reader(desktop().display());
  ASSERT_TRUE(offerAndEnd());
  EXPECT_EQ(reader.read(), ClipboardTargets{});

  ClipboardManager manager(desktop().display());
  ASSERT_TRUE(manager.start());
  ASSERT_TRUE(offerAndEnd());
  EXPECT_EQ(manager.saves(), 1);
  EXPECT_EQ(reader.read(), offered);
}

// An owner that never answers costs each call its answer limit, no more,
// and the clipboard reads as unreadable.
TEST(X11Pasteboard, AnOwnerThatNeverAnswersIsUnreadable) {
  auto board = X11Pasteboard::connect(desktop().display());
  ASSERT_TRUE(board);
  Display* silent = XOpenDisplay(desktop().display().c_str());
  ASSERT_NE(silent, nullptr);
  const ::Window window = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), window, CurrentTime);
  XSync(silent, False);
  EXPECT_FALSE(listedItems(*board).has_value());
  XCloseDisplay(silent);
  EXPECT_TRUE(listedItems(*board).has_value());
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
