#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"
#include "VelunorAgent/Execution/Paste/system_text_copy.hpp"
#include "VelunorPlatform/Threads/waited_answer.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "run_awaitable.hpp"

namespace VelunorAgent::testing {
namespace {

using VelunorPlatform::PasteboardBytes;
using VelunorPlatform::PasteboardItem;

using Contents = std::vector<std::vector<PasteboardEntry>>;

PasteboardBytes bytesOf(std::string_view text) { return PasteboardBytes(text.begin(), text.end()); }

// An item that records which types were set on it.
class RecordingItem final : public PasteboardItem {
 public:
  RecordingItem(std::shared_ptr<PasteboardItem> inner, std::vector<std::string>* set)
      : inner(std::move(inner)), set_(set) {}
  std::vector<std::string> types() const override { return inner->types(); }
  void readData(std::string type, std::move_only_function<void(std::optional<PasteboardBytes>)> answer) const override {
    inner->readData(std::move(type), std::move(answer));
  }
  bool setData(std::string_view type, PasteboardBytes bytes) override {
    set_->emplace_back(type);
    return inner->setData(type, std::move(bytes));
  }
  std::shared_ptr<PasteboardItem> inner;

 private:
  std::vector<std::string>* set_;
};

// The world's pasteboard, with another program's copy right after the item
// list was read and a record of the types set on new items.
class ObservedBoard final : public VelunorPlatform::Pasteboard {
 public:
  explicit ObservedBoard(VelunorPlatform::Pasteboard& inner) : inner_(&inner) {}
  OwnerChange lastOwnerChange() override { return inner_->lastOwnerChange(); }
  void readItems(std::move_only_function<void(Items)> answer) override {
    inner_->readItems([this, answer = std::move(answer)](Items listed) mutable {
      if (afterList) afterList();
      answer(std::move(listed));
    });
  }
  void clear(std::move_only_function<void(VelunorPlatform::PasteboardClear)> answer) override {
    inner_->clear(std::move(answer));
  }
  std::shared_ptr<PasteboardItem> makeItem() override {
    return std::make_shared<RecordingItem>(inner_->makeItem(), &setTypes);
  }
  void write(std::vector<std::shared_ptr<PasteboardItem>> items, std::move_only_function<void(bool)> answer) override {
    std::vector<std::shared_ptr<PasteboardItem>> unwrapped;
    for (const auto& item : items) unwrapped.push_back(std::static_pointer_cast<RecordingItem>(item)->inner);
    inner_->write(std::move(unwrapped), std::move(answer));
  }

  std::function<void()> afterList;
  std::vector<std::string> setTypes;

