#include "velunor/session/target/context_reading.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "target/scalars.hpp"
#include "velunor/protocol/generated/constants.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/session/target/context_budget.hpp"
#include "velunor/session/target/focused_target.hpp"

namespace velunor::session::target {

namespace generated = protocol::generated;
namespace measures = protocol::text;
using Gap = ContextGap::Kind;
using generated::RequestedOperation;

namespace {

std::uint32_t capped_words(std::string_view text) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(WordCount::full_count(text), std::numeric_limits<std::uint32_t>::max()));
}

// Either a gap or a value.
template <class T>
using Gapped = std::expected<T, ContextGap>;

struct Digest {
  std::string digest;
  std::uint32_t words = 0;
};

// The digest and word count of a withheld selection, read as exactly the
// selection's units.
Gapped<Digest> selection_digest(std::u16string_view units, Utf16Range selection) {
  if (static_cast<std::int64_t>(units.size()) != selection.end - selection.start || units.empty()) {
    return std::unexpected(Gap::textUnreadable);
  }
  if (scalars::is_low_surrogate(units.front()) || scalars::is_high_surrogate(units.back())) {
    return std::unexpected(Gap::splitsSurrogatePair);
  }
  if (scalars::any_unpaired(scalars::decode(units))) return std::unexpected(Gap::illFormedText);
  const std::string text = measures::utf8_from_utf16(units);
  if (!budget::fits_selection_limits(text)) return std::unexpected(Gap::selectionTooLarge);
  return Digest{measures::sha256_hex(text), capped_words(text)};
}

struct Assembled {
  std::string before;
  std::string selected;
  std::string after;
};

// A failure of the assembly, and whether the anchor found so far stays.
struct AssemblyFailure {
  ContextGap gap;
  bool keeps_anchor = false;
};

// b splits a surrogate pair when the unit before it is a high surrogate and
// the unit at it a low one, or b ends a window that stops short of the
// known document end.
bool splits_pair(std::u16string_view units, std::int64_t ws, std::int64_t we, std::int64_t b, bool ends_document) {
  if (b <= ws || !scalars::is_high_surrogate(units[static_cast<std::size_t>(b - 1 - ws)])) return false;
  if (b < we) return scalars::is_low_surrogate(units[static_cast<std::size_t>(b - ws)]);
  return !ends_document;
}

std::expected<Assembled, AssemblyFailure> assemble(std::u16string_view units, Utf16Range window, Utf16Range selection,
                                                   std::optional<std::int64_t> document_length) {
  const auto [ws, we] = window;
  const auto [s, e] = selection;
  if (static_cast<std::int64_t>(units.size()) != std::max<std::int64_t>(we - ws, 0) || ws > s || s > e || e > we) {
    return std::unexpected(AssemblyFailure{Gap::textUnreadable, true});
  }
  const bool ends_document = document_length && we >= *document_length;
  if (splits_pair(units, ws, we, s, ends_document) || splits_pair(units, ws, we, e, ends_document)) {
    return std::unexpected(AssemblyFailure{Gap::splitsSurrogatePair, false});
  }
  const auto part = [&](std::int64_t from, std::int64_t to) {
    return units.substr(static_cast<std::size_t>(from - ws), static_cast<std::size_t>(to - from));
  };
  if (scalars::any_unpaired(scalars::decode(part(s, e)))) {
    return std::unexpected(AssemblyFailure{Gap::illFormedText, false});
  }
  std::string selected = measures::utf8_from_utf16(part(s, e));
  if (!budget::fits_selection_limits(selected)) {
    return std::unexpected(AssemblyFailure{Gap::selectionTooLarge, false});
  }
  auto before = budget::cut_before(part(ws, s), ws == 0);
  auto after = budget::cut_after(part(e, we), document_length && we == *document_length);
  if (!before || !after) return std::unexpected(AssemblyFailure{Gap::illFormedText, true});

  using budget::Cost;
  budget::Shared shared =
      budget::share(std::move(*before), std::move(*after), Cost::utf8,
                    generated::constants::ProtocolLimits().max_total_utf8_bytes() - budget::cost(selected, Cost::utf8));
  shared = budget::share(std::move(shared.before), std::move(shared.after), Cost::escaped,
                         budget::max_escaped_bytes - budget::cost(selected, Cost::escaped));

  const auto check = generated::constants::ProtocolLimits().check_text_context(shared.before, selected, shared.after);
  const bool within = check && !check->has_value() &&
                      budget::cost(shared.before, Cost::escaped) + budget::cost(selected, Cost::escaped) +
                              budget::cost(shared.after, Cost::escaped) <=
                          budget::max_escaped_bytes &&
                      static_cast<std::int64_t>(measures::utf16_length(shared.before)) <= s &&
                      static_cast<std::int64_t>(measures::utf16_length(selected)) == e - s;
  if (!within) return std::unexpected(AssemblyFailure{Gap::boundsViolated, false});
  return Assembled{std::move(shared.before), std::move(selected), std::move(shared.after)};
}

