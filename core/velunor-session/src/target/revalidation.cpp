#include "velunor/session/target/revalidation.hpp"

#include <array>

#include "target/debug_form.hpp"

#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/views/action.hpp"

namespace velunor::session::target {

namespace generated = protocol::generated;
namespace measures = protocol::text;
using generated::RequestedOperation;
using Refusal = RevalidationRefusal;

namespace {

std::int64_t units_of(std::string_view text) { return static_cast<std::int64_t>(measures::utf16_length(text)); }

std::optional<Utf16Range> anchor_range(const ContextAnchor& anchor) {
  if (const auto* caret = std::get_if<ContextAnchor::Caret>(&anchor.value)) {
    return Utf16Range{caret->offset, caret->offset};
  }
  if (const auto* selection = std::get_if<ContextAnchor::Selection>(&anchor.value)) return selection->range;
  return std::nullopt;
}

// The operation of a text action; none for the kinds revalidation cannot plan.
std::optional<RequestedOperation> operation_of(const generated::DictationAction& action) {
  if (std::holds_alternative<generated::InsertText>(action.value())) return RequestedOperation::insert;
  if (std::holds_alternative<generated::ReplaceSelection>(action.value())) return RequestedOperation::replaceSelection;
  return std::nullopt;
}

bool is_selection_not_caret(const ContextAnchor& anchor) {
  const ContextGap* gap = anchor.gap();
  return gap != nullptr && gap->kind() == ContextGap::Kind::selectionNotCaret;
}

}  // namespace

RevalidationSnapshot RevalidationSnapshot::of(const CapturedContext& context) {
  RevalidationSnapshot snapshot{
      .target_id = context.target_id,
      .operation = context.operation,
      .anchor = context.anchor,
      .span = std::nullopt,
      .window_digest = std::nullopt,
      .selected_digest = std::nullopt,
      .around_digest = std::nullopt,
      .document_length = context.document_length,
  };
  const std::optional<Utf16Range> range = anchor_range(context.anchor);
  const bool is_caret = std::holds_alternative<ContextAnchor::Caret>(context.anchor.value);
  if (range && context.text.was_read() && range->start >= units_of(context.before) &&
      units_of(context.selected) == range->end - range->start) {
    snapshot.span = Utf16Range{range->start - units_of(context.before), range->end + units_of(context.after)};
    snapshot.window_digest = measures::sha256_hex(context.before + context.selected + context.after);
    snapshot.around_digest = measures::sha256_hex(context.before + context.after);
    snapshot.selected_digest = measures::sha256_hex(is_caret ? std::string() : context.selected);
  } else if (range && !is_caret && range->start < range->end && !context.text.was_read() &&
             context.local_selection_digest) {
    // A withheld selection: only its own digest is known.
    snapshot.span = *range;
    snapshot.window_digest = context.local_selection_digest;
    snapshot.selected_digest = context.local_selection_digest;
    snapshot.around_digest = measures::sha256_hex("");
  } else if (is_caret) {
    snapshot.selected_digest = measures::sha256_hex("");
  }
  return snapshot;
}

RevalidationVerdict revalidate(const RevalidationSnapshot& snapshot, const generated::DictationAction& action,
                               const LiveTarget& live) {
  const std::optional<RequestedOperation> operation = operation_of(action);
  if (!operation) return {Refusal::notLive};
  if (*operation != snapshot.operation) return {Refusal::operationMismatch};
  const protocol::views::action::DictationActionAnchor anchor = protocol::views::action::anchor(action);
  if (anchor.target_id != live.target_id || snapshot.target_id != live.target_id) return {Refusal::targetMismatch};

  const bool replace = *operation == RequestedOperation::replaceSelection;
  Utf16Range range;
  if (snapshot.anchor.gap() != nullptr) return {Refusal::anchorMissing};
  if (const std::optional<Utf16Range> anchored = anchor_range(snapshot.anchor)) {
    const bool offered = replace ? live.operations.replace_selection && live.operations.read_selection
                                 : live.insertion == InsertionRoute::pasteOnly || live.operations.insert_at_caret;
    if (!offered) return {Refusal::operationUnsupported};
    range = *anchored;
  } else {
    // The focused window: only a paste-only field takes an insert there.
    if (replace || live.insertion != InsertionRoute::pasteOnly) return {Refusal::operationUnsupported};
    range = Utf16Range{0, 0};
  }

  const generated::ActionPrecondition& precondition = anchor.precondition;
  if (precondition.selection_range().start() != range.start || precondition.selection_range().end() != range.end) {
    return {Refusal::selectionMismatch};
  }
  if (precondition.context_revision()) return {Refusal::revisionPresent};
  if (const auto& hash = precondition.selected_text_hash();
      hash && (!snapshot.selected_digest || hash->text() != *snapshot.selected_digest)) {
    return {Refusal::selectedTextMismatch};
  }
  if (const auto& hash = precondition.surrounding_text_hash();
      hash && (!snapshot.window_digest || hash->text() != *snapshot.window_digest)) {
    return {Refusal::surroundingTextMismatch};
  }

  bool observed = live.signals.observes_element;
  for (const FocusChange change : live.signals.changes) {
    switch (change) {
      case FocusChange::focusMoved:
      case FocusChange::applicationSwitched:
        return {Refusal::focusChanged};
      case FocusChange::targetDestroyed:
      case FocusChange::applicationTerminated:
        return {Refusal::targetGone};
      case FocusChange::textChanged:
        break;
      case FocusChange::unverifiable:
        observed = false;
        break;
    }
  }
  for (const FocusChange change : live.signals.changes) {
    if (change == FocusChange::textChanged) return {Refusal::textChangeObserved};
  }

  RevalidationPlan plan{.range = range,
                        .span = std::nullopt,
                        .window_digest = std::nullopt,
                        .document_length = snapshot.document_length,
                        .tier = ContentTier::position};
  if (snapshot.window_digest && snapshot.span) {
    plan.tier = ContentTier::window;
    plan.span = snapshot.span;
    plan.window_digest = snapshot.window_digest;
  } else if (snapshot.document_length) {
    plan.tier = ContentTier::length;
  } else if (observed) {
    plan.tier = ContentTier::watch;
  }
  if (replace && plan.tier != ContentTier::window) return {Refusal::replacementUnverifiable};
  return {plan};
}

std::expected<generated::ActionResult, protocol::runtime::DecodeError> result(
    RevalidationRefusal refusal, const protocol::live::ActionSubject& subject) {
  using generated::ActionFailureReason;
  using generated::StaleReason;
  const auto failed = [&](ActionFailureReason::Case reason) { return protocol::live::failed_result(subject, reason); };
  const auto stale = [&](StaleReason::Case reason) { return protocol::live::stale_result(subject, reason); };
  switch (refusal) {
    case Refusal::notLive:
    case Refusal::operationMismatch:
      return failed(ActionFailureReason::unsupportedAction);
    case Refusal::targetMismatch:
    case Refusal::focusChanged:
      return stale(StaleReason::TargetChanged);
    case Refusal::anchorMissing:
    case Refusal::operationUnsupported:
    case Refusal::replacementUnverifiable:
      return failed(ActionFailureReason::capabilityMissing);
    case Refusal::selectionMismatch:
    case Refusal::selectionMoved:
      return stale(StaleReason::SelectionChanged);
    case Refusal::revisionPresent:
      return stale(StaleReason::RevisionChanged);
    case Refusal::selectedTextMismatch:
    case Refusal::surroundingTextMismatch:
    case Refusal::textChangeObserved:
    case Refusal::lengthChanged:
    case Refusal::textDiffers:
      return stale(StaleReason::TextChanged);
    case Refusal::targetGone:
    case Refusal::unresponsive:
      return failed(ActionFailureReason::targetUnavailable);
    case Refusal::untrusted:
      return failed(ActionFailureReason::permissionDenied);
    case Refusal::secure:
      return failed(ActionFailureReason::secureTarget);
  }
  return failed(ActionFailureReason::unsupportedAction);
}

generated::FieldState field_state(const CapturedContext& context, bool text_used) {
  const auto* caret = std::get_if<ContextAnchor::Caret>(&context.anchor.value);
  const bool caret_at_start = caret != nullptr && caret->offset == 0;
  if (text_used && caret_at_start && context.before.empty() && context.selected.empty()) {
    // The caret stands at an empty first line.
    const std::string_view after = context.after;
    if (after.starts_with('\n') || after.starts_with('\r') || after.starts_with("\u2028") ||
        after.starts_with("\u2029")) {
      return generated::FieldState::empty;
    }
  }
  const auto* selection = std::get_if<ContextAnchor::Selection>(&context.anchor.value);
  if ((selection != nullptr && selection->range.end > selection->range.start) ||
      is_selection_not_caret(context.anchor) || (caret != nullptr && caret->offset > 0) || !context.selected.empty() ||
      (context.document_length && *context.document_length > 0) || !context.before.empty() || !context.after.empty()) {
    return generated::FieldState::hasText;
  }
  if (text_used && caret_at_start && context.document_length == 0) return generated::FieldState::empty;
  return generated::FieldState::unknown;
}

std::string_view name(ContentTier tier) noexcept {
  static constexpr std::array<std::string_view, 4> names = {"window", "length", "watch", "position"};
  return names[static_cast<std::size_t>(tier)];
}

std::string_view name(RevalidationRefusal refusal) noexcept {
  static constexpr std::array<std::string_view, 19> names = {"notLive",
                                                             "operationMismatch",
                                                             "targetMismatch",
                                                             "anchorMissing",
                                                             "operationUnsupported",
                                                             "selectionMismatch",
                                                             "revisionPresent",
                                                             "selectedTextMismatch",
                                                             "surroundingTextMismatch",
                                                             "focusChanged",
                                                             "targetGone",
                                                             "textChangeObserved",
                                                             "untrusted",
                                                             "secure",
                                                             "unresponsive",
                                                             "selectionMoved",
                                                             "lengthChanged",
                                                             "textDiffers",
                                                             "replacementUnverifiable"};
  return names[static_cast<std::size_t>(refusal)];
}

std::ostream& operator<<(std::ostream& out, ContentTier tier) { return out << name(tier); }
std::ostream& operator<<(std::ostream& out, RevalidationRefusal refusal) { return out << name(refusal); }

std::ostream& operator<<(std::ostream& out, const RevalidationPlan& plan) {
  out << "RevalidationPlan { range: " << plan.range << ", span: ";
  write_optional(out, plan.span) << ", window_digest: " << (plan.window_digest ? "Some" : "None")
                                 << ", document_length: ";
  return write_optional(out, plan.document_length) << ", tier: " << plan.tier << " }";
}

std::ostream& operator<<(std::ostream& out, const RevalidationVerdict& verdict) {
  if (const auto* plan = verdict.plan()) return out << "planned(" << *plan << ")";
  return out << "refused(" << *verdict.refusal() << ")";
}

std::ostream& operator<<(std::ostream& out, const RevalidationSnapshot& snapshot) {
  out << "RevalidationSnapshot { target_id: " << snapshot.target_id.text() << ", operation: " << snapshot.operation
      << ", anchor: " << snapshot.anchor << ", span: ";
  return write_optional(out, snapshot.span)
         << ", window_digest: " << (snapshot.window_digest ? "Some" : "None")
         << ", selected_digest: " << (snapshot.selected_digest ? "Some" : "None")
         << ", around_digest: " << (snapshot.around_digest ? "Some" : "None") << " }";
}

}  // namespace velunor::session::target
