#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"

#include "common/Pasteboard/clipboard_items.hpp"
#include "x11/Pasteboard/x11_clipboard_connection.hpp"

namespace VelunorPlatform::Linux {

std::unique_ptr<X11Pasteboard> X11Pasteboard::connect(const std::string& display, std::chrono::milliseconds answerLimit,
                                                      Selection selection) {
  auto connection = Connection::open(display, answerLimit, selection == Selection::primary ? "PRIMARY" : "CLIPBOARD");
  if (!connection) return nullptr;
  return std::unique_ptr<X11Pasteboard>(new X11Pasteboard(std::move(connection)));
}

X11Pasteboard::X11Pasteboard(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

X11Pasteboard::~X11Pasteboard() = default;

OwnerChange X11Pasteboard::lastOwnerChange() { return connection_->lastOwnerChange(); }

void X11Pasteboard::readItems(std::move_only_function<void(Items)> answer) {
  connection_->list([connection = std::weak_ptr(connection_),
                     answer = std::move(answer)](std::optional<ClipboardListing> listing) mutable {
    if (!listing) return answer(std::nullopt);
    answer(clipboardItems(std::move(*listing), [connection](const std::string& target, ClipboardDataAnswer read) {
      const auto open = connection.lock();
      if (!open) return read(std::nullopt);
      open->read(target, std::move(read));
    }));
  });
}

void X11Pasteboard::clear(std::move_only_function<void(PasteboardClear)> answer) {
  connection_->clear(std::move(answer));
}

std::shared_ptr<PasteboardItem> X11Pasteboard::makeItem() { return writableClipboardItem(); }

void X11Pasteboard::write(std::vector<std::shared_ptr<PasteboardItem>> items,
                          std::move_only_function<void(bool)> answer) {
  auto offer = clipboardOffer(items);
  if (!offer) return answer(false);
  connection_->own(std::move(*offer), std::move(answer));
}

std::optional<std::int64_t> X11Pasteboard::takenSinceWrite() { return connection_->taken(); }

bool X11Pasteboard::awaitListingBy(std::int32_t pid) { return connection_->awaitListingBy(pid); }

}  // namespace VelunorPlatform::Linux