 private:
  VelunorPlatform::Pasteboard* inner_;
};

class PasteboardDesktop : public ::testing::Test {
 protected:
  // The test's own thread is the main thread.
  PasteboardDesktop() { queue_.poll(); }
  VelunorPlatform::Pasteboard& general() { return world_.pasteboard(); }
  // Clears the pasteboard and writes the items, each an ordered list of
  // types with their data.
  void put(const std::vector<std::vector<PasteboardEntry>>& items) {
    auto& board = general();
    VelunorPlatform::waitedAnswer<VelunorPlatform::PasteboardClear>(
        [&](auto answer) { board.clear(std::move(answer)); });
    std::vector<std::shared_ptr<PasteboardItem>> made;
    for (const auto& entries : items) {
      auto& item = made.emplace_back(general().makeItem());
      for (const auto& entry : entries) ASSERT_TRUE(item->setData(entry.type, entry.data));
    }
    ASSERT_TRUE(
        VelunorPlatform::waitedAnswer<bool>([&](auto answer) { board.write(std::move(made), std::move(answer)); }));
  }
  // What the pasteboard holds now, as entries.
  std::vector<std::vector<PasteboardEntry>> contents() {
    std::vector<std::vector<PasteboardEntry>> out;
    for (const auto& item : world_.pasteboardContents()) {
      auto& entries = out.emplace_back();
      for (const auto& [type, bytes] : item) entries.push_back({type, bytes});
    }
    return out;
  }
  // The snapshot, the write and the restore, each awaited to its end.
  PasteboardWrite write(std::string_view text) {
    return VelunorCore::testing::run(board_.writeVelunor(std::string(text)));
  }
  PasteboardSnapshotResult snapshot(PasteboardBudget within) {
    return VelunorCore::testing::run(board_.snapshot(within));
  }
  PasteboardRestore restore(PasteboardSnapshot saved) {
    return VelunorCore::testing::run(board_.restore(std::move(saved)));
  }
  static std::vector<std::vector<PasteboardEntry>> items(std::size_t count, std::size_t types, std::size_t bytes) {
    std::vector<std::vector<PasteboardEntry>> out(count);
    for (std::size_t item = 0; item < count; ++item)
      for (std::size_t type = 0; type < types; ++type)
        out[item].push_back({"t." + std::to_string(type), PasteboardBytes(bytes, std::uint8_t{7})});
    return out;
  }
  static std::vector<PasteboardEntry> dictated(std::string_view text) {
    return {{std::string(pasteboardTextType), bytesOf(text)},
            {std::string(concealingMarker.type), concealingMarker.bytes()}};
  }

  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Simulated::World world_{queue_};
  ObservedBoard observed_{world_.pasteboard()};
  SystemPasteboard board_{observed_};
};

const std::vector<std::vector<PasteboardEntry>> userContents{
    {{std::string(pasteboardTextType), bytesOf("theirs")}, {"text/rtf", bytesOf("{\\rtf1 theirs}")}},
    {{"image/png", bytesOf("\x89PNG")}, {"application/x-example-private", {}}},
};

TEST_F(PasteboardDesktop, SnapshotsWithinTheBudgetAndStopsBeyondIt) {
  struct Case {
    const char* name;
    std::vector<std::vector<PasteboardEntry>> contents;
    PasteboardBudget budget;
    std::optional<SnapshotGap> gap;
  };
  const Case cases[] = {
      {"empty", {}, fallbackPasteboardBudget, std::nullopt},
      {"exactly the bytes", items(2, 3, 5), {30, 2, 3}, std::nullopt},
      {"one byte over", items(2, 3, 5), {29, 2, 3}, SnapshotGap::overBudget},
      {"64 items of 64 types", items(64, 64, 1), fallbackPasteboardBudget, std::nullopt},
      {"a 65th item", items(65, 1, 1), fallbackPasteboardBudget, SnapshotGap::overBudget},
      {"a 65th type", items(1, 65, 1), fallbackPasteboardBudget, SnapshotGap::overBudget},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    put(entry.contents);
    const auto before = world_.pasteboard().lastOwnerChange();
    const auto result = snapshot(entry.budget);
    if (entry.gap) {
      EXPECT_EQ(std::get<SnapshotGap>(result), *entry.gap);
    } else {
      EXPECT_EQ(std::get<PasteboardSnapshot>(result), (PasteboardSnapshot{entry.contents, before}));
    }
    EXPECT_EQ(world_.pasteboard().lastOwnerChange(), before);
    EXPECT_EQ(contents(), entry.contents);
  }
}

TEST_F(PasteboardDesktop, CountsAreCheckedBeforeAnyDataIsRead) {
  // Unreadable data would answer unreadable, so an over-budget answer shows
  // that no data was read.
  world_.failPasteboardRead("t.0");
  put(items(65, 1, 1));
  EXPECT_EQ(std::get<SnapshotGap>(snapshot(fallbackPasteboardBudget)), SnapshotGap::overBudget);
  put(items(1, 65, 1));
  EXPECT_EQ(std::get<SnapshotGap>(snapshot(fallbackPasteboardBudget)), SnapshotGap::overBudget);
  put(items(64, 64, 1));
  EXPECT_EQ(std::get<SnapshotGap>(snapshot(fallbackPasteboardBudget)), SnapshotGap::unreadable);
}

TEST_F(PasteboardDesktop, AnUnreadableOrChangingPasteboardGivesNoSnapshot) {
  put(userContents);
  world_.failPasteboardItemList(true);
  EXPECT_EQ(std::get<SnapshotGap>(snapshot(fallbackPasteboardBudget)), SnapshotGap::unreadable);
  world_.failPasteboardItemList(false);

  observed_.afterList = [this] { world_.user().copy(u"newer"); };
  EXPECT_EQ(std::get<SnapshotGap>(snapshot(fallbackPasteboardBudget)), SnapshotGap::changed);
  observed_.afterList = nullptr;

  put(userContents);
  world_.failPasteboardRead("image/png");
  EXPECT_EQ(std::get<SnapshotGap>(snapshot(fallbackPasteboardBudget)), SnapshotGap::unreadable);
}

TEST_F(PasteboardDesktop, TheDictatedTextIsMarkedAndTheSavedContentsComeBackExactly) {
  put(userContents);
  auto saved = std::get<PasteboardSnapshot>(snapshot(fallbackPasteboardBudget));
  const auto written = write("héllo");
  const auto ours = std::get<PasteboardWrite::written>(written.value).offer;
  EXPECT_EQ(ours, saved.owner.next());
  EXPECT_EQ(board_.lastOwnerChange(), ours);
  EXPECT_EQ(contents(), Contents{dictated("héllo")});

  const auto restored = restore(std::move(saved));
  EXPECT_EQ(restored, (PasteboardRestore{PasteboardRestore::restored{{ours, ours.next()}}}));
  EXPECT_EQ(contents(), userContents);
}

TEST_F(PasteboardDesktop, AnEmptySnapshotRestoresToAnEmptyPasteboard) {
  put({});
  auto saved = std::get<PasteboardSnapshot>(snapshot(fallbackPasteboardBudget));
  EXPECT_TRUE(saved.items.empty());
  write("text");
  const auto before = board_.lastOwnerChange();
  EXPECT_EQ(restore(std::move(saved)), (PasteboardRestore{PasteboardRestore::restored{{before, before.next()}}}));
  EXPECT_TRUE(contents().empty());
}

TEST_F(PasteboardDesktop, AWriteThatCannotBuildItsItemLeavesThePasteboardAlone) {
  put(userContents);
  const auto before = board_.lastOwnerChange();
  // The refusals add up: the marker alone, then the text as well.
  for (const auto refused : {concealingMarker.type, pasteboardTextType}) {
    SCOPED_TRACE(refused);
    world_.failPasteboardSetType(std::string(refused));
    observed_.setTypes.clear();
    EXPECT_EQ(write("text"), (PasteboardWrite{PasteboardWrite::failed{std::nullopt}}));
    // Every type was still attempted after a refused one.
    EXPECT_EQ(observed_.setTypes,
              (std::vector<std::string>{std::string(pasteboardTextType), std::string(concealingMarker.type)}));
    EXPECT_EQ(board_.lastOwnerChange(), before);
    EXPECT_EQ(contents(), userContents);
  }
}

TEST_F(PasteboardDesktop, AFailingFinalWriteClearsAndTheSnapshotPutsTheContentsBack) {
  put(userContents);
  auto saved = std::get<PasteboardSnapshot>(snapshot(fallbackPasteboardBudget));
  world_.failPasteboardWrite(true);
  EXPECT_EQ(write("text"), (PasteboardWrite{PasteboardWrite::failed{saved.owner.next()}}));
  EXPECT_TRUE(contents().empty());
  world_.failPasteboardWrite(false);
  const auto cleared = board_.lastOwnerChange();
  EXPECT_EQ(restore(std::move(saved)), (PasteboardRestore{PasteboardRestore::restored{{cleared, cleared.next()}}}));
  EXPECT_EQ(contents(), userContents);
}

TEST_F(PasteboardDesktop, ARestoreFailsAfterClearingOnlyWhenTheFinalWriteFails) {
  put(userContents);
  auto saved = std::get<PasteboardSnapshot>(snapshot(fallbackPasteboardBudget));
  write("text");
  world_.failPasteboardWrite(true);
  auto marker = board_.lastOwnerChange();
  EXPECT_EQ(restore(saved), (PasteboardRestore{PasteboardRestore::failed{}}));
  EXPECT_EQ(board_.lastOwnerChange(), marker.next());
  EXPECT_TRUE(contents().empty());

  world_.failPasteboardWrite(false);
  write("text");
  marker = board_.lastOwnerChange();
  world_.failPasteboardSetType("application/x-example-private");
  EXPECT_EQ(restore(std::move(saved)), (PasteboardRestore{PasteboardRestore::failed{}}));
  EXPECT_EQ(board_.lastOwnerChange(), marker);
  EXPECT_EQ(contents(), Contents{dictated("text")});
}

// The world's pasteboard answering its clears and writes from threads of
// its own, as the display server's clipboards do; it records the threads
// its calls came on.
class ThreadAnsweredBoard final : public VelunorPlatform::Pasteboard {
 public:
  explicit ThreadAnsweredBoard(VelunorPlatform::Pasteboard& inner) : inner_(&inner) {}
  ~ThreadAnsweredBoard() override {
    for (auto& answering : answering_) answering.join();
  }
  OwnerChange lastOwnerChange() override { return inner_->lastOwnerChange(); }
  void readItems(std::move_only_function<void(Items)> answer) override { inner_->readItems(std::move(answer)); }
  void clear(std::move_only_function<void(VelunorPlatform::PasteboardClear)> answer) override {
    callers.push_back(std::this_thread::get_id());
    inner_->clear([this, answer = std::move(answer)](VelunorPlatform::PasteboardClear cleared) mutable {
      answering_.emplace_back([answer = std::move(answer), cleared]() mutable { answer(cleared); });
    });
  }
  std::shared_ptr<PasteboardItem> makeItem() override { return inner_->makeItem(); }
  void write(std::vector<std::shared_ptr<PasteboardItem>> items, std::move_only_function<void(bool)> answer) override {
    callers.push_back(std::this_thread::get_id());
    inner_->write(std::move(items), [this, answer = std::move(answer)](bool written) mutable {
      answering_.emplace_back([answer = std::move(answer), written]() mutable { answer(written); });
    });
  }
  std::vector<std::thread::id> callers;

