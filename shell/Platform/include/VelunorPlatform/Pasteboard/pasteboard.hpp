#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelunorPlatform {

using PasteboardBytes = std::vector<std::uint8_t>;

// One item of the pasteboard: its types in the order it declared them, and
// the bytes of each. An item made for writing refuses the types its
// pasteboard cannot take.
class PasteboardItem {
 public:
  virtual ~PasteboardItem() = default;
  virtual std::vector<std::string> types() const = 0;
  // None when the data for that type cannot be read.
  virtual std::optional<PasteboardBytes> data(std::string_view type) const = 0;
  virtual bool setData(std::string_view type, PasteboardBytes bytes) = 0;
};

// What the system lets this application do when it reads the pasteboard.
enum class PasteboardAccessBehavior {
  notPresent,  // a system without the setting
  defaultBehavior,
  ask,
  alwaysAllow,
  alwaysDeny,
};

// The general pasteboard. Main thread; a call from another thread stops the
// process.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  virtual std::int64_t changeCount() = 0;
  virtual PasteboardAccessBehavior accessBehavior() = 0;
  // The items in order; none when the pasteboard gives no list at all.
  virtual std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> items() = 0;
  // Clears the contents (for this host only) and answers the new change
  // count, one above the old.
  virtual std::int64_t clearContents() = 0;
  virtual std::shared_ptr<PasteboardItem> makeItem() = 0;
  // Writes the items after a clear; the change count stays that of the clear.
  virtual bool writeItems(const std::vector<std::shared_ptr<PasteboardItem>>& items) = 0;
  // How many times another program has taken a value of what the last
  // write offers, since that write; none where the system does not tell.
  virtual std::optional<std::int64_t> takenSinceWrite() { return std::nullopt; }
};

}  // namespace VelunorPlatform
