#include "ports/told_changes.hpp"

#include <atomic>

namespace VelunorCore::testing {

namespace {

std::atomic<void (*)()> route{nullptr};

}  // namespace

void tellChange() {
  if (const auto teller = route.load(std::memory_order_acquire)) teller();
}

void routeChanges(void (*teller)()) { route.store(teller, std::memory_order_release); }

}  // namespace VelunorCore::testing