 private:
  VelunorPlatform::Pasteboard* inner_;
  std::vector<std::thread> answering_;
};

TEST_F(PasteboardDesktop, AWriteWaitedForInPlaceTakesAnswersFromOtherThreadsAndCallsOnItsOwn) {
  put(userContents);
  const auto before = general().lastOwnerChange();
  ThreadAnsweredBoard answered(general());
  SystemPasteboard board(answered);
  EXPECT_EQ(writtenInPlace(board, "text"), (PasteboardWrite{PasteboardWrite::written{before.next()}}));
  EXPECT_EQ(contents(), Contents{dictated("text")});
  // The write after the clear's answer is made on the caller's thread, as
  // the clipboard asks of every call.
  EXPECT_EQ(answered.callers, (std::vector<std::thread::id>(2, std::this_thread::get_id())));

  world_.failPasteboardWrite(true);
  const auto ours = general().lastOwnerChange();
  EXPECT_EQ(writtenInPlace(board, "text"), (PasteboardWrite{PasteboardWrite::failed{ours.next()}}));
}

TEST_F(PasteboardDesktop, AccessIsAlwaysGrantedOnADesktopWithoutTheSetting) {
  EXPECT_EQ(board_.access(), PasteboardAccess::granted);
}

TEST_F(PasteboardDesktop, ACopiedTextCarriesTheMarkerAndAFailedOneLeavesTheOldContents) {
  SystemTextCopy copying(world_.pasteboard());
  EXPECT_TRUE(copying.copy("copied"));
  EXPECT_EQ(contents(), Contents{dictated("copied")});

  put(userContents);
  world_.failPasteboardSetType(std::string(concealingMarker.type));
  EXPECT_FALSE(copying.copy("copied"));
  EXPECT_EQ(contents(), userContents);
}

}  // namespace
}  // namespace VelunorAgent::testing
