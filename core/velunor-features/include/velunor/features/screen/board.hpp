#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "velunor/features/screen/state_observer.hpp"

namespace velunor::features::screen {

// A screen's published state, its revision (1 for the initial state, one more
// for each accepted publish) and its observers, which are only ever added.
// The lock is held only to copy, compare and swap; observers are told after
// it is released, so they may read the board from inside `changed`.
template <typename State>
class Board {
 public:
  explicit Board(State initial) : state_(std::move(initial)) {}
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  State state() const {
    std::lock_guard lock(mutex_);
    return state_;
  }

  std::uint64_t revision() const {
    std::lock_guard lock(mutex_);
    return revision_;
  }

  // Registers the observer and tells it the current revision on this thread.
  void observe(std::shared_ptr<StateObserver> observer) {
    std::uint64_t current = 0;
    {
      std::lock_guard lock(mutex_);
      observers_.push_back(observer);
      current = revision_;
    }
    observer->changed(current);
  }

  // An equal state is dropped without a word; a different one replaces the
  // current state under a new revision, and every observer is told it, in
  // registration order, on this thread.
  void publish(State next) {
    std::vector<std::shared_ptr<StateObserver>> told;
    std::uint64_t published = 0;
    {
      std::lock_guard lock(mutex_);
      if (next == state_) return;  // `next` goes once the lock is released
      std::swap(state_, next);     // the old state goes once the lock is released
      published = ++revision_;
      told = observers_;
    }
    for (auto& observer : told) {
      observer->changed(published);
      observer.reset();
    }
  }

 private:
  mutable std::mutex mutex_;
  State state_;
  std::vector<std::shared_ptr<StateObserver>> observers_;
  std::uint64_t revision_ = 1;
};

}  // namespace velunor::features::screen
