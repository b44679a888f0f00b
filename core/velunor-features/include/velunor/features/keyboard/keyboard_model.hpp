#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velunor/features/bar/bar_effect.hpp"
#include "velunor/features/bar/bar_input.hpp"
#include "velunor/features/bar/bar_model.hpp"
#include "velunor/features/keyboard/records.hpp"
#include "velunor/session/session/trigger.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::keyboard {

// Where the dictation key's press stands.
enum class HoldState : std::uint8_t {
  Idle,
  // The key was let go early: the dictation goes on until the next tap.
  TapToFinish,
  Holding,
};

// The keyboard's two short timers; each lasts 3 seconds.
enum class KeyboardTimer : std::uint8_t { CancelOffer = 0, InsertedNotice = 1 };

// One message to the keyboard's reducer.
struct KeyboardInput {
  // A session event, or the answer of one of the bar's own effects.
  struct Bar {
    bar::BarInput input;
    friend bool operator==(const Bar&, const Bar&) = default;
  };
  struct Facts {
    KeyboardFacts facts;
    friend bool operator==(const Facts&, const Facts&) = default;
  };
  struct TimerFired {
    KeyboardTimer timer = KeyboardTimer::CancelOffer;
    std::uint64_t generation = 0;
    friend bool operator==(const TimerFired&, const TimerFired&) = default;
  };
  struct HomeDown {
    friend bool operator==(const HomeDown&, const HomeDown&) = default;
  };
  struct HomeUp {
    bool held = false;
    friend bool operator==(const HomeUp&, const HomeUp&) = default;
  };
  struct HomeCancel {
    friend bool operator==(const HomeCancel&, const HomeCancel&) = default;
  };
  // The key's screen was left; a press or a dictation may still be going on.
  struct HomeLeft {
    friend bool operator==(const HomeLeft&, const HomeLeft&) = default;
  };

  velunor::protocol::OneOf<Bar, Facts, TimerFired, HomeDown, HomeUp, HomeCancel, HomeLeft> value;

  friend bool operator==(const KeyboardInput&, const KeyboardInput&) = default;
};

// What the reducer asks its host to run, in list order.
struct KeyboardEffect {
  // An effect of the embedded bar; never its expiries, which the keyboard
  // keeps to itself.
  struct Bar {
    bar::BarEffect effect;
    friend bool operator==(const Bar&, const Bar&) = default;
  };
  struct Began {
    KeyboardPress press;
    friend bool operator==(const Began&, const Began&) = default;
  };
  struct HoldBegan {
    session::HoldIntent intent = session::HoldIntent::dictate;
    friend bool operator==(const HoldBegan&, const HoldBegan&) = default;
  };
  struct HoldEnded {
    friend bool operator==(const HoldEnded&, const HoldEnded&) = default;
  };
  struct HoldCancelled {
    friend bool operator==(const HoldCancelled&, const HoldCancelled&) = default;
  };
  struct StartTimer {
    KeyboardTimer timer = KeyboardTimer::CancelOffer;
    std::uint64_t generation = 0;
    friend bool operator==(const StartTimer&, const StartTimer&) = default;
  };
  struct CountDictation {
    friend bool operator==(const CountDictation&, const CountDictation&) = default;
  };

  velunor::protocol::OneOf<Bar, Began, HoldBegan, HoldEnded, HoldCancelled, StartTimer, CountDictation> value;

  friend bool operator==(const KeyboardEffect&, const KeyboardEffect&) = default;
};

// The phone keyboard's logic. The dictation bar's model runs inside it and
// folds the session's events; the keyboard adds the dictation key's
// press-and-hold, two short timers and the frames that say why it cannot
// dictate, and draws its own small frame from what the bar would draw. Like
// the bar it reads no clock or port and holds no lock.
class KeyboardModel {
 public:
  using Effects = std::vector<KeyboardEffect>;

  explicit KeyboardModel(bool set_up) : set_up_(set_up) {}

  // Stores `local` (read for this input) first, then folds the input.
  Effects reduce(const KeyboardInput& input, const KeyboardLocalValues& local);

  // What the keyboard draws now.
  KeyboardFrame frame() const;
  // Why the keyboard cannot dictate, when it cannot.
  std::optional<KeyboardFrame> blocked_frame() const;
  static KeyboardFrame ready(std::uint32_t dictations);
  static KeyboardFrame off_frame(KeyboardFrameName name, std::string headline, std::string detail, KeyboardOpen open);

  HoldState hold() const noexcept { return hold_; }

 private:
  // Folds a bar input through the embedded bar; its expiries are kept
  // instead of run, as the keyboard shows no timed bar frames.
  void bar(const bar::BarInput& input, Effects& effects);
  void bar_input(const bar::BarInput& input, Effects& effects);
  void fire_pending_expiry(Effects& effects);
  void start_timer(KeyboardTimer timer, Effects& effects);
  void home_down(Effects& effects);
  std::optional<KeyboardFrame> notice_frame() const;

  bar::BarModel bar_;
  std::optional<std::uint64_t> pending_expiry_;
  KeyboardLocalValues local_{};
  std::array<std::uint64_t, 2> timer_generations_{};
  bool set_up_ = false;
  bool cancel_offered_ = false;
  bool inserted_shown_ = false;
  bool home_used_ = false;
  HoldState hold_ = HoldState::Idle;
};

}  // namespace velunor::features::keyboard
