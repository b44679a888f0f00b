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

// One change of the clipboard's owner as a pasteboard saw it: another
// program's copy, an owner that went, a clear of this process's. The
// display server tells of each (X11 through XFixes' selection-owner
// notices, Wayland's data control through a new selection); the pasteboard
// names them in the order it saw them, so that two are equal only when they
// are the same change. This process's clear and the offer it makes right
// after are one change: no reader finds the clipboard empty between them.
class OwnerChange {
 public:
  constexpr OwnerChange() noexcept = default;
  // The change the pasteboard sees after this one.
  constexpr OwnerChange next() const noexcept { return OwnerChange(seen_ + 1); }
  friend constexpr bool operator==(OwnerChange, OwnerChange) noexcept = default;

 private:
  constexpr explicit OwnerChange(std::uint64_t seen) noexcept : seen_(seen) {}
  std::uint64_t seen_ = 0;
};

// What a clear of this process's did to the owner: the change that had
// made the owner it replaced, and the change the clear itself is.
struct PasteboardClear {
  OwnerChange replaced;
  OwnerChange made;
  friend bool operator==(const PasteboardClear&, const PasteboardClear&) = default;
};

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
  // The last change of the owner this pasteboard has seen, this process's
  // own among them; a copy another program finished before the call shows.
  // While it is the change of this process's own clear or offer, nobody
  // else has taken the clipboard since.
  virtual OwnerChange lastOwnerChange() = 0;
  using Items = std::optional<std::vector<std::shared_ptr<const PasteboardItem>>>;
  // The items in order, answered through `answer` (none when the pasteboard
  // gives no list at all): at once where the list is at hand, and where
  // another program must give it, later and from another thread, so that
  // the caller is never held while it answers. The items read their data
  // the same way.
  virtual void readItems(std::move_only_function<void(Items)> answer) = 0;
  // Clears the contents (for this host only), a change of the owner,
  // answered through `answer` as readItems() answers: what the clear
  // replaced and the change it made.
  virtual void clear(std::move_only_function<void(PasteboardClear)> answer) = 0;
  virtual std::shared_ptr<PasteboardItem> makeItem() = 0;
  // Writes the items after a clear, as the clear's own change of owner;
  // answers through `answer` as readItems() answers whether they were
  // written.
  virtual void write(std::vector<std::shared_ptr<PasteboardItem>> items,
                     std::move_only_function<void(bool)> answer) = 0;
  // How many times another program has taken a value of what the last
  // write offers, since that write; none where the system does not tell.
  virtual std::optional<std::int64_t> takenSinceWrite() { return std::nullopt; }
  // Waits, at most the pasteboard's answer limit, until the process has
  // asked what the last write offers (the list of its types), and says
  // whether it did; false where the system does not tell. A program that
  // enables its paste only once it has seen text offered is pasted into
  // after that.
  virtual bool awaitListingBy(std::int32_t) { return false; }
};

}  // namespace VelunorPlatform
