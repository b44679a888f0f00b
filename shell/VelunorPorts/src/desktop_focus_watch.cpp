#include "VelunorPorts/desktop_focus_watch.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

DesktopFocusWatch::~DesktopFocusWatch() {
  if (!held_ || queue_->isMain()) return;
  queue_->post([watch = std::move(held_->watch)] {});
}

bool DesktopFocusWatch::observesElement() {
  if (!held_) return false;
  return onMain(*queue_, [&] { return held_->watch->observesElement(); });
}

void DesktopFocusWatch::stop() {
  if (!held_) return;
  onMain(*queue_, [&] { held_->watch->stop(); });
}

}  // namespace VelunorPorts
