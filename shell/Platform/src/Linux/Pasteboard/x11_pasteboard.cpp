#include "VelunorPlatform/Linux/Pasteboard/x11_pasteboard.hpp"

#include <algorithm>

#include "x11_clipboard_connection.hpp"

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
  std::optional<PasteboardBytes> data(std::string_view type) const override {
    const auto found = std::ranges::find(entries_, type, &ClipboardOffer::value_type::first);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  }
  bool setData(std::string_view type, PasteboardBytes bytes) override {
    const auto found = std::ranges::find(entries_, type, &ClipboardOffer::value_type::first);
    if (found != entries_.end()) found->second = std::move(bytes);
    else entries_.emplace_back(std::string(type), std::move(bytes));
    return true;
  }

 private:
  ClipboardOffer entries_;
};

// What another program offers: its targets, each read when asked.
class OfferedItem final : public PasteboardItem {
 public:
  OfferedItem(std::vector<std::string> targets, std::weak_ptr<X11Pasteboard::Connection> connection)
      : targets_(std::move(targets)), connection_(std::move(connection)) {}

  std::vector<std::string> types() const override { return targets_; }
  std::optional<PasteboardBytes> data(std::string_view type) const override {
    const auto connection = connection_.lock();
    if (!connection || std::ranges::find(targets_, type) == targets_.end()) return std::nullopt;
    return connection->read(std::string(type));
  }
  bool setData(std::string_view, PasteboardBytes) override { return false; }

 private:
  std::vector<std::string> targets_;
  std::weak_ptr<X11Pasteboard::Connection> connection_;
};

}  // namespace

std::unique_ptr<X11Pasteboard> X11Pasteboard::connect(const std::string& display,
                                                      std::chrono::milliseconds answerLimit) {
  auto connection = Connection::open(display, answerLimit);
  if (!connection) return nullptr;
  return std::unique_ptr<X11Pasteboard>(new X11Pasteboard(std::move(connection)));
}

X11Pasteboard::X11Pasteboard(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

X11Pasteboard::~X11Pasteboard() = default;

std::int64_t X11Pasteboard::changeCount() { return connection_->count(); }

std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> X11Pasteboard::items() {
  auto listing = connection_->list();
  if (!listing) return std::nullopt;
  std::vector<std::shared_ptr<const PasteboardItem>> items;
  if (listing->own) items.push_back(std::make_shared<HeldItem>(std::move(*listing->own)));
  else if (!listing->targets.empty())
    items.push_back(std::make_shared<OfferedItem>(std::move(listing->targets), connection_));
  return items;
}

std::int64_t X11Pasteboard::clearContents() { return connection_->clear(); }

std::shared_ptr<PasteboardItem> X11Pasteboard::makeItem() { return std::make_shared<HeldItem>(); }

bool X11Pasteboard::writeItems(const std::vector<std::shared_ptr<PasteboardItem>>& items) {
  if (items.size() != 1) return false;
  const auto& item = *items.front();
  ClipboardOffer offer;
  const auto add = [&](std::string_view target, const PasteboardBytes& bytes) {
    if (std::ranges::find(offer, target, &ClipboardOffer::value_type::first) == offer.end())
      offer.emplace_back(std::string(target), bytes);
  };
  for (const auto& type : item.types()) {
    if (type.starts_with(markerPrefix)) continue;
    auto bytes = item.data(type);
    if (!bytes) return false;
    if (type == plainTextType)
      for (const auto target : textTargets) add(target, *bytes);
    else
      add(type, *bytes);
  }
  return connection_->own(std::move(offer));
}

}  // namespace VelunorPlatform::Linux
