#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Pasteboard/pasteboard.hpp"

namespace VelunorPlatform::Linux {

// What this process offers on the clipboard: each target's name and bytes,
// in order.
using ClipboardOffer = std::vector<std::pair<std::string, PasteboardBytes>>;

// What the clipboard holds, as far as a listing tells: this process's own
// offer, or the targets another program offers (none when nobody owns it).
struct ClipboardListing {
  std::optional<ClipboardOffer> own;
  std::vector<std::string> targets;
};

using ClipboardDataAnswer = std::move_only_function<void(std::optional<PasteboardBytes>)>;
// Reads one target of what another program offers and hands its bytes to
// the answer on the connection's thread; none when it does not answer in
// time.
using ClipboardRead = std::function<void(const std::string& target, ClipboardDataAnswer answer)>;

// The clipboard's one item as a listing tells it: this process's own offer
// held whole, another program's targets each read when asked (through
// `read`, which must not outlive its connection), no item when nobody owns
// the clipboard.
std::vector<std::shared_ptr<const PasteboardItem>> clipboardItems(ClipboardListing listing, ClipboardRead read);

// An item for writing: it takes every type.
std::shared_ptr<PasteboardItem> writableClipboardItem();

// What the items offer as a clipboard's targets: exactly the types set on
// the one item under their own names, and for this process's own text (the
// desktop's text type beside the concealing marker) X11's name for UTF-8
// text as well, before the text type. None for other than one item, or an
// item not made by writableClipboardItem().
std::optional<ClipboardOffer> clipboardOffer(const std::vector<std::shared_ptr<PasteboardItem>>& items);

}  // namespace VelunorPlatform::Linux
