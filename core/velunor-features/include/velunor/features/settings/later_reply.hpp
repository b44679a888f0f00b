#pragma once

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

// The answer the shell gives later, on any thread, to a screen that asked
// for it, and whether that screen still waits for it: a shell that knows
// nobody waits any more can spare the user a panel or a question.
namespace velunor::features::settings {

template <typename Value>
class LaterReply {
 public:
  using Deliver = std::move_only_function<void(Value)>;
  using Waiting = std::move_only_function<bool() const>;

  LaterReply() = default;
  // A reply whose asker waits for as long as the reply lives.
  template <typename F>
    requires std::invocable<F&, Value> && (!std::same_as<std::remove_cvref_t<F>, LaterReply>)
  LaterReply(F deliver) : deliver_(std::move(deliver)) {}  // NOLINT(google-explicit-constructor)
  LaterReply(Deliver deliver, Waiting waiting) : deliver_(std::move(deliver)), waiting_(std::move(waiting)) {}

  void operator()(Value value) { deliver_(std::move(value)); }
  // False once the asker stopped waiting: an answer then reaches nobody.
  bool waits() const { return !waiting_ || waiting_(); }
  explicit operator bool() const noexcept { return static_cast<bool>(deliver_); }

 private:
  Deliver deliver_;
  Waiting waiting_;
};

}  // namespace velunor::features::settings
