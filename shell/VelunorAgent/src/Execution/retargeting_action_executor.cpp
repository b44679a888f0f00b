#include "VelunorAgent/Execution/retargeting_action_executor.hpp"

#include <cstdint>
#include <utility>
#include <variant>

#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Execution/Checks/action_lease.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "Execution/Checks/text_ends.hpp"

namespace VelunorAgent {

using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;

namespace {

// A target read without watching its element.
const VelunorCore::TargetSignals unobserved{{}, false};

// Whether the first attempt found its field or caret gone from where the
// action was planned.
bool moved(const ActionExecution& execution) {
  const auto* reported = std::get_if<ActionExecution::reported>(&execution.value);
  if (reported == nullptr) return false;
  if (const auto* failed = std::get_if<ActionReport::failed>(&reported->result.value))
    return failed->error == VelunorCore::ActionFailureReason::targetUnavailable;
  if (const auto* stale = std::get_if<ActionReport::stale>(&reported->result.value))
    return stale->error == VelunorCore::StaleReason::targetChanged ||
           stale->error == VelunorCore::StaleReason::selectionChanged ||
           stale->error == VelunorCore::StaleReason::textChanged;
  return false;
}

// Whether the action was planned for this target and snapshot at all.
bool matched(const VelunorCore::InsertionRequest& action, const ClearedTarget& target,
             const VelunorCore::RevalidationSnapshot& snapshot) {
  const auto& facts = target.target.facts;
  const VelunorCore::LiveTarget live{target.target.id, facts.operations, facts.insertion, unobserved};
  return !std::holds_alternative<VelunorCore::RevalidationVerdict::refused>(
      VelunorCore::revalidate(snapshot, action, live).value);
}

}  // namespace

std::optional<VelunorCore::InsertionRequest> RetargetingActionExecutor::aimed(const VelunorCore::ActionAnchor& anchor,
                                                                              const std::string& text,
                                                                              const ClearedTarget& target,
                                                                              const CapturedContext& context) {
  std::int64_t position = 0;
  std::optional<bool> joinsBefore;
  std::optional<bool> setsApartAfter;
  if (const auto* caret = std::get_if<ContextAnchor::caret>(&context.anchor.value)) {
    position = caret->position;
    const bool keptBefore = !std::holds_alternative<VelunorCore::ContextText::omitted>(context.text.value);
    const bool keptAfter = std::holds_alternative<VelunorCore::ContextText::captured>(context.text.value);
    if (position == 0)
      joinsBefore = true;
    else if (keptBefore)
      joinsBefore = VelunorCore::insertionEndJoins(textEnds::last(context.before, 2));
    if (context.documentLength == position)
      setsApartAfter = false;
    else if (keptAfter)
      setsApartAfter = VelunorCore::insertionStartSetsApart(textEnds::first(context.after, 2));
  } else if (!std::holds_alternative<ContextAnchor::focusedWindow>(context.anchor.value)) {
    return std::nullopt;
  }
  const auto leading = VelunorCore::fitInsertionLeading(text, joinsBefore);
  // The fullest fit the core accepts; a fit it refuses is no reason to
  // refuse the text itself.
  auto written = VelunorCore::checkedActionText(VelunorCore::fitInsertionTrailing(leading, setsApartAfter));
  if (!written) written = VelunorCore::checkedActionText(leading);
  return VelunorCore::InsertionRequest{
      VelunorCore::ActionAnchor{
          anchor.sessionId, anchor.actionId, target.target.id,
          VelunorCore::ActionPrecondition{{position, position}, std::nullopt, std::nullopt, std::nullopt}},
      VelunorCore::ActionEdit{VelunorCore::ActionEdit::insertText{written.value_or(text)}}};
}

boost::asio::awaitable<ActionExecution> RetargetingActionExecutor::execute(VelunorCore::InsertionRequest action,
                                                                           ClearedTarget target,
                                                                           VelunorCore::RevalidationSnapshot snapshot,
                                                                           VelunorCore::TargetSignals signals,
                                                                           std::shared_ptr<ActionLease> lease) {
  auto first = co_await inner_->execute(action, target, snapshot, std::move(signals), lease);
  const auto report = [this](ReaimReport reaim) {
    if (onReaim_) onReaim_(reaim);
  };
  const auto stop = [&](ReaimStop why) { report({why, std::nullopt, std::nullopt, std::nullopt}); };

  if (!moved(first)) {
    stop(ReaimStop::notMoved);
    co_return first;
  }
  const auto* insert = std::get_if<VelunorCore::ActionEdit::insertText>(&action.edit.value);
  if (insert == nullptr) {
    stop(ReaimStop::notInsert);
    co_return first;
  }
  if (!matched(action, target, snapshot)) {
    stop(ReaimStop::unmatched);
    co_return first;
  }
  if (!std::holds_alternative<VelunorCore::LeaseState::live>(lease->state().value) || !lease->isLive()) {
    stop(ReaimStop::leaseNotLive);
    co_return first;
  }
  if (!lease->retarget()) {
    stop(ReaimStop::notOffered);
    co_return first;
  }
  const auto admission = detection_->admit();
  if (const auto* refused = std::get_if<TargetAdmission::refused>(&admission.value)) {
    report({ReaimStop::notAdmitted, std::nullopt, std::nullopt, reaimAdmission(refused->refusal.cause)});
    co_return first;
  }
  const auto& focused = std::get<TargetAdmission::cleared>(admission.value).target;
  const auto grant = lease->retarget()(focused);
  if (!grant) {
    stop(ReaimStop::notGranted);
    co_return first;
  }
  const auto context = contexts_->capture(focused, RequestedOperation::insert, *grant);
  auto request = aimed(action.anchor, insert->text, focused, context);
  if (!request) {
    report(ReaimReport::of(ReaimStop::noCaret, context.anchor));
    co_return first;
  }
  const auto aim = lease->aim(focused, context, *grant);
  if (const auto* plain = std::get_if<VelunorCore::Aim::plain>(&aim.value))
    request = aimed(action.anchor, plain->text, focused, context);
  if (std::holds_alternative<VelunorCore::Aim::refused>(aim.value) || !request) {
    report(ReaimReport::of(ReaimStop::templateRefused, context.anchor));
    co_return first;
  }
  lease->writes(std::get<VelunorCore::ActionEdit::insertText>(request->edit.value).text);
  report(ReaimReport::of(ReaimStop::none, context.anchor));
  if (onRetarget_) onRetarget_();
  co_return co_await inner_->execute(std::move(*request), focused, revalidationSnapshot(context), unobserved, lease);
}

}  // namespace VelunorAgent
