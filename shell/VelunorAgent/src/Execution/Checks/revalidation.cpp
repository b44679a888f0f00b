#include "VelunorAgent/Execution/Checks/revalidation.hpp"

#include <algorithm>
#include <expected>
#include <utility>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorAgent {

namespace {

using Refusal = RevalidationRefusal;

Revalidation refused(Refusal refusal) { return {Revalidation::refused{refusal}}; }

// What a failed read of the live field says, by the kind of read: the
// failures that only say the value is missing mean the field is not as
// planned.
enum class Read { selectedRange, documentLength, text };

Refusal readRefusal(Read read, ElementReadFailure failure) {
  switch (failure) {
    case ElementReadFailure::cannotComplete:
      return Refusal::unresponsive;
    case ElementReadFailure::apiDisabled:
      return Refusal::untrusted;
    case ElementReadFailure::invalidElement:
      return Refusal::targetGone;
    case ElementReadFailure::other:
      if (read == Read::selectedRange) return Refusal::unresponsive;
      break;
    case ElementReadFailure::attributeUnsupported:
    case ElementReadFailure::noValue:
    case ElementReadFailure::notImplemented:
      break;
  }
  switch (read) {
    case Read::selectedRange:
      return Refusal::selectionMoved;
    case Read::documentLength:
      return Refusal::lengthChanged;
    case Read::text:
      break;
  }
  return Refusal::textDiffers;
}

std::optional<Refusal> changeRefusal(const TargetComparison& comparison) {
  const auto* changed = std::get_if<TargetComparison::changed>(&comparison.value);
  if (changed == nullptr) return std::nullopt;
  switch (changed->change) {
    case TargetChange::differentApplication:
    case TargetChange::differentElement:
    case TargetChange::roleChanged:
    case TargetChange::noFocus:
      return Refusal::focusChanged;
    case TargetChange::applicationRelaunched:
    case TargetChange::elementGone:
      return Refusal::targetGone;
    case TargetChange::unreadable:
      return Refusal::unresponsive;
    case TargetChange::untrusted:
      return Refusal::untrusted;
  }
  return Refusal::unresponsive;
}

bool isFocusedWindow(const VelunorCore::ContextAnchor& anchor) {
  return std::holds_alternative<VelunorCore::ContextAnchor::focusedWindow>(anchor.value);
}

// A window without a text position takes only a plain insertion by paste,
// with nothing to compare and, where the desktop counts presses, the input
// counters to tell later whether the user typed meanwhile.
bool acceptsWindowOnly(const ClearedTarget& target, const VelunorCore::RevalidationSnapshot& snapshot) {
  return target.target.facts.insertion == InsertionRoute::pasteOnly &&
         snapshot.operation == RequestedOperation::insert && isFocusedWindow(snapshot.anchor) && !snapshot.span &&
         !snapshot.documentLength && !snapshot.windowDigest && !snapshot.selectedDigest && !snapshot.aroundDigest &&
         target.target.identity.windowCheckable();
}

// The live field read again against the plan: the selection where it was
// planned, before and after the other reads; the document's length; the
// span's text and its digest. The length checked, when the plan has one, or
// why the field is no longer as planned.
std::expected<std::optional<std::int64_t>, Refusal> rereadAsPlanned(
    AccessibilityTree& tree, const AccessibilityTree::Element& element, const VelunorCore::RevalidationPlan& plan,
    const VelunorCore::Utf16Range& range, const std::optional<VelunorCore::Utf16Range>& span) {
  const auto selectionAsPlanned = [&]() -> std::optional<Refusal> {
    const auto selected = tree.selectedUTF16Range(element);
    if (!selected) return readRefusal(Read::selectedRange, selected.error());
    if (selected->start != range.start || selected->end != range.end) return Refusal::selectionMoved;
    return std::nullopt;
  };
  if (auto refusal = selectionAsPlanned()) return std::unexpected(*refusal);

  std::optional<std::int64_t> checkedLength;
  if (plan.documentLength) {
    const auto length = tree.characterCount(element);
    if (!length) return std::unexpected(readRefusal(Read::documentLength, length.error()));
    const auto requiredLength = span ? span->end : range.end;
    if (*length != *plan.documentLength || *plan.documentLength < requiredLength)
      return std::unexpected(Refusal::lengthChanged);
    checkedLength = *length;
  }

  std::optional<std::u16string> reread;
  if (span) {
    auto units = tree.text(element, UTF16Span{span->start, span->end});
    if (!units) return std::unexpected(readRefusal(Read::text, units.error()));
    if (static_cast<std::int64_t>(units->size()) != span->end - span->start || !isWellFormedUtf16(*units))
      return std::unexpected(Refusal::textDiffers);
    reread = std::move(*units);
  }

  if (auto refusal = selectionAsPlanned()) return std::unexpected(*refusal);

  if (reread) {
    if (!plan.windowDigest || VelunorCore::textSha256Hex(utf8Repairing(*reread)) != *plan.windowDigest)
      return std::unexpected(Refusal::textDiffers);
  }
  return checkedLength;
}

}  // namespace

