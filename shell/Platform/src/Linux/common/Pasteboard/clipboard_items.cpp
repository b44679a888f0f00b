#include "common/Pasteboard/clipboard_items.hpp"

#include <algorithm>
#include <string_view>

#include "VelunorPlatform/Pasteboard/desktop_types.hpp"

namespace VelunorPlatform::Linux {

namespace {

// X11's own name for UTF-8 text, which X programs ask for first.
constexpr std::string_view x11TextTarget = "UTF8_STRING";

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

// The text this process writes of its own, a dictation's or a copy's,
// comes with the concealing marker. Such a text is offered under X11's name
// as well, as the toolkits offer the text they copy, so that every program
// can paste it. What is put back is offered exactly as it was saved, but
// for the one case that looks the same: another program's secret text,
// saved without X11's name, comes back offered under it too.
bool offeredUnderX11sNameToo(const HeldItem& item) {
  return item.data(concealingMarker.type) == concealingMarker.bytes() && item.data(pasteboardTextType) &&
         !item.data(x11TextTarget);
}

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
  const bool alsoX11s = offeredUnderX11sNameToo(item);
  for (const auto& type : item.types()) {
    auto bytes = item.data(type);
    if (!bytes) return std::nullopt;
    if (alsoX11s && type == pasteboardTextType) add(x11TextTarget, *bytes);
    add(type, *bytes);
  }
  return offer;
}

}  // namespace VelunorPlatform::Linux
