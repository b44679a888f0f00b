#include "VelunorAgent/Execution/Checks/action_lease.hpp"

#include <utility>
#include <variant>

namespace VelunorAgent {

std::shared_ptr<ActionLease> ActionLease::over(std::shared_ptr<ActionLeaseAuthority> authority, bool clipboard,
                                               Retarget retarget, std::int64_t keyPresses) {
  return std::shared_ptr<ActionLease>(
      new ActionLease(std::move(authority), clipboard, std::move(retarget), keyPresses, nullptr));
}

std::shared_ptr<ActionLease> ActionLease::local(bool clipboard, Retarget retarget, std::int64_t keyPresses,
                                                Connected connected) {
  return std::shared_ptr<ActionLease>(
      new ActionLease(nullptr, clipboard, std::move(retarget), keyPresses, std::move(connected)));
}

LeaseState ActionLease::state() const { return authority_ ? authority_->state() : local_; }

bool ActionLease::isLive() const {
  if (authority_) return authority_->isLive();
  if (std::holds_alternative<LeaseState::claimed>(local_.value) ||
      std::holds_alternative<LeaseState::ended>(local_.value))
    return false;
  if (std::holds_alternative<LeaseState::released>(local_.value) && reclaimed_) return false;
  return connectedNow();
}

bool ActionLease::claimed() const {
  if (authority_) return authority_->claimed();
  if (std::holds_alternative<LeaseState::claimed>(local_.value)) return true;
  const auto* ended = std::get_if<LeaseState::ended>(&local_.value);
  return ended != nullptr && ended->claimed.has_value();
}

bool ActionLease::claim(const std::string& actionId) {
  if (authority_) return authority_->claim(actionId);
  const auto* released = std::get_if<LeaseState::released>(&local_.value);
  if (released != nullptr && (released->actionId != actionId || reclaimed_)) return false;
  if (released == nullptr && !std::holds_alternative<LeaseState::live>(local_.value)) return false;
  if (!connectedNow()) {
    end();
    return false;
  }
  if (released != nullptr) reclaimed_ = true;
  local_ = {LeaseState::claimed{actionId}};
  return true;
}

bool ActionLease::release(const std::string& refusedActionId) {
  if (authority_) return authority_->release(refusedActionId);
  const auto* claimed = std::get_if<LeaseState::claimed>(&local_.value);
  if (claimed == nullptr || claimed->actionId != refusedActionId) return false;
  local_ = {LeaseState::released{refusedActionId}};
  return true;
}

void ActionLease::end() {
  connected_ = nullptr;
  if (authority_) {
    authority_->end();
    return;
  }
  if (const auto* claimed = std::get_if<LeaseState::claimed>(&local_.value)) {
    local_ = {LeaseState::ended{claimed->actionId}};
  } else if (!std::holds_alternative<LeaseState::ended>(local_.value)) {
    local_ = {LeaseState::ended{std::nullopt}};
  }
}

void ActionLease::writes(const std::string& text) {
  if (authority_) authority_->writes(text);
}

VelunorCore::Aim ActionLease::aim(const ClearedTarget& target, const CapturedContext& context,
                                  const ContextGrant& grant) {
  VelunorCore::Aim answer{VelunorCore::Aim::planned{}};
  if (authority_) {
    answer = authority_->aim(target.target, context, !grant.omission.has_value());
    if (std::holds_alternative<VelunorCore::Aim::refused>(answer.value)) return answer;
  }
  if (!aimed_) aimed_ = target;
  return answer;
}

}  // namespace VelunorAgent
