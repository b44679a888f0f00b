#include "VelunorAgent/TargetCapture/focus_watch.hpp"

#include <utility>

namespace VelunorAgent {

void FocusWatch::stop() {
  handler_ = nullptr;
  if (auto stopping = std::exchange(stopping_, nullptr)) stopping();
}

void FocusWatch::report(FocusChange change) {
  if (!handler_) return;
  if (change == FocusChange::textChanged) {
    // The handler may stop the watch, so it runs from a copy.
    auto handler = handler_;
    handler(change);
    return;
  }
  auto handler = std::exchange(handler_, nullptr);
  if (auto stopping = std::exchange(stopping_, nullptr)) stopping();
  handler(change);
}

}  // namespace VelunorAgent
