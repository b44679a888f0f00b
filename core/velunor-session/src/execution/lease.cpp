#include "velunor/session/execution/lease.hpp"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "velunor/protocol/bundled/reliability_applications.hpp"
#include "velunor/session/target/ascii_case.hpp"

namespace velunor::session::execution {

namespace {

namespace generated = protocol::generated;

}  // namespace

std::ostream& operator<<(std::ostream& out, const Aim& aim) {
  if (std::holds_alternative<Aim::Planned>(aim.value)) return out << "Planned";
  if (const auto* plain = std::get_if<Aim::Plain>(&aim.value)) return out << "Plain(" << plain->text.text() << ')';
  return out << "Refused";
}

ActionLease::ActionLease(bool clipboard, RetargetHook retarget_hook, std::uint32_t key_presses, LiveCheck live_check)
    : live_check_(std::move(live_check)),
      retarget_hook_(std::move(retarget_hook)),
      key_presses_(key_presses),
      clipboard_(clipboard) {}

ActionLease::ActionLease(ActionLease&& other) noexcept
    : state_(std::move(other.state_)),
      aimed_(std::move(other.aimed_)),
      held_(std::move(other.held_)),
      written_(std::move(other.written_)),
      verdict_(std::move(other.verdict_)),
      live_check_(std::move(other.live_check_)),
      re_claimed_(other.re_claimed_),
      template_dropped_(other.template_dropped_),
      retarget_hook_(std::move(other.retarget_hook_)),
      continuation_check_(std::move(other.continuation_check_)),
      key_presses_(other.key_presses_),
      clipboard_(other.clipboard_) {}

ActionLease ActionLease::make(bool clipboard, RetargetHook retarget_hook, std::uint32_t key_presses,
                              LiveCheck live_check) {
  return ActionLease(clipboard, std::move(retarget_hook), key_presses, std::move(live_check));
}

ActionLease ActionLease::continuing(ActionLease lease, ContinuationCheck check) {
  lease.continuation_check_ = std::move(check);
  return lease;
}

LeaseState ActionLease::state() const {
  const std::lock_guard guard(mutex_);
  return state_;
}

bool ActionLease::claimed() const {
  const std::lock_guard guard(mutex_);
  if (std::holds_alternative<LeaseState::Claimed>(state_.value)) return true;
  const auto* ended = std::get_if<LeaseState::Ended>(&state_.value);
  return ended != nullptr && ended->claimed.has_value();
}

bool ActionLease::is_live() const {
  const std::lock_guard guard(mutex_);
  if (std::holds_alternative<LeaseState::Live>(state_.value) ||
      (std::holds_alternative<LeaseState::Released>(state_.value) && !re_claimed_)) {
    return live_check_ && live_check_();
  }
  return false;
}

bool ActionLease::claim_live(const generated::ActionId& action_id) {
  if (live_check_ && live_check_()) {
    state_.value = LeaseState::Claimed{action_id};
    return true;
  }
  end_locked();
  return false;
}

bool ActionLease::claim(const generated::ActionId& action_id) {
  const std::lock_guard guard(mutex_);
  if (std::holds_alternative<LeaseState::Live>(state_.value)) {
    return claim_live(action_id);
  }
  const auto* released = std::get_if<LeaseState::Released>(&state_.value);
  if (released != nullptr && released->action_id == action_id && !re_claimed_) {
    const bool won = claim_live(action_id);
    re_claimed_ = re_claimed_ || won;
    return won;
  }
  return false;
}

bool ActionLease::release(const generated::ActionId& action_id) {
  const std::lock_guard guard(mutex_);
  const auto* claimed_state = std::get_if<LeaseState::Claimed>(&state_.value);
  if (claimed_state == nullptr || claimed_state->action_id != action_id) {
    return false;
  }
  state_.value = LeaseState::Released{action_id};
  return true;
}

void ActionLease::end_locked() {
  std::optional<generated::ActionId> claimed_id;
  if (const auto* claimed_state = std::get_if<LeaseState::Claimed>(&state_.value)) {
    claimed_id = claimed_state->action_id;
  } else if (const auto* ended = std::get_if<LeaseState::Ended>(&state_.value)) {
    claimed_id = ended->claimed;
  }
  state_.value = LeaseState::Ended{std::move(claimed_id)};
  live_check_ = nullptr;
}

void ActionLease::end() {
  const std::lock_guard guard(mutex_);
  end_locked();
}

void ActionLease::writes(std::u16string text) {
  const std::lock_guard guard(mutex_);
  written_ = std::move(text);
}

std::optional<std::u16string> ActionLease::written() const {
  const std::lock_guard guard(mutex_);
  return written_;
}

Aim ActionLease::dropped_verdict() {
  template_dropped_ = true;
  return held_->alternative;
}

Aim ActionLease::aim(const target::ClearedTarget& target, generated::FieldState field_state) {
  // Asked before the lock: the check takes the session's own lock.
  if (continuation_check_ && field_state == generated::FieldState::unknown && continuation_check_(target)) {
    field_state = generated::FieldState::hasText;
  }
  const std::lock_guard guard(mutex_);
  if (verdict_) {
    return *verdict_;
  }
  Aim verdict;
  if (held_ && held_->preview) {
    const auto& identity = target.target().identity;
    if (!(identity.practice_field && identity.preview_field)) verdict = dropped_verdict();
  } else if (held_) {
    const std::string& bundle_id = target.target().facts.bundle_id;
    const auto app_class = protocol::bundled::ReliabilityApplications::classify(bundle_id).app_class;
    if (app_class == generated::ReliabilityAppClass::messaging || app_class == generated::ReliabilityAppClass::code ||
        app_class == generated::ReliabilityAppClass::terminal) {
      verdict = dropped_verdict();
    } else if (held_->how == generated::TemplateHow::automatic) {
      if (!(equal_ignoring_ascii_case(held_->bundle_id, bundle_id) && field_state == generated::FieldState::empty)) {
        verdict = dropped_verdict();
      }
    } else if (field_state == generated::FieldState::hasText) {
      verdict = dropped_verdict();
    }
  }
  if (!verdict.refused() && !aimed_) {
    aimed_ = target;
  }
  verdict_ = verdict;
  return verdict;
}

std::optional<target::ClearedTarget> ActionLease::aimed() const {
  const std::lock_guard guard(mutex_);
  return aimed_;
}

std::optional<target::ContextGrant> ActionLease::retarget(const target::ClearedTarget& target) const {
  if (!retarget_hook_) return std::nullopt;
  return retarget_hook_(target);
}

void ActionLease::hold_template(const std::optional<generated::TemplateOutcome>& outcome, std::string bundle_id) {
  std::optional<HeldTemplate> held;
  if (outcome) {
    HeldTemplate next{std::move(bundle_id), Aim{Aim::Refused{}}, outcome->template_id().text() == template_preview_id,
                      outcome->how()};
    if (!next.preview) {
      if (outcome->inserted() == generated::TemplateInserted::plain) {
        next.alternative = Aim{Aim::Planned{}};
      } else if (auto text = generated::ActionText::make(outcome->alternative().value())) {
        next.alternative = Aim{Aim::Plain{std::move(*text)}};
      }
    }
    held = std::move(next);
  }
  const std::lock_guard guard(mutex_);
  held_ = std::move(held);
  template_dropped_ = false;
  verdict_.reset();
  written_.reset();
}

Aim ActionLease::drop_template() {
  const std::lock_guard guard(mutex_);
  if (verdict_) {
    return *verdict_;
  }
  const Aim verdict = held_ ? dropped_verdict() : Aim{};
  verdict_ = verdict;
  return verdict;
}

bool ActionLease::template_dropped() const {
  const std::lock_guard guard(mutex_);
  return template_dropped_;
}

}  // namespace velunor::session::execution
