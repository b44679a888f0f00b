#include "velunor/ffi/screens/parts/session_ends.hpp"

#include <utility>

namespace velunor::ffi::screens {

bool SessionEnds::set(std::weak_ptr<CoreSessionEnds> core) {
  std::lock_guard lock(mutex_);
  if (filled_) return false;
  filled_ = true;
  core_ = std::move(core);
  return true;
}

void SessionEnds::end(std::span<const SessionEndKind> ends) const {
  if (ends.empty()) return;
  std::shared_ptr<CoreSessionEnds> core;
  {
    std::lock_guard lock(mutex_);
    core = core_.lock();
  }
  if (!core) return;
  for (const auto kind : ends) {
    switch (kind) {
      case SessionEndKind::reliability:
        core->end_reliability();
        break;
      case SessionEndKind::signedOut:
        core->signed_out();
        break;
    }
  }
}

}  // namespace velunor::ffi::screens