// One read of one field, giving up in the two ways the reading knows.
class Reading {
 public:
  Reading(const ContextTarget& target, RequestedOperation operation) : target_(target), operation_(operation) {}

  // Nothing anchored and nothing read.
  CapturedContext unanchored(ContextGap gap) const {
    return CapturedContext::unanchored(target_.target_id, operation_, gap);
  }

  // An insert keeps the anchor and the document length found so far; a
  // replace gives up unanchored.
  CapturedContext text_gap(ContextGap gap) const {
    if (operation_ == RequestedOperation::replaceSelection || !anchor_) return unanchored(gap);
    CapturedContext context = unanchored(gap);
    context.anchor = *anchor_;
    context.document_length = document_length_;
    return context;
  }

  CapturedContext read(ports::ContextReads& reads, bool anchor_only) {
    const bool insert = operation_ == RequestedOperation::insert;
    if (auto stopped = refused(reads)) return std::move(*stopped);
    if (target_.anchor.kind() == AnchorAvailability::Kind::focusedWindow) return focused_window(insert);

    const std::optional<Utf16Range> range = reads.selected_range();
    if (auto stopped = anchor_at(reads, range, insert)) return std::move(*stopped);
    const auto [start, end] = *range;
    // A field that takes only a paste is read where it shows its text, so
    // that the paste is fitted to the text around it.
    if (target_.paste_only && !target_.read_surrounding_text) return text_gap(Gap::pasteOnly);

    const bool withheld = target_.secure_field || anchor_only;
    if (withheld && insert) return text_gap(Gap::notRequested);
    if (!(withheld ? target_.read_selection : target_.read_surrounding_text)) return text_gap(Gap::textUnsupported);
    if (end - start > max_selection_units) return unanchored(Gap::selectionTooLarge);

    const Utf16Range window = window_around(*range, withheld);
    const std::optional<std::u16string> units = reads.text(window.start, window.end);
    if (!units || static_cast<std::int64_t>(units->size()) != window.end - window.start) {
      return text_gap(Gap::textUnreadable);
    }
    if (reads.selected_range() != range) return unanchored(Gap::changedDuringCapture);
    if (withheld) return withheld_selection(*units, *range);
    return assembled_context(*units, window, *range, insert);
  }

 private:
  // The field refused before anything is read: no trust, not editable, no
  // anchor, or a secure field; nothing when the reading may go on.
  std::optional<CapturedContext> refused(ports::ContextReads& reads) const {
    if (!reads.trusted()) return unanchored(Gap::untrusted);
    if (!target_.editable) return unanchored(Gap::notEditable);
    if (const auto gap = target_.anchor.gap()) return unanchored(ContextGap::no_anchor(*gap));
    // A password field's text is never read, not even to hash it.
    if (target_.secure_field) {
      return unanchored(ContextGap::secure_recheck(SecureVerdict::secure(SecureEvidence::secureSubrole)));
    }
    const SecureVerdict verdict = reads.recheck();
    if (stops_reading(verdict)) return unanchored(ContextGap::secure_recheck(verdict));
    return std::nullopt;
  }

  // A field only the focused window stands for: an insert anchored there,
  // its text unread.
  CapturedContext focused_window(bool insert) const {
    if (!target_.paste_only && !target_.keyboard) return unanchored(Gap::pasteOnly);
    const ContextGap gap = target_.paste_only ? Gap::pasteOnly : Gap::textUnsupported;
    if (!insert) return unanchored(gap);
    CapturedContext context = unanchored(gap);
    context.anchor = ContextAnchor::focused_window();
    return context;
  }

  // The anchor at the selected range, a caret for an insert and a selection
  // for a replacement, and the document's length; how the reading gives up
  // where the range does not fit, nothing when it goes on.
  std::optional<CapturedContext> anchor_at(ports::ContextReads& reads, const std::optional<Utf16Range>& range,
                                           bool insert) {
    if (!range || range->start < 0 || range->end < range->start) return unanchored(Gap::rangeUnreadable);
    const auto [start, end] = *range;
    if (insert) {
      if (end != start) return unanchored(Gap::selectionNotCaret);
      anchor_ = ContextAnchor::caret(start);
    } else {
      if (end <= start) return unanchored(Gap::caretNotSelection);
      anchor_ = ContextAnchor::selection(*range);
    }
    document_length_ = reads.document_length();
    if (document_length_ && end > *document_length_) return unanchored(Gap::rangeOutOfBounds);
    return std::nullopt;
  }

  // What is read: the selection alone where the text is withheld, with a
  // margin of text on each side otherwise.
  Utf16Range window_around(const Utf16Range& range, bool withheld) const {
    Utf16Range window = range;
    if (!withheld) {
      window.start = std::max<std::int64_t>(range.start - window_margin_units, 0);
      window.end = document_length_ ? std::min(range.end + window_margin_units, *document_length_) : range.end;
    }
    return window;
  }

