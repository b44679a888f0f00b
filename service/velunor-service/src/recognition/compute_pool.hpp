#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace velunor::service::recognition {

// The threads a speech model's arithmetic is split over, shared by every
// transcription that runs on the model at once. A part is run by whichever
// thread is free, the calling one included, so that two sessions'
// transcriptions share the threads rather than queueing behind each other.
// A thread with no part to run waits a moment for the next (the decoder
// hands out a few dozen small splits per token) and then sleeps until work
// comes: it never spins while nothing is decoded, so a busy computer loses
// no time to it.
class ComputePool {
 public:
  // `threads` counts the caller's own: a pool of one runs everything on
  // the caller.
  explicit ComputePool(int threads);
  ~ComputePool();
  ComputePool(const ComputePool&) = delete;
  ComputePool& operator=(const ComputePool&) = delete;

  int threads() const noexcept;
  // Runs `part(i)` for each i below `parts`, on the pool's threads and the
  // caller's; returns once every part has run.
  void run(std::size_t parts, const std::function<void(std::size_t)>& part) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velunor::service::recognition
