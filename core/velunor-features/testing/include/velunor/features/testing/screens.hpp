#pragma once

#include <cstddef>
#include <cstdint>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "velunor/async/oneshot.hpp"
#include "velunor/features/context/local_preferences.hpp"
#include "velunor/features/screen/inbox.hpp"

// Small screens of the tests' own, each showing one side of the runtime.
namespace velunor::features::testing {

// Counts down its latch when destroyed: tells a test that what held it is gone.
class DropSignal {
 public:
  explicit DropSignal(std::shared_ptr<std::latch> gone) : gone_(std::move(gone)) {}
  DropSignal(const DropSignal&) = delete;
  DropSignal& operator=(const DropSignal&) = delete;
  ~DropSignal() { gone_->count_down(); }

 private:
  std::shared_ptr<std::latch> gone_;
};

// Adds its delta; answers the new count through `reply` when there is one.
// `carried` goes with the input, handled or not.
struct CounterInput {
  std::int64_t delta = 0;
  std::optional<async::oneshot::Sender<std::int64_t>> reply;
  std::shared_ptr<DropSignal> carried;
};

inline CounterInput add(std::int64_t delta) {
  CounterInput input;
  input.delta = delta;
  return input;
}

struct CounterState {
  std::int64_t count = 0;
  std::uint64_t handled = 0;  // inputs handled whose delta was not 0
  friend bool operator==(const CounterState&, const CounterState&) = default;
};

class CounterScreen {
 public:
  using Input = CounterInput;
  using State = CounterState;

  // `lifetime` goes with the screen object.
  explicit CounterScreen(std::int64_t start = 0, std::shared_ptr<DropSignal> lifetime = nullptr)
      : count_(start), lifetime_(std::move(lifetime)) {}

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts&) const { return State{count_, handled_}; }

 private:
  std::int64_t count_;
  std::uint64_t handled_ = 0;
  std::shared_ptr<DropSignal> lifetime_;
};

// Counts its inputs; an input with a gate counts down `entered` and then
// waits for `release`, so a test can act while the input is being handled.
// Its state shows the context facts the host gave it.
struct GateInput {
  std::shared_ptr<std::latch> entered;
  std::shared_ptr<std::latch> release;
  std::shared_ptr<DropSignal> carried;
};

struct GateState {
  std::uint64_t inputs = 0;
  std::uint64_t locale_revision = 0;        // of the facts the last input was handled with
  std::uint64_t shown_locale_revision = 0;  // of the facts the state was derived from
  std::optional<context::HoldKey> hold_key;
  friend bool operator==(const GateState&, const GateState&) = default;
};

class GateScreen {
 public:
  using Input = GateInput;
  using State = GateState;

  // `lifetime` goes with the screen object.
  explicit GateScreen(std::shared_ptr<DropSignal> lifetime = nullptr) : lifetime_(std::move(lifetime)) {}

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts& facts) const;

 private:
  std::uint64_t inputs_ = 0;
  std::uint64_t locale_revision_ = 0;
  std::shared_ptr<DropSignal> lifetime_;
};

// Effects that answer later: `start` keeps a copy of the inbox in the shared
// effects box, and the test answers through it when it likes.
struct EffectInput {
  struct Start {};
  struct Answer {
    std::int64_t value = 0;
  };
  std::variant<Start, Answer> what;
};

struct EffectState {
  std::uint64_t started = 0;
  std::uint64_t answered = 0;
  std::int64_t sum = 0;
  friend bool operator==(const EffectState&, const EffectState&) = default;
};

// The running effects of an effect screen: the inbox copies they hold.
class Effects {
 public:
  void hold(screen::Inbox<EffectInput> inbox);
  std::size_t running() const;
  // The oldest effect sends its answer and ends, releasing its copy.
  void answer(std::int64_t value);

 private:
  mutable std::mutex mutex_;
  std::vector<screen::Inbox<EffectInput>> held_;
};

class EffectScreen {
 public:
  using Input = EffectInput;
  using State = EffectState;

  EffectScreen(std::shared_ptr<Effects> effects, std::shared_ptr<DropSignal> lifetime = nullptr)
      : effects_(std::move(effects)), lifetime_(std::move(lifetime)) {}

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts&) const { return state_; }

 private:
  std::shared_ptr<Effects> effects_;
  std::shared_ptr<DropSignal> lifetime_;
  State state_;
};

// Inputs of several senders, each numbered from 0 by its sender: counts them
// and every input that did not come right after its sender's previous one.
struct OrderInput {
  std::uint32_t sender = 0;
  std::uint64_t sequence = 0;
};

struct OrderState {
  std::uint64_t received = 0;
  std::uint64_t out_of_order = 0;
  friend bool operator==(const OrderState&, const OrderState&) = default;
};

class OrderScreen {
 public:
  using Input = OrderInput;
  using State = OrderState;

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts&) const { return state_; }

 private:
  std::map<std::uint32_t, std::uint64_t> next_;
  State state_;
};

}  // namespace velunor::features::testing
