#include "VelunorPorts/mac_focus_watch.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

MacFocusWatch::~MacFocusWatch() {
  if (!held_ || queue_->isMain()) return;
  queue_->post([watch = std::move(held_->watch)] {});
}

bool MacFocusWatch::observesElement() {
  if (!held_) return false;
  return onMain(*queue_, [&] { return held_->watch->observesElement(); });
}

void MacFocusWatch::stop() {
  if (!held_) return;
  onMain(*queue_, [&] { held_->watch->stop(); });
}

}  // namespace VelunorPorts
