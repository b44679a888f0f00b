#include "velunor/session/target/context.hpp"

#include <array>

#include "target/debug_form.hpp"

namespace velunor::session::target {

const ContextGap* ContextAnchor::gap() const noexcept {
  const auto* unanchored = std::get_if<Unanchored>(&value);
  return unanchored == nullptr ? nullptr : &unanchored->gap;
}

CapturedContext CapturedContext::unanchored(protocol::generated::TargetId target_id,
                                            protocol::generated::RequestedOperation operation, ContextGap gap) {
  return CapturedContext{
      .target_id = std::move(target_id),
      .operation = operation,
      .anchor = ContextAnchor::unanchored(gap),
      .text = ContextText::omitted(gap),
      .before = {},
      .selected = {},
      .after = {},
      .document_length = std::nullopt,
      .local_selection_digest = std::nullopt,
      .selection_words = std::nullopt,
  };
}

ContextTarget ContextTarget::of(const CapturedTarget& target) {
  const TargetFacts& facts = target.facts;
  return ContextTarget{
      .target_id = target.id,
      .editable = facts.editable,
      .anchor = facts.anchor,
      .paste_only = facts.insertion == InsertionRoute::pasteOnly,
      .keyboard = facts.keyboard.has_value(),
      .read_selection = facts.operations.read_selection,
      .read_surrounding_text = facts.operations.read_surrounding_text,
      // Either sign of a password field keeps its text unread.
      .secure_field = target.is_secure_field(),
  };
}

std::string_view name(ContextReach reach) noexcept { return reach == ContextReach::full ? "full" : "anchorOnly"; }

std::string_view name(ContextGap::Kind gap) noexcept {
  static constexpr std::array<std::string_view, 20> names = {
      "foreignGrant",   "alreadyCaptured",      "untrusted",           "notEditable",       "noAnchor",
      "secureRecheck",  "rangeUnreadable",      "selectionNotCaret",   "caretNotSelection", "notRequested",
      "pasteOnly",      "selectionWithheld",    "textUnsupported",     "rangeOutOfBounds",  "selectionTooLarge",
      "textUnreadable", "changedDuringCapture", "splitsSurrogatePair", "illFormedText",     "boundsViolated"};
  return names[static_cast<std::size_t>(gap)];
}

std::ostream& operator<<(std::ostream& out, ContextReach reach) { return out << name(reach); }

std::ostream& operator<<(std::ostream& out, const Utf16Range& range) {
  return out << "(" << range.start << ", " << range.end << ")";
}

std::ostream& operator<<(std::ostream& out, const ContextGap& gap) {
  out << name(gap.kind());
  if (const auto anchor_gap = gap.anchor_gap()) out << "(" << *anchor_gap << ")";
  if (const auto& verdict = gap.verdict()) out << "(" << *verdict << ")";
  return out;
}

std::ostream& operator<<(std::ostream& out, const ContextAnchor& anchor) {
  if (const auto* caret = std::get_if<ContextAnchor::Caret>(&anchor.value)) {
    return out << "caret(" << caret->offset << ")";
  }
  if (const auto* selection = std::get_if<ContextAnchor::Selection>(&anchor.value)) {
    return out << "selection" << selection->range;
  }
  if (std::holds_alternative<ContextAnchor::FocusedWindow>(anchor.value)) return out << "focusedWindow";
  return out << "unanchored(" << *anchor.gap() << ")";
}

std::ostream& operator<<(std::ostream& out, const ContextText& text) {
  if (std::holds_alternative<ContextText::Captured>(text.value)) return out << "captured";
  if (std::holds_alternative<ContextText::AfterOmitted>(text.value)) return out << "afterOmitted";
  return out << "omitted(" << std::get<ContextText::Omitted>(text.value).gap << ")";
}

std::ostream& operator<<(std::ostream& out, const CapturedContext& context) {
  out << "CapturedContext { target_id: " << context.target_id.text() << ", operation: " << context.operation
      << ", anchor: " << context.anchor << ", text: " << context.text << ", before: " << context.before.size()
      << " bytes, selected: " << context.selected.size() << " bytes, after: " << context.after.size()
      << " bytes, document_length: ";
  write_optional(out, context.document_length)
      << ", local_selection_digest: " << (context.local_selection_digest ? "Some" : "None") << ", selection_words: ";
  return write_optional(out, context.selection_words) << " }";
}

}  // namespace velunor::session::target
