#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "velunor/audio/watch_sender.hpp"

namespace velunor::audio::microphone {

// Counts the changes of the input list that the shell reports, publishing
// the count (0 at creation) into a watch value; a receiver that sees a new
// count reads the list again.
class InputsListener {
 public:
  explicit InputsListener(std::shared_ptr<WatchSender<std::uint64_t>> sender) noexcept : sender_(std::move(sender)) {}

  // Adds one to the count and wakes every receiver. Any thread may call it.
  void changed();

 private:
  std::shared_ptr<WatchSender<std::uint64_t>> sender_;
  std::mutex mutex_;
  std::uint64_t count_ = 0;
};

}  // namespace velunor::audio::microphone
