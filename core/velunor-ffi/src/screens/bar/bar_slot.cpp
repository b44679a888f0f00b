#include "velunor/ffi/screens/bar/bar_slot.hpp"

#include <utility>

namespace velunor::ffi::screens {

boost::asio::awaitable<void> SessionScreenLink::drained() const {
  return std::visit([](const auto& screen) { return screen.link.drained(); }, value);
}

void BarSlot::install(SessionScreenLink link) {
  // The earlier link goes once the lock is let go: its pump may close, and
  // nothing of that runs under the slot's mutex.
  std::optional<SessionScreenLink> released;
  std::lock_guard lock(mutex_);
  if (link_) released.emplace(std::move(*link_));
  link_.emplace(std::move(link));
}

bool BarSlot::install_if_empty(SessionScreenLink link) {
  // Declared before the lock, so a refused link goes after it is let go.
  std::optional<SessionScreenLink> refused;
  std::lock_guard lock(mutex_);
  if (link_) {
    refused.emplace(std::move(link));
    return false;
  }
  link_.emplace(std::move(link));
  return true;
}

std::optional<SessionScreenLink> BarSlot::link() const {
  std::lock_guard lock(mutex_);
  return link_;
}

}  // namespace velunor::ffi::screens
