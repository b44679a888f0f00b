#pragma once

#include <functional>
#include <memory>
#include <string>

#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPlatform {

// A serial queue over the main queue's background pool: its work runs one
// task at a time, in submission order, on whichever pool thread is free.
// Work already submitted still runs after the queue object is gone.
class SerialQueue {
 public:
  SerialQueue(MainQueue& queue, std::string label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const noexcept { return label_; }
  // Runs the work after all the work submitted before it.
  void async(std::move_only_function<void()> work);

 private:
  struct Strand;
  std::string label_;
  std::unique_ptr<Strand> strand_;
};

}  // namespace VelunorPlatform
