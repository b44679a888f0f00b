#include "velunor/features/testing/screens.hpp"

#include <utility>

namespace velunor::features::testing {

void CounterScreen::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>&) {
  count_ += input.delta;
  if (input.delta != 0) ++handled_;
  if (input.reply) (void)input.reply->send(count_);
}

void GateScreen::input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>&) {
  if (input.entered) input.entered->count_down();
  if (input.release) input.release->wait();
  ++inputs_;
  locale_revision_ = facts.locale_revision;
}

GateScreen::State GateScreen::state(const context::ContextFacts& facts) const {
  return State{inputs_, locale_revision_, facts.locale_revision, facts.local_preferences.hold_key()};
}

void Effects::hold(screen::Inbox<EffectInput> inbox) {
  std::lock_guard lock(mutex_);
  held_.push_back(std::move(inbox));
}

std::size_t Effects::running() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

void Effects::answer(std::int64_t value) {
  std::optional<screen::Inbox<EffectInput>> oldest;
  {
    std::lock_guard lock(mutex_);
    if (held_.empty()) return;
    oldest.emplace(std::move(held_.front()));
    held_.erase(held_.begin());
  }
  oldest->send(EffectInput{EffectInput::Answer{value}});
}

void EffectScreen::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>& inbox) {
  if (std::holds_alternative<Input::Start>(input.what)) {
    ++state_.started;
    effects_->hold(inbox);
  } else {
    ++state_.answered;
    state_.sum += std::get<Input::Answer>(input.what).value;
  }
}

void OrderScreen::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>&) {
  ++state_.received;
  std::uint64_t& next = next_[input.sender];
  if (input.sequence != next) ++state_.out_of_order;
  next = input.sequence + 1;
}

}  // namespace velunor::features::testing