Revalidation AccessibilityActionRevalidation::revalidate(const VelunorCore::InsertionRequest& action,
                                                         const ClearedTarget& target,
                                                         const VelunorCore::RevalidationSnapshot& snapshot,
                                                         const VelunorCore::TargetSignals& signals) {
  if (!queue_->isMain()) VelunorShellSupport::stopProcess("a revalidation ran off the main thread");
  const auto& facts = target.target.facts;
  const VelunorCore::LiveTarget live{target.target.id, facts.operations, facts.insertion, signals};
  const auto verdict = VelunorCore::revalidate(snapshot, action, live);
  if (const auto* refusal = std::get_if<VelunorCore::RevalidationVerdict::refused>(&verdict.value))
    return refused(refusal->refusal);
  const auto& plan = std::get<VelunorCore::RevalidationVerdict::planned>(verdict.value).plan;

  const VelunorCore::Utf16Range range{plan.range.start, std::max(plan.range.start, plan.range.end)};
  std::optional<VelunorCore::Utf16Range> span;
  if (plan.span) span = VelunorCore::Utf16Range{plan.span->start, std::max(plan.span->start, plan.span->end)};

  if (trust_->status() != AccessibilityTrust::trusted) return refused(Refusal::untrusted);
  const auto handle = std::dynamic_pointer_cast<const ElementHandle>(target.target.identity.handles);
  if (!handle) return refused(Refusal::targetGone);
  const auto& element = handle->element();
  if (auto refusal = VelunorCore::revalidationRecheckRefusal(detection_->recheck(target))) return refused(*refusal);
  if (auto refusal = changeRefusal(capture_->compare(target.target))) return refused(*refusal);

  const auto common = [&] {
    return VerifiedAnchor{action.anchor.actionId, target.target.id, range,        std::nullopt, std::nullopt,
                          std::nullopt,           std::nullopt,     std::nullopt, plan.tier};
  };
  if (std::holds_alternative<AnchorAvailability::focusedWindow>(facts.anchor.value)) {
    if (!acceptsWindowOnly(target, snapshot)) return refused(Refusal::anchorMissing);
    auto anchor = common();
    anchor.range = {0, 0};
    anchor.tier = VelunorCore::ContentTier::position;
    return {Revalidation::verified{std::move(anchor)}};
  }
  if (isFocusedWindow(snapshot.anchor)) return refused(Refusal::anchorMissing);

  const auto checkedLength = rereadAsPlanned(*tree_, element, plan, range, span);
  if (!checkedLength) return refused(checkedLength.error());

  auto anchor = common();
  anchor.span = span;
  anchor.windowDigest = plan.windowDigest;
  anchor.documentLength = *checkedLength;
  if (plan.tier == VelunorCore::ContentTier::window) {
    anchor.aroundDigest = snapshot.aroundDigest;
    anchor.selectedDigest = snapshot.selectedDigest;
  }
  return {Revalidation::verified{std::move(anchor)}};
}

VelunorCore::RevalidationSnapshot revalidationSnapshot(const CapturedContext& context) {
  VelunorCore::RevalidationSnapshot snapshot{context.targetId, context.operation,     context.anchor.core(),
                                             std::nullopt,     std::nullopt,          std::nullopt,
                                             std::nullopt,     context.documentLength};
  const auto digest = [](const std::string& text) { return VelunorCore::textSha256Hex(text); };
  const auto* caret = std::get_if<ContextAnchor::caret>(&context.anchor.value);
  const auto* selection = std::get_if<ContextAnchor::selection>(&context.anchor.value);
  if (caret == nullptr && selection == nullptr) return snapshot;

  const bool textCaptured = !std::holds_alternative<ContextText::omitted>(context.text.value);
  if (!textCaptured) {
    if (caret != nullptr) {
      snapshot.selectedDigest = digest("");
    } else if (context.localSelectionDigest && selection->range.end > selection->range.start) {
      snapshot.span = VelunorCore::Utf16Range{selection->range.start, selection->range.end};
      snapshot.windowDigest = context.localSelectionDigest;
      snapshot.selectedDigest = context.localSelectionDigest;
      snapshot.aroundDigest = digest("");
    }
    return snapshot;
  }

  const auto start = caret != nullptr ? caret->position : selection->range.start;
  const auto end = caret != nullptr ? caret->position : selection->range.end;
  const auto beforeLength = utf16Length(context.before);
  if (utf16Length(context.selected) != end - start || beforeLength > start) {
    // The text does not fit the anchor: only an empty caret can still be
    // vouched for.
    if (caret != nullptr) snapshot.selectedDigest = digest("");
    return snapshot;
  }
  snapshot.span = VelunorCore::Utf16Range{start - beforeLength, end + utf16Length(context.after)};
  snapshot.windowDigest = digest(context.before + context.selected + context.after);
  snapshot.aroundDigest = digest(context.before + context.after);
  snapshot.selectedDigest = digest(caret != nullptr ? std::string() : context.selected);
  return snapshot;
}

}  // namespace VelunorAgent
