#include "velunor/ffi/screens/bar/bar_slot.hpp"

#include <utility>

namespace velunor::ffi::screens {

boost::asio::awaitable<void> SessionScreenLink::drained() const { return std::get<Bar>(value).link.drained(); }

void BarSlot::install(SessionScreenLink link) {
  // The earlier link goes once the lock is let go: its pump may close, and
  // nothing of that runs under the slot's mutex.
  std::optional<SessionScreenLink> released;
  std::lock_guard lock(mutex_);
  if (link_) released.emplace(std::move(*link_));
  link_.emplace(std::move(link));
}

std::optional<SessionScreenLink> BarSlot::link() const {
  std::lock_guard lock(mutex_);
  return link_;
}

}  // namespace velunor::ffi::screens
