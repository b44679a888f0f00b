#include "VelunorPlatform/Simulated/window_server.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace VelunorPlatform::Simulated {
namespace {

// Where a tracking area is on screen: the view's visible rectangle when it
// follows it, else its own rectangle, both within the window's content.
Rect onScreenArea(const Window& window, const View& view, const TrackingArea& area) {
  const auto content = window.contentRect();
  const auto local = (area.options & TrackingOptions::inVisibleRect) != 0 ? view.visibleRect() : area.rect;
  return {content.x + view.frame().x + local.x, content.y + view.frame().y + local.y, local.width, local.height};
}

}  // namespace

WindowServer::~WindowServer() = default;

std::vector<const Window*> WindowServer::onScreen() const {
  std::vector<const Window*> front(order_.rbegin(), order_.rend());
  std::stable_sort(front.begin(), front.end(), [](const Window* a, const Window* b) { return a->level > b->level; });
  return front;
}

void WindowServer::record(WindowEvent::Kind kind, const Window& window, bool display, bool animate) {
  events_.push_back({kind, &window, window.frame(), display, animate});
  if (observer_) observer_();
}

void WindowServer::ordered(Window& window) {
  order_.erase(std::remove(order_.begin(), order_.end(), &window), order_.end());
  if (window.isVisible()) {
    order_.push_back(&window);
  } else if (key_ == &window) {
    key_ = nullptr;
  }
  record(window.isVisible() ? WindowEvent::Kind::shown : WindowEvent::Kind::hidden, window);
  retrack();
}

void WindowServer::framed(Window& window, bool display, bool animate) {
  record(WindowEvent::Kind::framed, window, display, animate);
  retrack();
}

void WindowServer::closed(Window& window) { record(WindowEvent::Kind::closed, window); }

void WindowServer::removed(Window& window) {
  order_.erase(std::remove(order_.begin(), order_.end(), &window), order_.end());
  if (key_ == &window) key_ = nullptr;
  std::erase_if(events_, [&](const WindowEvent& event) { return event.window == &window; });
  retrack();
}

bool WindowServer::activationRequested(Window& window) {
  if (key_ && key_ != &window) resign(*key_);
  key_ = &window;
  record(WindowEvent::Kind::becameKey, window);
  return true;
}

void WindowServer::movePointer(double x, double y) {
  pointer_ = {x, y};
  retrack();
}

void WindowServer::retrack() {
  // Which views have an area under the pointer; a window in front does not
  // hide the areas of those behind it, as areas that are active always
  // report regardless of what covers them. A crossing is counted per view,
  // so a view that installs its areas again while the pointer rests inside
  // hears nothing.
  std::map<const View*, std::weak_ptr<View>> now;
  if (pointer_) {
    for (const auto* window : order_) {
      const auto& view = window->contentView();
      if (!view) continue;
      for (const auto& area : view->trackingAreas()) {
        if ((area->options & TrackingOptions::mouseEnteredAndExited) == 0) continue;
        if (onScreenArea(*window, *view, *area).contains(pointer_->first, pointer_->second)) now[view.get()] = view;
      }
    }
  }
  const MouseEvent event{pointer_ ? pointer_->first : 0, pointer_ ? pointer_->second : 0};
  std::vector<std::shared_ptr<View>> left;
  for (auto it = inside_.begin(); it != inside_.end();) {
    if (now.contains(it->first)) {
      ++it;
      continue;
    }
    if (auto view = it->second.lock()) left.push_back(std::move(view));
    it = inside_.erase(it);
  }
  std::vector<std::shared_ptr<View>> entered;
  for (const auto& [key, weak] : now) {
    if (!inside_.emplace(key, weak).second) continue;
    if (auto view = weak.lock()) entered.push_back(std::move(view));
  }
  // The handlers run after the bookkeeping, so a handler that changes the
  // windows sees a consistent server.
  for (const auto& view : left) view->mouseExited(event);
  for (const auto& view : entered) view->mouseEntered(event);
}

bool WindowServer::click(double x, double y) {
  for (const auto* window : onScreen()) {
    if (!window->frame().contains(x, y)) continue;
    if (window->isActiveWindow()) return true;
    const auto& view = window->contentView();
    const MouseEvent event{x, y};
    return view && view->acceptsFirstMouse(&event);
  }
  return false;
}

}  // namespace VelunorPlatform::Simulated
