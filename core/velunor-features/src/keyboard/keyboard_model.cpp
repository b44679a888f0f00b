#include "velunor/features/keyboard/keyboard_model.hpp"

#include <type_traits>
#include <utility>

namespace velunor::features::keyboard {

namespace {

// The keyboard has no hold key, edge, words, clipboard or Escape of the
// desktop bar: only its sounds choice reaches the bar.
bar::BarLocalValues bar_values(const KeyboardLocalValues& local) {
  return bar::BarLocalValues{.hold_key = std::nullopt,
                             .replacement = bar::ReplacementShortcut{bar::ReplacementShortcut::unavailable{}},
                             .sounds = local.sounds,
                             .edge = bar::BarEdge::bottom,
                             .shows_words = false,
                             .hides_when_idle = false,
                             .clipboard_consent = false,
                             .escape_cancels = false};
}

bool blocks_keyboard(const bar::BarDrawn& drawn) {
  const auto* failure = std::get_if<bar::BarDrawn::Failure>(&drawn.value);
  if (failure == nullptr) return false;
  switch (failure->code) {
    case bar::BarFailure::MicrophoneBlocked:
    case bar::BarFailure::NotPermitted:
    case bar::BarFailure::SignedOut:
    case bar::BarFailure::UpdateRequired:
      return true;
    default:
      return false;
  }
}

bool is_success(const bar::BarInput& input) {
  const auto* phase = std::get_if<bar::BarInput::Phase>(&input.value);
  if (phase == nullptr) return false;
  const auto* completed = std::get_if<session::DictationPhase::Completed>(&phase->phase.value);
  return completed != nullptr && completed->outcome == protocol::generated::SessionOutcome::Applied;
}

bool is_listening_phase(const bar::BarInput& input) {
  const auto* phase = std::get_if<bar::BarInput::Phase>(&input.value);
  return phase != nullptr && std::holds_alternative<session::DictationPhase::Listening>(phase->phase.value);
}

}  // namespace

KeyboardModel::Effects KeyboardModel::reduce(const KeyboardInput& input, const KeyboardLocalValues& local) {
  local_ = local;
  Effects effects;
  std::visit(
      [&](const auto& which) {
        using I = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<I, KeyboardInput::Bar>) {
          bar_input(which.input, effects);
        } else if constexpr (std::is_same_v<I, KeyboardInput::Facts>) {
          const bool changed = set_up_ != which.facts.set_up;
          set_up_ = which.facts.set_up;
          // A blocking notice waits for the facts to change; once they have,
          // it gives way to whatever the keyboard draws next.
          if (changed && blocks_keyboard(bar_.drawn())) {
            inserted_shown_ = false;
            fire_pending_expiry(effects);
          }
        } else if constexpr (std::is_same_v<I, KeyboardInput::TimerFired>) {
          if (which.generation != timer_generations_[static_cast<std::size_t>(which.timer)]) return;
          if (which.timer == KeyboardTimer::CancelOffer) {
            cancel_offered_ = bar_.drawn().is<bar::BarDrawn::Writing>();
          } else {
            inserted_shown_ = false;
          }
        } else if constexpr (std::is_same_v<I, KeyboardInput::HomeDown>) {
          home_down(effects);
        } else if constexpr (std::is_same_v<I, KeyboardInput::HomeUp>) {
          if (hold_ == HoldState::Holding && !which.held) {
            hold_ = HoldState::TapToFinish;
          } else if (hold_ != HoldState::Idle) {
            hold_ = HoldState::Idle;
            effects.push_back({KeyboardEffect::HoldEnded{}});
          }
        } else if constexpr (std::is_same_v<I, KeyboardInput::HomeCancel>) {
          if (hold_ == HoldState::Holding) {
            hold_ = HoldState::Idle;
            effects.push_back({KeyboardEffect::HoldCancelled{}});
          }
        } else if constexpr (std::is_same_v<I, KeyboardInput::HomeLeft>) {
          if (hold_ == HoldState::Holding) {
            hold_ = HoldState::Idle;
            effects.push_back({KeyboardEffect::HoldCancelled{}});
          } else if (hold_ == HoldState::TapToFinish && home_used_) {
            hold_ = HoldState::Idle;
            effects.push_back({KeyboardEffect::HoldEnded{}});
          }
        }
      },
      input.value);
  return effects;
}

void KeyboardModel::bar(const bar::BarInput& input, Effects& effects) {
  for (auto& effect : bar_.reduce(input, bar_values(local_))) {
    if (const auto* expire = std::get_if<bar::BarEffect::Expire>(&effect.value)) {
      pending_expiry_ = expire->generation;
    } else if (std::holds_alternative<bar::BarEffect::CancelExpiry>(effect.value)) {
      pending_expiry_.reset();
    } else {
      effects.push_back({KeyboardEffect::Bar{std::move(effect)}});
    }
  }
}

void KeyboardModel::bar_input(const bar::BarInput& input, Effects& effects) {
  if (is_listening_phase(input)) inserted_shown_ = false;
  const bool success = is_success(input);
  const bool was_active = bar_.drawn().is_dictation();
  const bool was_writing = bar_.drawn().is<bar::BarDrawn::Writing>();
  bar(input, effects);
  const bar::BarDrawn& now = bar_.drawn();
  if (was_active && !now.is_dictation()) hold_ = HoldState::Idle;
  if (now.is<bar::BarDrawn::Writing>()) {
    // "Cancel" waits a moment after writing begins, so that the release of
    // the key is not taken for a tap on it.
    if (!was_writing) {
      cancel_offered_ = false;
      start_timer(KeyboardTimer::CancelOffer, effects);
    }
  } else {
    cancel_offered_ = false;
  }
  if (success && (now.is_rest() || now.is<bar::BarDrawn::TemplateNoteFrame>())) {
    inserted_shown_ = true;
    start_timer(KeyboardTimer::InsertedNotice, effects);
  }
}

void KeyboardModel::fire_pending_expiry(Effects& effects) {
  if (!pending_expiry_) return;
  const std::uint64_t generation = *pending_expiry_;
  pending_expiry_.reset();
  bar(bar::BarInput{bar::BarInput::Expired{generation}}, effects);
}

void KeyboardModel::start_timer(KeyboardTimer timer, Effects& effects) {
  const std::uint64_t generation = ++timer_generations_[static_cast<std::size_t>(timer)];
  effects.push_back({KeyboardEffect::StartTimer{timer, generation}});
}

void KeyboardModel::home_down(Effects& effects) {
  switch (hold_) {
    case HoldState::Idle:
      if (blocked_frame() || bar_.drawn().is_dictation()) return;
      inserted_shown_ = false;
      fire_pending_expiry(effects);
      home_used_ = true;
      effects.push_back({KeyboardEffect::CountDictation{}});
      effects.push_back({KeyboardEffect::Began{KeyboardPress{KeyboardPressSource::home, std::nullopt}}});
      effects.push_back({KeyboardEffect::HoldBegan{session::HoldIntent::dictate}});
      hold_ = HoldState::Holding;
      return;
    case HoldState::TapToFinish:
      return;
    case HoldState::Holding:
      // A second press while one is held is not a new dictation: the held
      // one is given up.
      hold_ = HoldState::Idle;
      effects.push_back({KeyboardEffect::HoldCancelled{}});
      return;
  }
}

}  // namespace velunor::features::keyboard
