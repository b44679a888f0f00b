#include "VelunorPlatform/Workspace/desktop_events.hpp"

#include <vector>

namespace VelunorPlatform {

DesktopEventHub::DesktopEventHub() : deliver_([](std::function<void()> call) { call(); }) {}

DesktopEvents::Token DesktopEventHub::watch(DesktopEvent event, std::function<void()> handler) {
  watches_[++next_] = {event, std::make_shared<std::function<void()>>(std::move(handler))};
  return next_;
}

void DesktopEventHub::unwatch(Token token) { watches_.erase(token); }

void DesktopEventHub::tell(DesktopEvent event) {
  // Taken first: a handler may start or end watches, its own among them,
  // and one whose watch ended before its turn is not called.
  std::vector<std::weak_ptr<std::function<void()>>> called;
  for (const auto& [token, watch] : watches_)
    if (watch.event == event) called.push_back(watch.handler);
  for (auto& weak : called)
    deliver_([weak = std::move(weak)] {
      if (const auto handler = weak.lock()) (*handler)();
    });
}

}  // namespace VelunorPlatform
