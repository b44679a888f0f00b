#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/session/target/captured_target.hpp"
#include "velunor/session/target/facts.hpp"
#include "velunor/session/target/secure_verdict.hpp"

// The text around the insertion point of an admitted field, as read for one
// dictation, and why it is missing when it is. Positions are signed 64-bit
// counts of UTF-16 code units.
namespace velunor::session::target {

struct Utf16Range {
  std::int64_t start = 0;
  std::int64_t end = 0;

  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

// How far context may be read: everything around the anchor, or only where
// the dictation applies (a selection's text is then withheld, only its
// digest kept).
enum class ContextReach : std::uint8_t { full, anchorOnly };

// Why context is missing.
class ContextGap {
 public:
  enum class Kind : std::uint8_t {
    foreignGrant,
    alreadyCaptured,
    untrusted,
    notEditable,
    noAnchor,
    secureRecheck,
    rangeUnreadable,
    selectionNotCaret,
    caretNotSelection,
    notRequested,
    pasteOnly,
    selectionWithheld,
    textUnsupported,
    rangeOutOfBounds,
    selectionTooLarge,
    textUnreadable,
    changedDuringCapture,
    splitsSurrogatePair,
    illFormedText,
    boundsViolated,
  };

  // A gap without payload; `noAnchor` and `secureRecheck` have their own makers.
  constexpr ContextGap(Kind kind) noexcept : kind_(kind) {}
  static constexpr ContextGap no_anchor(AnchorGap gap) noexcept {
    ContextGap made(Kind::noAnchor);
    made.anchor_gap_ = gap;
    return made;
  }
  static ContextGap secure_recheck(SecureVerdict verdict) noexcept {
    ContextGap made(Kind::secureRecheck);
    made.verdict_ = verdict;
    return made;
  }

  constexpr Kind kind() const noexcept { return kind_; }
  // Present exactly for `noAnchor`.
  constexpr std::optional<AnchorGap> anchor_gap() const noexcept { return anchor_gap_; }
  // Present exactly for `secureRecheck`.
  const std::optional<SecureVerdict>& verdict() const noexcept { return verdict_; }

  friend bool operator==(const ContextGap&, const ContextGap&) = default;

 private:
  Kind kind_;
  std::optional<AnchorGap> anchor_gap_;
  std::optional<SecureVerdict> verdict_;
};

// Where the dictation applies.
struct ContextAnchor {
  struct Caret {
    std::int64_t offset = 0;
    friend bool operator==(const Caret&, const Caret&) = default;
  };
  struct Selection {
    Utf16Range range;
    friend bool operator==(const Selection&, const Selection&) = default;
  };
  struct FocusedWindow {
    friend bool operator==(const FocusedWindow&, const FocusedWindow&) = default;
  };
  struct Unanchored {
    ContextGap gap;
    friend bool operator==(const Unanchored&, const Unanchored&) = default;
  };
  std::variant<Caret, Selection, FocusedWindow, Unanchored> value;

  static ContextAnchor caret(std::int64_t offset) noexcept { return {Caret{offset}}; }
  static ContextAnchor selection(Utf16Range range) noexcept { return {Selection{range}}; }
  static ContextAnchor focused_window() noexcept { return {FocusedWindow{}}; }
  static ContextAnchor unanchored(ContextGap gap) noexcept { return {Unanchored{gap}}; }

  // The gap of an unanchored anchor.
  const ContextGap* gap() const noexcept;

  friend bool operator==(const ContextAnchor&, const ContextAnchor&) = default;
};

// Whether the texts were read: all three, all but the text after (the
// document length is unknown), or none (with the gap).
struct ContextText {
  struct Captured {
    friend bool operator==(const Captured&, const Captured&) = default;
  };
  struct AfterOmitted {
    friend bool operator==(const AfterOmitted&, const AfterOmitted&) = default;
  };
  struct Omitted {
    ContextGap gap;
    friend bool operator==(const Omitted&, const Omitted&) = default;
  };
  std::variant<Captured, AfterOmitted, Omitted> value;

  static ContextText captured() noexcept { return {Captured{}}; }
  static ContextText after_omitted() noexcept { return {AfterOmitted{}}; }
  static ContextText omitted(ContextGap gap) noexcept { return {Omitted{gap}}; }

  bool was_read() const noexcept { return !std::holds_alternative<Omitted>(value); }

  friend bool operator==(const ContextText&, const ContextText&) = default;
};

// The context read for one dictation. Texts are UTF-8.
struct CapturedContext {
  protocol::generated::TargetId target_id;
  protocol::generated::RequestedOperation operation = protocol::generated::RequestedOperation::insert;
  ContextAnchor anchor;
  ContextText text;
  // At most 1000, 8000 and 1000 Unicode scalars.
  std::string before;
  std::string selected;
  std::string after;
  // The field's length in UTF-16 units, when known.
  std::optional<std::int64_t> document_length;
  // Lowercase hex SHA-256 of the selected text when that text is withheld.
  std::optional<std::string> local_selection_digest;
  // Word count of the selected text (replace only).
  std::optional<std::uint32_t> selection_words;

  // The context of a read that gave up before reading anything: anchor
  // `unanchored` and text `omitted`, both with the gap, and empty texts.
  static CapturedContext unanchored(protocol::generated::TargetId target_id,
                                    protocol::generated::RequestedOperation operation, ContextGap gap);

  friend bool operator==(const CapturedContext&, const CapturedContext&) = default;
};

// The facts of a captured target that the reading needs.
struct ContextTarget {
  protocol::generated::TargetId target_id;
  bool editable = false;
  AnchorAvailability anchor = AnchorAvailability::utf16_range();
  bool paste_only = false;
  bool keyboard = false;
  bool read_selection = false;
  bool read_surrounding_text = false;
  bool secure_field = false;

  static ContextTarget of(const CapturedTarget& target);

  friend bool operator==(const ContextTarget&, const ContextTarget&) = default;
};

std::string_view name(ContextReach reach) noexcept;
std::string_view name(ContextGap::Kind gap) noexcept;
std::ostream& operator<<(std::ostream& out, ContextReach reach);
std::ostream& operator<<(std::ostream& out, const Utf16Range& range);
std::ostream& operator<<(std::ostream& out, const ContextGap& gap);
std::ostream& operator<<(std::ostream& out, const ContextAnchor& anchor);
std::ostream& operator<<(std::ostream& out, const ContextText& text);
// Texts print as their length only ("before: 12 bytes"), never their content.
std::ostream& operator<<(std::ostream& out, const CapturedContext& context);

}  // namespace velunor::session::target
