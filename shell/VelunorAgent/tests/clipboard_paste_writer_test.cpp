#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Execution/Paste/clipboard_paste_writer.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::testing {
namespace {

// Routes are numbers; a press records the route and what the pasteboard
// held as plain text at that moment.
class ScriptedMenu final : public PasteMenu<int> {
 public:
  Lookup find(const ClearedTarget&) override { return {Lookup::found{1}}; }
  std::optional<bool> enabled(const int& item) override {
    const auto known = states.find(item);
    return known == states.end() ? std::nullopt : std::optional(known->second);
  }
  std::optional<int> alternative(const int&, const ClearedTarget&) override { return substitute; }
  std::expected<void, ElementWriteFailure> press(int item, const VerifiedAnchor&, MutationPermit) override {
    pressed.push_back(item);
    return {};
  }

  std::map<int, bool> states{{1, true}};
  std::optional<int> substitute;
  std::vector<int> pressed;
};

class PasteWriterTest : public WritingDesktop {
 protected:
  PasteWriterTest() { world_.user().copy(u"the user's own"); }

  ClipboardPasteWriter<int> writer() { return {pasteboard_, menu_, 1, pasteboard_.lastOwnerChange()}; }
  std::expected<void, ElementWriteFailure> paste(ClipboardPasteWriter<int>& writer, const Dictation& dictation) {
    return writer.replaceSelectedText({}, "dictated", {}, permit(dictation));
  }
  std::u16string plainText() {
    const auto items = world_.pasteboardContents();
    if (items.empty()) return u"(empty)";
    for (const auto& [type, data] : items.front())
      if (type == pasteboardTextType) return std::u16string(data.begin(), data.end());
    return {};
  }

  SystemPasteboard pasteboard_{world_.pasteboard()};
  ScriptedMenu menu_;
};

TEST_F(PasteWriterTest, StagesOncePressesOnceAndNeverPressesAgain) {
  const auto dictation = begin();
  auto pasting = writer();
  const auto saved = pasteboard_.lastOwnerChange();
  EXPECT_TRUE(paste(pasting, dictation).has_value());
  EXPECT_EQ(pasting.stroke(), (PasteStroke{PasteStroke::pasted{saved.next()}}));
  EXPECT_TRUE(pasting.attemptedMutation());
  EXPECT_EQ(menu_.pressed, std::vector{1});
  EXPECT_EQ(plainText(), u"dictated");

  EXPECT_EQ(paste(pasting, dictation), std::unexpected(ElementWriteFailure::invalidElement));
  EXPECT_EQ(pasting.preparationRefusal(), FallbackPath{FallbackPath::newerCopy{}});
  EXPECT_EQ(menu_.pressed, std::vector{1});
  EXPECT_EQ(pasteboard_.lastOwnerChange(), saved.next());
}

TEST_F(PasteWriterTest, ANewerCopyIsNeverOverwrittenNorPastedOver) {
  const auto dictation = begin();
  {
    SCOPED_TRACE("a copy between the snapshot and the staging");
    auto pasting = writer();
    world_.user().copy(u"newer");
    EXPECT_EQ(paste(pasting, dictation), std::unexpected(ElementWriteFailure::invalidElement));
    EXPECT_EQ(pasting.stroke(), PasteStroke{PasteStroke::newerCopy{}});
    EXPECT_FALSE(pasting.attemptedMutation());
    EXPECT_EQ(plainText(), u"newer");
  }
  {
    SCOPED_TRACE("a copy between the staging and the press");
    auto pasting = writer();
    EXPECT_TRUE(pasting.prepare("dictated", dictation.target));
    world_.user().copy(u"newest");
    EXPECT_EQ(paste(pasting, dictation), std::unexpected(ElementWriteFailure::invalidElement));
    EXPECT_EQ(pasting.preparationRefusal(), FallbackPath{FallbackPath::newerCopy{}});
    EXPECT_FALSE(pasting.attemptedMutation());
    EXPECT_EQ(plainText(), u"newest");
  }
  EXPECT_TRUE(menu_.pressed.empty());
}

TEST_F(PasteWriterTest, ADisabledRouteIsReplacedByItsAlternativeOrRefused) {
  const auto dictation = begin();
  menu_.states = {{1, false}, {2, true}};
  {
    SCOPED_TRACE("no alternative");
    auto pasting = writer();
    EXPECT_FALSE(pasting.prepare("dictated", dictation.target));
    EXPECT_EQ(pasting.preparationRefusal(), FallbackPath{FallbackPath::noRoute{}});
    // The text stays staged, for the caller to restore over.
    EXPECT_TRUE(std::holds_alternative<PasteStroke::prepared>(pasting.stroke().value));
    EXPECT_EQ(plainText(), u"dictated");
  }
  world_.user().copy(u"the user's own");
  {
    SCOPED_TRACE("an alternative, and an unreadable state asks for one too");
    menu_.states.erase(1);
    menu_.substitute = 2;
    auto pasting = writer();
    EXPECT_TRUE(pasting.prepare("dictated", dictation.target));
    EXPECT_TRUE(paste(pasting, dictation).has_value());
    EXPECT_EQ(menu_.pressed, std::vector{2});
  }
}

TEST_F(PasteWriterTest, AFailedWriteSaysWhetherTheUsersContentsWereCleared) {
  const auto dictation = begin();
  world_.failPasteboardSetType(std::string(concealingMarker.type));
  auto refused = writer();
  EXPECT_EQ(paste(refused, dictation), std::unexpected(ElementWriteFailure::invalidElement));
  EXPECT_EQ(refused.stroke(), (PasteStroke{PasteStroke::writeFailed{std::nullopt}}));
  EXPECT_EQ(plainText(), u"the user's own");
  EXPECT_FALSE(refused.prepare("dictated", dictation.target));
  EXPECT_EQ(refused.preparationRefusal(), std::nullopt);
  EXPECT_TRUE(menu_.pressed.empty());
}

TEST_F(PasteWriterTest, AFailingFinalWriteLeavesTheClearsChangeOfOwner) {
  const auto dictation = begin();
  world_.failPasteboardWrite(true);
  auto failing = writer();
  const auto saved = pasteboard_.lastOwnerChange();
  EXPECT_FALSE(failing.prepare("dictated", dictation.target));
  EXPECT_EQ(failing.stroke(), (PasteStroke{PasteStroke::writeFailed{saved.next()}}));
  EXPECT_EQ(paste(failing, dictation), std::unexpected(ElementWriteFailure::invalidElement));
  EXPECT_TRUE(menu_.pressed.empty());
}

}  // namespace
}  // namespace VelunorAgent::testing
