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

  // Blocks until a read has hopped to main and waits there (false at a
  // limit only a failing test reaches). Called on main, a read found waiting
  // keeps waiting: whether it was asked before or after the call.
  bool waitForAReadOnMain() const;

 private:
  VelunorPlatform::MainQueue& main_;
  // Touched on main only.
  BarLocalValues values_;
  mutable std::mutex mutex_;
  mutable std::condition_variable told_;
  std::size_t asked_ = 0;
  std::size_t answered_ = 0;
};

}  // namespace VelunorCore::testing
