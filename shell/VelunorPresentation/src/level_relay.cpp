#include "level_relay.hpp"

namespace VelunorPresentation {

void LevelRelay::level(float value) {
  {
    std::lock_guard lock(mutex_);
    latest_ = value;
    if (scheduled_) return;
    scheduled_ = true;
  }
  main_.post([self = shared_from_this()] { self->flush(); });
}

void LevelRelay::flush() {
  std::optional<float> value;
  {
    std::lock_guard lock(mutex_);
    value = latest_;
    latest_.reset();
    scheduled_ = false;
  }
  if (value) show_(*value);
}

}  // namespace VelunorPresentation
