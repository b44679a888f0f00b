#pragma once

// The shell's objects as a test lends them to the core, under references of
// their own: the test keeps its objects, and still sees when the core let go
// of every one it was lent. A client the test closed lets its ports go on its
// own threads, after the close returned; a test that counts the handle
// tables next must not start while they are still on their way out.

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include "ports/told_changes.hpp"

namespace VelunorCore::testing {

class LentPorts {
 public:
  // `port` as lent: the core's copies share one count, and the last of them
  // to go drops the reference it held and tells the test's waits.
  template <class Port>
  std::shared_ptr<Port> lend(std::shared_ptr<Port> port) const {
    count_->fetch_add(1, std::memory_order_relaxed);
    Port* const object = port.get();
    return std::shared_ptr<Port>(object, [port = std::move(port), count = count_](Port*) mutable {
      port.reset();
      count->fetch_sub(1, std::memory_order_acq_rel);
      tellChange();
    });
  }

  // How many of the objects lent the core still holds.
  std::size_t stillHeld() const { return count_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<std::size_t>> count_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace VelunorCore::testing
