#include "velunor/features/bar/host/level_gate.hpp"

namespace velunor::features::bar::host {

void LevelGate::level(float value) {
  std::lock_guard lock(mutex_);
  if (open_) port_->level(value);
}

void LevelGate::set_open(bool open) {
  std::lock_guard lock(mutex_);
  const bool closing = open_ && !open;
  open_ = open;
  if (closing) port_->level(0.0F);
}

}  // namespace velunor::features::bar::host
