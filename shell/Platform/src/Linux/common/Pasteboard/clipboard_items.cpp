#include "common/Pasteboard/clipboard_items.hpp"

#include <algorithm>
#include <string_view>

#include "VelunorPlatform/Linux/common/Pasteboard/desktop_clipboard.hpp"

namespace VelunorPlatform::Linux {

namespace {

// The desktop's UTF-8 text targets, which the plain-text type is offered as.
constexpr std::string_view textTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8"};
// The other platform's marker types, which the desktop has no meaning for.
constexpr std::string_view markerPrefix = "org.nspasteboard.";

// An item built here, or this process's own offer as read back.
class HeldItem final : public PasteboardItem {
 public:
  HeldItem() = default;
  explicit HeldItem(ClipboardOffer entries) : entries_(std::move(entries)) {}

  std::vector<std::string> types() const override {
    std::vector<std::string> names;
    for (const auto& entry : entries_) names.push_back(entry.first);
    return names;
  }
  // The bytes are at hand: answered at once.
  std::optional<PasteboardBytes> data(std::string_view type) const {
    const auto found = std::ranges::find(entries_, type, &ClipboardOffer::value_type::first);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  }
  void readData(std::string type, ClipboardDataAnswer answer) const override { answer(data(type)); }
  bool setData(std::string_view type, PasteboardBytes bytes) override {
    const auto found = std::ranges::find(entries_, type, &ClipboardOffer::value_type::first);
    if (found != entries_.end())
      found->second = std::move(bytes);
    else
      entries_.emplace_back(std::string(type), std::move(bytes));
    return true;
  }

 private:
  ClipboardOffer entries_;
};

// What another program offers: its targets, each read when asked.
class OfferedItem final : public PasteboardItem {
 public:
  OfferedItem(std::vector<std::string> targets, ClipboardRead read)
      : targets_(std::move(targets)), read_(std::move(read)) {}

  std::vector<std::string> types() const override { return targets_; }
  void readData(std::string type, ClipboardDataAnswer answer) const override {
    if (std::ranges::find(targets_, type) == targets_.end()) return answer(std::nullopt);
    read_(type, std::move(answer));
  }
  bool setData(std::string_view, PasteboardBytes) override { return false; }

 private:
  std::vector<std::string> targets_;
  ClipboardRead read_;
};

}  // namespace

std::vector<std::shared_ptr<const PasteboardItem>> clipboardItems(ClipboardListing listing, ClipboardRead read) {
  std::vector<std::shared_ptr<const PasteboardItem>> items;
  if (listing.own)
    items.push_back(std::make_shared<HeldItem>(std::move(*listing.own)));
  else if (!listing.targets.empty())
    items.push_back(std::make_shared<OfferedItem>(std::move(listing.targets), std::move(read)));
  return items;
}

std::shared_ptr<PasteboardItem> writableClipboardItem() { return std::make_shared<HeldItem>(); }

std::optional<ClipboardOffer> clipboardOffer(const std::vector<std::shared_ptr<PasteboardItem>>& items) {
  if (items.size() != 1) return std::nullopt;
  // Only an item made here is offered: its bytes are at hand.
  const auto* held = dynamic_cast<const HeldItem*>(items.front().get());
  if (held == nullptr) return std::nullopt;
  const auto& item = *held;
  ClipboardOffer offer;
  const auto add = [&](std::string_view target, const PasteboardBytes& bytes) {
    if (std::ranges::find(offer, target, &ClipboardOffer::value_type::first) == offer.end())
      offer.emplace_back(std::string(target), bytes);
  };
  for (const auto& type : item.types()) {
    if (type.starts_with(markerPrefix)) continue;
    auto bytes = item.data(type);
    if (!bytes) return std::nullopt;
    if (type == clipboardPlainTextType)
      for (const auto target : textTargets) add(target, *bytes);
    else
      add(type, *bytes);
  }
  return offer;
}

}  // namespace VelunorPlatform::Linux
