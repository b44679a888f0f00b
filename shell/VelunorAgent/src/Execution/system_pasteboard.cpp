#include "VelunorAgent/Execution/system_pasteboard.hpp"

#include <memory>

namespace VelunorAgent {

using VelunorPlatform::PasteboardAccessBehavior;

PasteboardAccess pasteboardAccess(PasteboardAccessBehavior behavior) noexcept {
  switch (behavior) {
    case PasteboardAccessBehavior::notPresent:
    case PasteboardAccessBehavior::alwaysAllow:
      return PasteboardAccess::granted;
    case PasteboardAccessBehavior::alwaysDeny:
      return PasteboardAccess::denied;
    case PasteboardAccessBehavior::defaultBehavior:
    case PasteboardAccessBehavior::ask:
      break;
  }
  return PasteboardAccess::asking;
}

PasteboardSnapshotResult SystemPasteboard::snapshot(const PasteboardBudget& within) {
  const auto start = board_->changeCount();
  const auto listed = board_->items();
  if (!listed) return SnapshotGap::unreadable;
  // The counts are checked before any data is read, so an oversized
  // pasteboard costs no copying.
  std::vector<std::vector<std::string>> types;
  types.reserve(listed->size());
  for (const auto& item : *listed) types.push_back(item->types());
  if (types.size() > within.maxItems) return SnapshotGap::overBudget;
  for (const auto& declared : types)
    if (declared.size() > within.maxTypesPerItem) return SnapshotGap::overBudget;

  PasteboardSnapshot saved{{}, start};
  saved.items.reserve(listed->size());
  std::uint64_t total = 0;
  for (std::size_t index = 0; index < listed->size(); ++index) {
    auto& entries = saved.items.emplace_back();
    for (auto& type : types[index]) {
      auto data = (*listed)[index]->data(type);
      if (!data) return SnapshotGap::unreadable;
      total += data->size();
      if (total > within.maxBytes) return SnapshotGap::overBudget;
      entries.push_back({std::move(type), std::move(*data)});
    }
  }
  if (board_->changeCount() != start) return SnapshotGap::changed;
  return saved;
}

PasteboardWrite SystemPasteboard::writeVelunor(std::string_view text) {
  // The whole item is built before the pasteboard is cleared: a type that
  // cannot be set then leaves the user's contents where they were.
  auto item = board_->makeItem();
  bool complete = item->setData(pasteboardTextType, VelunorPlatform::PasteboardBytes(text.begin(), text.end()));
  for (const auto marker : pasteboardMarkers) complete = item->setData(marker, {}) && complete;
  if (!complete) return {PasteboardWrite::failed{std::nullopt}};
  const auto cleared = board_->clearContents();
  if (!board_->writeItems({item})) return {PasteboardWrite::failed{cleared}};
  return {PasteboardWrite::written{cleared}};
}

PasteboardRestore SystemPasteboard::restore(PasteboardSnapshot snapshot) {
  std::vector<std::shared_ptr<VelunorPlatform::PasteboardItem>> built;
  built.reserve(snapshot.items.size());
  for (auto& entries : snapshot.items) {
    auto& item = built.emplace_back(board_->makeItem());
    for (auto& entry : entries)
      if (!item->setData(entry.type, std::move(entry.data))) return {PasteboardRestore::failed{}};
  }
  const auto cleared = board_->clearContents();
  if (built.empty()) return {PasteboardRestore::restored{cleared}};
  if (!board_->writeItems(built)) return {PasteboardRestore::failed{}};
  return {PasteboardRestore::restored{cleared}};
}

}  // namespace VelunorAgent
