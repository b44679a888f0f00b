#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorPlatform/Pasteboard/desktop_types.hpp"
#include "VelunorPlatform/Pasteboard/pasteboard.hpp"

namespace VelunorAgent {

// The dictated text is written as UTF-8 under the desktop's text type,
// and the concealing marker after it, so that clipboard history tools
// neither record nor show it.
using VelunorPlatform::concealingMarker;
using VelunorPlatform::pasteboardTextType;

// One representation of one pasteboard item.
struct PasteboardEntry {
  std::string type;
  VelunorPlatform::PasteboardBytes data;
  friend bool operator==(const PasteboardEntry&, const PasteboardEntry&) = default;
};

using VelunorPlatform::OwnerChange;
using VelunorPlatform::PasteboardClear;

// Everything the pasteboard held: its items in order, each with its entries
// in the order the item declared its types, and the last change of owner
// seen when the snapshot began: the owner whose contents they are.
struct PasteboardSnapshot {
  std::vector<std::vector<PasteboardEntry>> items;
  OwnerChange owner;
  friend bool operator==(const PasteboardSnapshot&, const PasteboardSnapshot&) = default;
};

// The limits of one snapshot.
struct PasteboardBudget {
  std::uint64_t maxBytes = 0;
  std::size_t maxItems = 0;
  std::size_t maxTypesPerItem = 0;
};
// The budget the clipboard fallback saves the user's contents within.
inline constexpr PasteboardBudget fallbackPasteboardBudget{268'435'456, 64, 64};

using PasteboardSnapshotResult = std::variant<PasteboardSnapshot, SnapshotGap>;

// How the dictated text's write went.
struct PasteboardWrite {
  struct written {
    // The change of owner the write made (its clear's).
    OwnerChange offer;
    friend bool operator==(const written&, const written&) = default;
  };
  struct failed {
    // The change of owner of the clear when the pasteboard was cleared and
    // the previous contents are gone; none when it was left as it was.
    std::optional<OwnerChange> cleared;
    friend bool operator==(const failed&, const failed&) = default;
  };
  std::variant<written, failed> value;
  friend bool operator==(const PasteboardWrite&, const PasteboardWrite&) = default;
};

// How putting a snapshot back went.
struct PasteboardRestore {
  struct restored {
    // What the restore's clear replaced and made.
    PasteboardClear clear;
    friend bool operator==(const restored&, const restored&) = default;
  };
  struct failed {
    friend bool operator==(const failed&, const failed&) = default;
  };
  std::variant<restored, failed> value;
  friend bool operator==(const PasteboardRestore&, const PasteboardRestore&) = default;
};

// What the system lets this application do when it reads the pasteboard.
enum class PasteboardAccess : std::uint8_t { granted, asking, denied };

// The general pasteboard as the clipboard fallback uses it. Main thread.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // The last change of the owner seen: it stays the change of this
  // process's own write until another program copies.
  virtual OwnerChange lastOwnerChange() = 0;
  virtual PasteboardAccess access() = 0;
  // Saves everything on the pasteboard within the budget; never writes.
  // Awaited: where another program hands over what it offers, the main
  // loop runs on meanwhile.
  virtual boost::asio::awaitable<PasteboardSnapshotResult> snapshot(PasteboardBudget within) = 0;
  // Puts the text on the pasteboard, marked. Awaited, as the snapshot is:
  // the pasteboard answers its clear and its write when the display server
  // has taken them.
  virtual boost::asio::awaitable<PasteboardWrite> writeVelunor(std::string text) = 0;
  // Puts the saved contents back exactly as they were, adding no marker.
  // Awaited, as the snapshot is.
  virtual boost::asio::awaitable<PasteboardRestore> restore(PasteboardSnapshot snapshot) = 0;
  // How many times another program has taken the text since it was put
  // there; none where the system does not tell.
  virtual std::optional<std::int64_t> takenSinceWrite() { return std::nullopt; }
  // Waits a bounded time until the process has asked what the text put
  // there is offered as; false where it did not or the system does not
  // tell.
  virtual bool awaitListingBy(std::int32_t) { return false; }
};

class SystemPasteboard final : public Pasteboard {
 public:
  explicit SystemPasteboard(VelunorPlatform::Pasteboard& board) noexcept : board_(&board) {}

  OwnerChange lastOwnerChange() override { return board_->lastOwnerChange(); }
  // The desktop has no setting that asks the person, or refuses, when a
  // program reads the clipboard: every program may.
  PasteboardAccess access() override { return PasteboardAccess::granted; }
  boost::asio::awaitable<PasteboardSnapshotResult> snapshot(PasteboardBudget within) override;
  boost::asio::awaitable<PasteboardWrite> writeVelunor(std::string text) override;
  boost::asio::awaitable<PasteboardRestore> restore(PasteboardSnapshot snapshot) override;
  std::optional<std::int64_t> takenSinceWrite() override { return board_->takenSinceWrite(); }
  bool awaitListingBy(std::int32_t pid) override { return board_->awaitListingBy(pid); }

 private:
  VelunorPlatform::Pasteboard* board_;
};

// The text written as writeVelunor() writes it, waited for on the calling
// thread: for a caller that must have the answer before it returns.
PasteboardWrite writtenInPlace(Pasteboard& board, std::string text);

}  // namespace VelunorAgent