  // The selection's digest and words in place of its text.
  CapturedContext withheld_selection(const std::u16string& units, const Utf16Range& range) const {
    const Gapped<Digest> digest = selection_digest(units, range);
    if (!digest) return unanchored(digest.error());
    CapturedContext context = unanchored(Gap::selectionWithheld);
    context.anchor = *anchor_;
    context.document_length = document_length_;
    context.local_selection_digest = digest->digest;
    context.selection_words = digest->words;
    return context;
  }

  // The text before, in and after the selection, within the protocol's
  // bounds.
  CapturedContext assembled_context(const std::u16string& units, const Utf16Range& window, const Utf16Range& range,
                                    bool insert) const {
    auto assembled = assemble(units, window, range, document_length_);
    if (!assembled) {
      return assembled.error().keeps_anchor ? text_gap(assembled.error().gap) : unanchored(assembled.error().gap);
    }
    CapturedContext context{
        .target_id = target_.target_id,
        .operation = operation_,
        .anchor = *anchor_,
        .text = document_length_ ? ContextText::captured() : ContextText::after_omitted(),
        .before = std::move(assembled->before),
        .selected = std::move(assembled->selected),
        .after = std::move(assembled->after),
        .document_length = document_length_,
        .local_selection_digest = std::nullopt,
        .selection_words = std::nullopt,
    };
    if (!insert) context.selection_words = capped_words(context.selected);
    return context;
  }

  // A recheck that failed, found the element's shape changed or found it
  // secure ends the reading; every other verdict lets it go on.
  static bool stops_reading(const SecureVerdict& verdict) {
    if (std::holds_alternative<SecureEvidence>(verdict.value)) return true;
    const auto* reason = std::get_if<UnknownSecureReason>(&verdict.value);
    return reason != nullptr && (reason->kind() == UnknownSecureReason::Kind::captureFailed ||
                                 reason->kind() == UnknownSecureReason::Kind::shapeChanged);
  }

  const ContextTarget& target_;
  RequestedOperation operation_;
  std::optional<ContextAnchor> anchor_;
  std::optional<std::int64_t> document_length_;
};

class HeldTextReads final : public ports::ContextReads {
 public:
  explicit HeldTextReads(HeldText held) : held_(std::move(held)) {}
  bool trusted() override { return true; }
  SecureVerdict recheck() override { return SecureVerdict::not_secure(); }
  std::optional<Utf16Range> selected_range() override { return held_.range; }
  std::optional<std::int64_t> document_length() override { return held_.document_length; }
  std::optional<std::u16string> text(std::int64_t start, std::int64_t end) override { return held_.text(start, end); }

 private:
  const HeldText held_;
};

}  // namespace

CapturedContext read_context(ports::ContextReads& reads, const ContextTarget& target, RequestedOperation operation,
                             bool anchor_only) {
  return Reading(target, operation).read(reads, anchor_only);
}

CapturedContext capture_context(ports::FocusedTarget& port, const ClearedTarget& target, RequestedOperation operation,
                                const ContextGrant& grant) {
  const generated::TargetId& id = target.target().id;
  if (grant.target_id != id) return CapturedContext::unanchored(id, operation, Gap::foreignGrant);
  if (!target.claim_context()) return CapturedContext::unanchored(id, operation, Gap::alreadyCaptured);
  return port.capture_context(target.target(), operation, grant);
}

CapturedContext capture_replacement_over(ports::FocusedTarget& port, const ClearedTarget& target,
                                         const CapturedContext& earlier, const ContextGrant& grant) {
  const generated::TargetId& id = target.target().id;
  constexpr RequestedOperation replace = RequestedOperation::replaceSelection;
  if (grant.target_id != id || earlier.target_id != id) {
    return CapturedContext::unanchored(id, replace, Gap::foreignGrant);
  }
  const ContextGap* gap = earlier.anchor.gap();
  const bool found_selection =
      earlier.operation == RequestedOperation::insert && gap != nullptr && gap->kind() == Gap::selectionNotCaret;
  if (found_selection && target.claim_replacement()) return port.capture_context(target.target(), replace, grant);
  return CapturedContext::unanchored(id, replace, Gap::alreadyCaptured);
}

std::optional<std::u16string> HeldText::text(std::int64_t start, std::int64_t end) const {
  if (start < 0 || end < start || end > static_cast<std::int64_t>(units.size())) return std::nullopt;
  return units.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::shared_ptr<ports::ContextReads> held_context_reads(std::u16string units, std::optional<Utf16Range> range,
                                                        std::optional<std::int64_t> document_length) {
  return std::make_shared<HeldTextReads>(HeldText{std::move(units), range, document_length});
}

std::uint64_t WordCount::full_count(std::string_view text) {
  const std::vector<scalars::Scalar> decoded = scalars::decode(measures::utf16_from_utf8(text));
  std::uint64_t words = 0;
  bool in_word = false;
  for (const scalars::Scalar& scalar : decoded) {
    if (u_isUWhiteSpace(static_cast<UChar32>(scalar.code_point))) {
      in_word = false;
    } else if (!in_word && measures::is_letter_or_number(scalar.code_point)) {
      // The first letter or number of a piece makes it a word.
      in_word = true;
      ++words;
    }
  }
  return words;
}

}  // namespace velunor::session::target
