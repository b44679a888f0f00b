#include <functional>
#include <string_view>

#include "VelunorPlatform/Pasteboard/desktop_types.hpp"
#include "desktop_fixture.hpp"

namespace VelunorPlatform::Simulated::testing {
namespace {

PasteboardBytes bytesOf(std::string_view text) { return PasteboardBytes(text.begin(), text.end()); }

class PasteboardFacility : public Desktop {
 protected:
  Pasteboard& board() { return world_.pasteboard(); }
  // Clears and writes one item of the given types, each with its name as data.
  bool writeOne(std::initializer_list<std::string_view> types) {
    clearAnswer();
    auto item = board().makeItem();
    bool allSet = true;
    for (const auto type : types) allSet = item->setData(type, bytesOf(type)) && allSet;
    return writeAnswer({item}) && allSet;
  }
  // A clear and a write as the world answers them: at once.
  PasteboardClear clearAnswer() {
    std::optional<PasteboardClear> answered;
    board().clear([&](PasteboardClear clear) { answered = clear; });
    EXPECT_TRUE(answered) << "the world answers a clear at once";
    return answered.value_or(PasteboardClear{});
  }
  bool writeAnswer(std::vector<std::shared_ptr<PasteboardItem>> items) {
    std::optional<bool> answered;
    board().write(std::move(items), [&](bool done) { answered = done; });
    EXPECT_TRUE(answered) << "the world answers a write at once";
    return answered.value_or(false);
  }
  // The list and an item's bytes as the world answers them: at once.
  Pasteboard::Items listed() {
    std::optional<Pasteboard::Items> answered;
    board().readItems([&](Pasteboard::Items items) { answered = std::move(items); });
    EXPECT_TRUE(answered) << "the world answers the list at once";
    return answered.value_or(std::nullopt);
  }
  static std::optional<PasteboardBytes> read(const PasteboardItem& item, const std::string& type) {
    std::optional<std::optional<PasteboardBytes>> answered;
    item.readData(type, [&](std::optional<PasteboardBytes> bytes) { answered = std::move(bytes); });
    EXPECT_TRUE(answered) << "the world answers an item's bytes at once";
    return answered.value_or(std::nullopt);
  }
};

TEST_F(PasteboardFacility, OwnerChangesAcrossClearWriteAndAForeignCopy) {
  const auto start = board().lastOwnerChange();
  const auto cleared = start.next();
  EXPECT_EQ(clearAnswer(), (PasteboardClear{start, cleared}));
  EXPECT_EQ(board().lastOwnerChange(), cleared);
  EXPECT_TRUE(writeOne({pasteboardTextType, concealingMarker.type}));
  const auto written = cleared.next();
  EXPECT_EQ(board().lastOwnerChange(), written);
  world_.user().copy(u"theirs");
  EXPECT_EQ(board().lastOwnerChange(), written.next());
  const auto items = listed().value();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.front()->types(), std::vector<std::string>{std::string(pasteboardTextType)});
  EXPECT_EQ(read(*items.front(), std::string(pasteboardTextType)), bytesOf("theirs"));

  EXPECT_EQ(clearAnswer(), (PasteboardClear{written.next(), written.next().next()}));
  auto first = board().makeItem();
  auto second = board().makeItem();
  first->setData("b.type", bytesOf("1"));
  first->setData("a.type", bytesOf("2"));
  second->setData("c.type", {});
  ASSERT_TRUE(writeAnswer({first, second}));
  const auto two = listed().value();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0]->types(), (std::vector<std::string>{"b.type", "a.type"}));
  EXPECT_EQ(read(*two[1], "c.type"), PasteboardBytes{});
  EXPECT_EQ(board().lastOwnerChange(), written.next().next());
}

TEST_F(PasteboardFacility, EachInjectedFailure) {
  world_.user().copy(u"saved");
  struct Case {
    const char* name;
    std::function<void()> inject;
    std::function<bool()> holds;
  };
  const Case cases[] = {
      {"no item list", [this] { world_.failPasteboardItemList(true); }, [this] { return !listed(); }},
      {"unreadable type", [this] { world_.failPasteboardRead(std::string(pasteboardTextType)); },
       [this] {
         const auto items = listed().value();
         return items.size() == 1 && !read(*items.front(), std::string(pasteboardTextType));
       }},
      {"type refused on a new item", [this] { world_.failPasteboardSetType(std::string(concealingMarker.type)); },
       [this] {
         auto item = board().makeItem();
         return item->setData(pasteboardTextType, {}) &&
                !item->setData(concealingMarker.type, concealingMarker.bytes());
       }},
      {"final write fails", [this] { world_.failPasteboardWrite(true); },
       [this] {
         const auto before = board().lastOwnerChange();
         return !writeOne({pasteboardTextType}) && board().lastOwnerChange() == before.next() &&
                listed().value().empty();
       }},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    world_.failPasteboardItemList(false);
    entry.inject();
    EXPECT_TRUE(entry.holds());
  }
}

}  // namespace
}  // namespace VelunorPlatform::Simulated::testing
