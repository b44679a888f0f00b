#include "VelunorAgent/Execution/Paste/paste_only_continuation.hpp"

#include <string>
#include <variant>

#include "VelunorAgent/Execution/Direct/direct_insertion.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "Execution/Checks/text_ends.hpp"

namespace VelunorAgent {

VelunorCore::InsertionRequest PasteOnlyContinuation::fitted(const VelunorCore::InsertionRequest& action,
                                                            const ClearedTarget& at, std::int64_t keyPresses,
                                                            FallbackClock::Instant now) {
  if (!last_) return action;
  if (now - last_->at > lasting) {
    last_.reset();
    return action;
  }
  const auto* edit = std::get_if<VelunorCore::ActionEdit::insertText>(&action.edit.value);
  if (edit == nullptr) return action;
  const auto element = elementOf(at);
  if (!element || !same_(*element, last_->element)) return action;
  // Without counters nothing tells that the user typed meanwhile.
  const auto activity = activity_ ? activity_() : std::nullopt;
  if (!activity) return action;
  // The gesture's own keys are allowed; the counter wraps.
  const auto ownKeys = static_cast<std::uint32_t>(keyPresses < 0 ? 0 : keyPresses);
  const auto typed = static_cast<std::uint32_t>(activity->keyDown - last_->activity.keyDown);
  if (typed > ownKeys || activity->leftMouseDown != last_->activity.leftMouseDown ||
      activity->rightMouseDown != last_->activity.rightMouseDown ||
      activity->otherMouseDown != last_->activity.otherMouseDown)
    return action;
  auto fitted = VelunorCore::fitInsertionLeading(edit->text, last_->joins);
  if (at.target.identity.sheet) fitted = last_->text + fitted;
  if (fitted == edit->text) return action;
  const auto checked = VelunorCore::checkedActionText(fitted);
  if (!checked) return action;
  return {action.anchor, VelunorCore::ActionEdit{VelunorCore::ActionEdit::insertText{*checked}}};
}

void PasteOnlyContinuation::pressed(const VelunorCore::InsertionRequest& action, const ClearedTarget& into,
                                    bool delivered, FallbackClock::Instant at) {
  last_.reset();
  if (!delivered) return;
  const auto* edit = std::get_if<VelunorCore::ActionEdit::insertText>(&action.edit.value);
  if (edit == nullptr) return;
  auto element = elementOf(into);
  if (!element) return;
  const auto activity = activity_ ? activity_() : std::nullopt;
  if (!activity) return;
  const auto joins = VelunorCore::insertionEndJoins(textEnds::last(edit->text, 2));
  if (!joins) return;
  last_ = Press{std::move(*element), *joins, edit->text, *activity, at};
}

}  // namespace VelunorAgent
