#include "velunor/features/bar/host/level_gate.hpp"

namespace velunor::features::bar::host {

void LevelGate::level(float value, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (open_ && generation_ == generation) port_->level(value);
}

void LevelGate::set(bool open, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  const bool closing = open_ && !open;
  open_ = open;
  generation_ = generation;
  if (closing) port_->level(0.0F);
}

}  // namespace velunor::features::bar::host
