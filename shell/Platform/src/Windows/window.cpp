#include "VelunorPlatform/Windows/window.hpp"

#include <utility>

#include "VelunorPlatform/Windows/windows.hpp"

namespace VelunorPlatform {
namespace {

// The height of a titled window's title bar, above its content.
constexpr double titleBarHeight = 28;

bool hasTitleBar(std::uint64_t style) { return (style & WindowStyle::titled) != 0; }
// Whether the title bar sits above the content rather than over it.
bool titleBarAboveContent(std::uint64_t style) {
  return hasTitleBar(style) && (style & WindowStyle::fullSizeContentView) == 0;
}

}  // namespace

Window::Window(Windows& server, WindowSetup setup) : server_(&server), setup_(setup), frame_(setup.content) {
  if (titleBarAboveContent(setup_.style)) frame_.height += titleBarHeight;
}

Window::~Window() {
  if (content_) content_->window_ = nullptr;
  server_->removed(*this);
}

Rect Window::contentRect() const noexcept {
  auto content = frame_;
  if (titleBarAboveContent(setup_.style)) content.height -= titleBarHeight;
  return content;
}

void Window::setContentSize(double width, double height) {
  const double bar = titleBarAboveContent(setup_.style) ? titleBarHeight : 0;
  setFrame({frame_.x, frame_.y, width, height + bar}, false);
}

void Window::center() {
  const auto screens = server_->screens();
  if (screens.empty()) return;
  const auto& visible = screens.front().visibleFrame;
  setFrame({visible.midX() - frame_.width * 0.5, visible.midY() - frame_.height * 0.5, frame_.width, frame_.height},
           false);
}

void Window::setFrame(Rect frame, bool display, bool animate) {
  frame_ = frame;
  if (content_) {
    const auto content = contentRect();
    content_->setFrame({0, 0, content.width, content.height});
  }
  server_->framed(*this, display, animate);
}

void Window::setContentView(std::shared_ptr<View> view) {
  if (content_ == view) return;
  if (content_) content_->window_ = nullptr;
  content_ = std::move(view);
  if (!content_) return;
  content_->window_ = this;
  const auto content = contentRect();
  content_->frame_ = {0, 0, content.width, content.height};
  content_->updateTrackingAreas();
}

void Window::showWithoutActivating() {
  if (closed_) {
    if (releasedWhenClosed) return;
    closed_ = false;
  }
  visible_ = true;
  server_->ordered(*this);
}

void Window::hide() {
  if (!visible_) return;
  visible_ = false;
  if (key_) resignKey();
  server_->ordered(*this);
}

void Window::present() {
  showWithoutActivating();
  (void)makeActive();
}

bool Window::makeActive() {
  if (key_) return true;
  if (closed_ || !visible_ || !canBeActive() || !server_->activationRequested(*this)) return false;
  key_ = true;
  if (const auto told = delegate.lock()) told->windowDidBecomeKey(*this);
  return true;
}

void Window::resignKey() {
  if (!key_) return;
  key_ = false;
  if (const auto told = delegate.lock()) told->windowDidResignKey(*this);
}

void Window::close() {
  if (closed_) return;
  if (const auto told = delegate.lock()) told->windowWillClose(*this);
  hide();
  closed_ = true;
  server_->closed(*this);
}

// Only a window with a title bar takes the keyboard unless a subclass says so.
bool Window::canBeActive() const { return hasTitleBar(setup_.style); }
bool Window::canBecomeMain() const { return hasTitleBar(setup_.style); }

void Windows::resign(Window& window) { window.resignKey(); }

}  // namespace VelunorPlatform
