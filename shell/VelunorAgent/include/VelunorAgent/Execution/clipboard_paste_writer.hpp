#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "VelunorAgent/Execution/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/paste_menu.hpp"
#include "VelunorAgent/Execution/system_pasteboard.hpp"

namespace VelunorAgent {

// How far a paste writer got; it only moves forward.
struct PasteStroke {
  struct notRun {
    friend bool operator==(const notRun&, const notRun&) = default;
  };
  // The text and markers are on the pasteboard under this change count.
  struct prepared {
    std::int64_t marker;
    friend bool operator==(const prepared&, const prepared&) = default;
  };
  // The route was pressed after the write with this change count.
  struct pasted {
    std::int64_t marker;
    friend bool operator==(const pasted&, const pasted&) = default;
  };
  // The write failed; the change count of the clear when the previous
  // contents were cleared, none when they were left in place.
  struct writeFailed {
    std::optional<std::int64_t> cleared;
    friend bool operator==(const writeFailed&, const writeFailed&) = default;
  };
  // Someone copied after the contents were saved, so nothing was written.
  struct newerCopy {
    friend bool operator==(const newerCopy&, const newerCopy&) = default;
  };
  std::variant<notRun, prepared, pasted, writeFailed, newerCopy> value;
  friend bool operator==(const PasteStroke&, const PasteStroke&) = default;
};

// Writes a text into a field by staging it on the pasteboard once and
// pressing the paste route at most once. Every step compares change counts
// instead of trusting earlier reads: it writes only while the pasteboard
// shows the count under which the user's contents were saved, and presses
// only while it shows the count of its own write. Main thread; one attempt.
template <typename Item>
class ClipboardPasteWriter final : public AccessibilityWriter {
 public:
  ClipboardPasteWriter(Pasteboard& pasteboard, PasteMenu<Item>& menu, Item item, std::int64_t snapshotCount)
      : pasteboard_(&pasteboard), menu_(&menu), item_(std::move(item)), snapshotCount_(snapshotCount) {}

  // Stages the text and secures a usable route.
  bool prepare(const std::string& text, const ClearedTarget& in) {
    if (!stage(text)) return false;
    const auto enabled = menu_->enabled(item_);
    const auto* staged = std::get_if<PasteStroke::prepared>(&stroke_.value);
    if (staged == nullptr || pasteboard_->changeCount() != staged->marker) {
      preparationRefusal_ = FallbackPath{FallbackPath::newerCopy{}};
      return false;
    }
    if (enabled == true) return true;
    auto alternative = menu_->alternative(item_, in);
    if (!alternative) {
      preparationRefusal_ = FallbackPath{FallbackPath::noRoute{}};
      return false;
    }
    item_ = std::move(*alternative);
    return true;
  }

  PasteTransportKind transport() const { return menu_->transportKind(item_); }
  const PasteStroke& stroke() const noexcept { return stroke_; }
  const std::optional<FallbackPath>& preparationRefusal() const noexcept { return preparationRefusal_; }

  bool usesClipboard() const override { return true; }
  bool attemptedMutation() const override { return std::holds_alternative<PasteStroke::pasted>(stroke_.value); }
  std::expected<void, ElementWriteFailure> replaceSelectedText(const Element&, const std::string& with,
                                                               const VerifiedAnchor& at,
                                                               MutationPermit permit) override {
    if (std::holds_alternative<PasteStroke::notRun>(stroke_.value) && !stage(with))
      return std::unexpected(ElementWriteFailure::invalidElement);
    const auto* staged = std::get_if<PasteStroke::prepared>(&stroke_.value);
    if (staged == nullptr || pasteboard_->changeCount() != staged->marker) {
      preparationRefusal_ = FallbackPath{FallbackPath::newerCopy{}};
      return std::unexpected(ElementWriteFailure::invalidElement);
    }
    stroke_ = {PasteStroke::pasted{staged->marker}};
    return menu_->press(item_, at, std::move(permit));
  }

 private:
  bool stage(const std::string& text) {
    if (!std::holds_alternative<PasteStroke::notRun>(stroke_.value)) return false;
    if (pasteboard_->changeCount() != snapshotCount_) {
      stroke_ = {PasteStroke::newerCopy{}};
      return false;
    }
    const auto write = pasteboard_->writeVelunor(text);
    if (const auto* written = std::get_if<PasteboardWrite::written>(&write.value)) {
      stroke_ = {PasteStroke::prepared{written->count}};
      return true;
    }
    stroke_ = {PasteStroke::writeFailed{std::get<PasteboardWrite::failed>(write.value).cleared}};
    return false;
  }

  Pasteboard* pasteboard_;
  PasteMenu<Item>* menu_;
  Item item_;
  std::int64_t snapshotCount_;
  PasteStroke stroke_{PasteStroke::notRun{}};
  std::optional<FallbackPath> preparationRefusal_;
};

}  // namespace VelunorAgent
