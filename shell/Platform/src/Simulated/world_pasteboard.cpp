#include <algorithm>
#include <utility>

#include "VelunorPlatform/Pasteboard/desktop_types.hpp"
#include "facilities.hpp"
#include "text_encoding.hpp"

namespace VelunorPlatform::Simulated {

std::vector<std::string> WorldItem::types() const {
  std::vector<std::string> list;
  for (const auto& entry : entries_) list.push_back(entry.first);
  return list;
}

void WorldItem::readData(std::string type, std::move_only_function<void(std::optional<PasteboardBytes>)> answer) const {
  if (injections_->unreadable.contains(type)) return answer(std::nullopt);
  for (const auto& entry : entries_)
    if (entry.first == type) return answer(entry.second);
  answer(std::nullopt);
}

bool WorldItem::setData(std::string_view type, PasteboardBytes bytes) {
  if (injections_->refusedTypes.contains(type)) return false;
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == type; });
  if (found != entries_.end())
    found->second = std::move(bytes);
  else
    entries_.emplace_back(std::string(type), std::move(bytes));
  return true;
}

OwnerChange WorldPasteboard::lastOwnerChange() {
  world_->requireMain("pasteboard");
  return seen;
}

void WorldPasteboard::readItems(std::move_only_function<void(Items)> answer) {
  world_->requireMain("pasteboard");
  if (injections->failItemList) return answer(std::nullopt);
  answer(std::vector<std::shared_ptr<const PasteboardItem>>(contents.begin(), contents.end()));
}

void WorldPasteboard::clear(std::move_only_function<void(PasteboardClear)> answer) {
  world_->requireMain("pasteboard");
  contents.clear();
  ++ownerChanges;
  world_->record("pasteboard cleared, owner change " + std::to_string(ownerChanges));
  const auto replaced = std::exchange(seen, seen.next());
  answer({replaced, seen});
}

std::shared_ptr<PasteboardItem> WorldPasteboard::makeItem() {
  world_->requireMain("pasteboard");
  return std::make_shared<WorldItem>(injections);
}

void WorldPasteboard::write(std::vector<std::shared_ptr<PasteboardItem>> items,
                            std::move_only_function<void(bool)> answer) {
  world_->requireMain("pasteboard");
  std::vector<std::shared_ptr<const WorldItem>> written;
  for (const auto& item : items) {
    auto own = std::dynamic_pointer_cast<WorldItem>(item);
    if (!own) return answer(false);
    written.push_back(std::make_shared<const WorldItem>(*own));
  }
  if (injections->failWrite) {
    world_->record("pasteboard write failed");
    return answer(false);
  }
  std::string line = "pasteboard written:";
  for (const auto& item : written)
    for (const auto& entry : item->entries()) line += " " + entry.first;
  world_->record(std::move(line));
  contents.insert(contents.end(), written.begin(), written.end());
  answer(true);
}

std::optional<std::u16string> WorldPasteboard::plainText() const {
  for (const auto& item : contents)
    for (const auto& entry : item->entries())
      if (entry.first == pasteboardTextType) return utf16(entry.second);
  return std::nullopt;
}

}  // namespace VelunorPlatform::Simulated
