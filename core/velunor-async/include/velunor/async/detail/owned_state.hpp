#pragma once

#include <memory>
#include <utility>

namespace velunor::async::detail {

// A move-only owner of shared state that tells the state when it lets go: on
// destruction, when assigned over, or on reset(). disarm() lets go silently.
template <typename State, void (*Release)(const std::shared_ptr<State>&)>
class OwnedState {
 public:
  OwnedState() noexcept = default;
  explicit OwnedState(std::shared_ptr<State> state) noexcept : state_(std::move(state)) {}
  OwnedState(OwnedState&& other) noexcept : state_(std::move(other.state_)) {}
  OwnedState& operator=(OwnedState&& other) noexcept {
    if (this != &other) {
      reset();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OwnedState() { reset(); }

  void reset() {
    if (auto state = std::move(state_)) Release(state);
  }
  void disarm() noexcept { state_.reset(); }

  explicit operator bool() const noexcept { return state_ != nullptr; }
  State* operator->() const noexcept { return state_.get(); }
  const std::shared_ptr<State>& shared() const noexcept { return state_; }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velunor::async::detail
