#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/Paste/paste_menu.hpp"
#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"

namespace VelunorAgent {

// How far a paste writer got; it only moves forward.
struct PasteStroke {
  struct notRun {
    friend bool operator==(const notRun&, const notRun&) = default;
  };
  // The text and its marker are on the pasteboard, offered with this change
  // of owner.
  struct prepared {
    OwnerChange offer;
    friend bool operator==(const prepared&, const prepared&) = default;
  };
  // The route was pressed after the write that made this change of owner.
  struct pasted {
    OwnerChange offer;
    friend bool operator==(const pasted&, const pasted&) = default;
  };
  // The write failed; the change of owner of the clear when the previous
  // contents were cleared, none when they were left in place.
  struct writeFailed {
    std::optional<OwnerChange> cleared;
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
// pressing the paste route at most once. Every step asks the pasteboard for
// its owner instead of trusting earlier reads: it writes only while the
// owner is the one whose contents were saved, and presses only while the
// owner is still its own write. Main thread; one attempt.
template <typename Item>
class ClipboardPasteWriter final : public AccessibilityWriter {
 public:
  // `savedOwner`: the owner whose contents the snapshot saved.
  ClipboardPasteWriter(Pasteboard& pasteboard, PasteMenu<Item>& menu, Item item, OwnerChange savedOwner)
      : pasteboard_(&pasteboard), menu_(&menu), item_(std::move(item)), savedOwner_(savedOwner) {}

  // Stages the text and secures a usable route.
  bool prepare(const std::string& text, const ClearedTarget& in) {
    if (!stage(text)) return false;
    const auto enabled = menu_->enabled(item_);
    const auto* staged = std::get_if<PasteStroke::prepared>(&stroke_.value);
    if (staged == nullptr || pasteboard_->lastOwnerChange() != staged->offer) {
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
    if (staged == nullptr || pasteboard_->lastOwnerChange() != staged->offer) {
      preparationRefusal_ = FallbackPath{FallbackPath::newerCopy{}};
      return std::unexpected(ElementWriteFailure::invalidElement);
    }
    // Pressed whether or not it looked in time: the press is what the
    // person asked for, and the restore waits for the text to be taken.
    if (const auto looking = menu_->looksBeforePaste(item_)) (void)pasteboard_->awaitListingBy(*looking);
    stroke_ = {PasteStroke::pasted{staged->offer}};
    return menu_->press(item_, at, std::move(permit));
  }

 private:
  bool stage(const std::string& text) {
    if (!std::holds_alternative<PasteStroke::notRun>(stroke_.value)) return false;
    if (pasteboard_->lastOwnerChange() != savedOwner_) {
      stroke_ = {PasteStroke::newerCopy{}};
      return false;
    }
    // Waited for in place: the stage runs inside the gate's preparation,
    // which the core asks between its checks, and inside the write, between
    // the checks that passed and the paste they allow. Nothing else may run
    // on the main thread there, or the field the checks saw could change
    // before the paste lands.
    const auto write = writtenInPlace(*pasteboard_, text);
    if (const auto* written = std::get_if<PasteboardWrite::written>(&write.value)) {
      stroke_ = {PasteStroke::prepared{written->offer}};
      return true;
    }
    stroke_ = {PasteStroke::writeFailed{std::get<PasteboardWrite::failed>(write.value).cleared}};
    return false;
  }

  Pasteboard* pasteboard_;
  PasteMenu<Item>* menu_;
  Item item_;
  OwnerChange savedOwner_;
  PasteStroke stroke_{PasteStroke::notRun{}};
  std::optional<FallbackPath> preparationRefusal_;
};

}  // namespace VelunorAgent
