#pragma once

#include <cstdint>
#include <functional>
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
  // The bytes for the type, answered through `answer` (none when they
  // cannot be read): at once where the bytes are at hand, and where another
  // program must send them, later and from another thread, so that the
  // caller is never held while it answers.
  virtual void readData(std::string type,
                        std::move_only_function<void(std::optional<PasteboardBytes>)> answer) const = 0;
  virtual bool setData(std::string_view type, PasteboardBytes bytes) = 0;
};

// The general pasteboard. Main thread; a call from another thread stops the
// process. The calls that answer through a callback may answer on another
// thread: the caller takes the answer back to its own loop.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // A number that goes up with every change of the contents, whoever made
  // it, so that a newer copy than this process's own write shows; a clear
  // is one change, and the write after it is the clear's own. On Linux it
  // counts what the display server says: on X11 each change of the
  // selection's owner that XFixes reports, on Wayland each new selection the
  // data-control device announces (this process's clear and the ownership
  // its write then takes counted once, as the clear).
  virtual std::int64_t changeCount() = 0;
  using Items = std::optional<std::vector<std::shared_ptr<const PasteboardItem>>>;
  // The items in order, answered through `answer` (none when the pasteboard
  // gives no list at all): at once where the list is at hand, and where
  // another program must give it, later and from another thread, so that
  // the caller is never held while it answers. The items read their data
  // the same way.
  virtual void readItems(std::move_only_function<void(Items)> answer) = 0;
  // Clears the contents (for this host only) and answers the new change
  // count, one above the old.
  virtual std::int64_t clearContents() = 0;
  // The same clear, answered through `answer` as readItems() answers.
  virtual void clear(std::move_only_function<void(std::int64_t)> answer) { answer(clearContents()); }
  virtual std::shared_ptr<PasteboardItem> makeItem() = 0;
  // Writes the items after a clear; the change count stays that of the clear.
  virtual bool writeItems(const std::vector<std::shared_ptr<PasteboardItem>>& items) = 0;
  // The same write, answered through `answer` as readItems() answers.
  virtual void write(std::vector<std::shared_ptr<PasteboardItem>> items, std::move_only_function<void(bool)> answer) {
    answer(writeItems(items));
  }
  // How many times another program has taken a value of what the last
  // write offers, since that write; none where the system does not tell.
  virtual std::optional<std::int64_t> takenSinceWrite() { return std::nullopt; }
};

}  // namespace VelunorPlatform
