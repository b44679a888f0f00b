#pragma once

// The bar's stored values as the application keeps them: a preference set
// that belongs to the main thread. The bar's host reads it from a core
// thread, so each read hops to main and waits there.

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "VelunorCore/generated/bar_ports_objects.hpp"

namespace VelunorPlatform {
class MainQueue;
}

namespace VelunorCore::testing {

class MainThreadBarChoices final : public BarChoices {
 public:
  explicit MainThreadBarChoices(VelunorPlatform::MainQueue& main);

  BarLocalValues read() override;

  // Only on main, as the shell's settings write them.
  void setEdge(BarEdge edge);

  // The reads asked so far, counted before each hops to main; blocks until
  // more than `count` were asked (false at a limit only a failing test
  // reaches).
  std::size_t asked() const;
  bool waitForAskedBeyond(std::size_t count) const;

 private:
  VelunorPlatform::MainQueue& main_;
  // Touched on main only.
  BarLocalValues values_;
  mutable std::mutex mutex_;
  mutable std::condition_variable told_;
  std::size_t asked_ = 0;
};

}  // namespace VelunorCore::testing
