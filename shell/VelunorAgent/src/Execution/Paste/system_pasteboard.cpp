#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"

#include <memory>

#include "VelunorPlatform/Threads/awaited_answer.hpp"
#include "VelunorPlatform/Threads/waited_answer.hpp"

namespace VelunorAgent {

boost::asio::awaitable<PasteboardSnapshotResult> SystemPasteboard::snapshot(PasteboardBudget within) {
  using Items = VelunorPlatform::Pasteboard::Items;
  using Data = std::optional<VelunorPlatform::PasteboardBytes>;
  auto* board = board_;
  const auto start = board->lastOwnerChange();
  const auto listed = co_await VelunorPlatform::awaitedAnswer<Items>(
      [board](std::move_only_function<void(Items)> answer) { board->readItems(std::move(answer)); });
  if (!listed) co_return SnapshotGap::unreadable;
  // The counts are checked before any data is read, so an oversized
  // pasteboard costs no copying.
  std::vector<std::vector<std::string>> types;
  types.reserve(listed->size());
  for (const auto& item : *listed) types.push_back(item->types());
  if (types.size() > within.maxItems) co_return SnapshotGap::overBudget;
  for (const auto& declared : types)
    if (declared.size() > within.maxTypesPerItem) co_return SnapshotGap::overBudget;

  PasteboardSnapshot saved{{}, start};
  saved.items.reserve(listed->size());
  std::uint64_t total = 0;
  for (std::size_t index = 0; index < listed->size(); ++index) {
    auto& entries = saved.items.emplace_back();
    const auto* item = (*listed)[index].get();
    for (auto& type : types[index]) {
      const auto* named = &type;
      auto data = co_await VelunorPlatform::awaitedAnswer<Data>(
          [item, named](std::move_only_function<void(Data)> answer) { item->readData(*named, std::move(answer)); });
      if (!data) co_return SnapshotGap::unreadable;
      total += data->size();
      if (total > within.maxBytes) co_return SnapshotGap::overBudget;
      entries.push_back({std::move(type), std::move(*data)});
    }
  }
  // Another owner while the items were read: they may be of two owners.
  if (board->lastOwnerChange() != start) co_return SnapshotGap::changed;
  co_return saved;
}

boost::asio::awaitable<PasteboardWrite> SystemPasteboard::writeVelunor(std::string text) {
  // The whole item is built before the pasteboard is cleared: a type that
  // cannot be set then leaves the user's contents where they were.
  std::vector<std::shared_ptr<VelunorPlatform::PasteboardItem>> built{board_->makeItem()};
  auto& item = built.front();
  bool complete = item->setData(pasteboardTextType, VelunorPlatform::PasteboardBytes(text.begin(), text.end()));
  complete = item->setData(concealingMarker.type, concealingMarker.bytes()) && complete;
  if (!complete) co_return PasteboardWrite{PasteboardWrite::failed{std::nullopt}};
  auto* board = board_;
  const auto cleared =
      (co_await VelunorPlatform::awaitedAnswer<PasteboardClear>(
           [board](std::move_only_function<void(PasteboardClear)> answer) { board->clear(std::move(answer)); }))
          .made;
  auto* items = &built;
  const bool written =
      co_await VelunorPlatform::awaitedAnswer<bool>([board, items](std::move_only_function<void(bool)> answer) {
        board->write(std::move(*items), std::move(answer));
      });
  if (!written) co_return PasteboardWrite{PasteboardWrite::failed{cleared}};
  co_return PasteboardWrite{PasteboardWrite::written{cleared}};
}

boost::asio::awaitable<PasteboardRestore> SystemPasteboard::restore(PasteboardSnapshot snapshot) {
  auto* board = board_;
  std::vector<std::shared_ptr<VelunorPlatform::PasteboardItem>> built;
  built.reserve(snapshot.items.size());
  for (auto& entries : snapshot.items) {
    auto& item = built.emplace_back(board->makeItem());
    for (auto& entry : entries)
      if (!item->setData(entry.type, std::move(entry.data))) co_return PasteboardRestore{PasteboardRestore::failed{}};
  }
  const auto cleared = co_await VelunorPlatform::awaitedAnswer<PasteboardClear>(
      [board](std::move_only_function<void(PasteboardClear)> answer) { board->clear(std::move(answer)); });
  if (built.empty()) co_return PasteboardRestore{PasteboardRestore::restored{cleared}};
  auto* items = &built;
  const bool written =
      co_await VelunorPlatform::awaitedAnswer<bool>([board, items](std::move_only_function<void(bool)> answer) {
        board->write(std::move(*items), std::move(answer));
      });
  if (!written) co_return PasteboardRestore{PasteboardRestore::failed{}};
  co_return PasteboardRestore{PasteboardRestore::restored{cleared}};
}

PasteboardWrite writtenInPlace(Pasteboard& board, std::string text) {
  return VelunorPlatform::waitedAnswer(board.writeVelunor(std::move(text)));
}

}  // namespace VelunorAgent
