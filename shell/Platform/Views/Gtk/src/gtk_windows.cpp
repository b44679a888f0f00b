#include "VelunorPlatform/Views/Gtk/gtk_windows.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "VelunorPlatform/Views/Gtk/view_host.hpp"
#include "VelunorPlatform/Views/Hosting/hosting_view.hpp"
#include "wayland/wayland_window.hpp"
#include "x11/x11_window.hpp"

namespace VelunorPlatform::Views::Gtk {

GtkWindows::GtkWindows(const SystemSymbols* symbols) : symbols_(symbols) {
  if (!gtk_is_initialized()) gtk_init();
  if (GdkDisplay* display = gdk_display_get_default()) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const char* given = gdk_display_get_startup_notification_id(display);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (given != nullptr && *given != '\0') {
      activationToken_ = given;
    } else if (const auto now = x11ServerTime()) {
      activationToken_ = "_TIME" + std::to_string(*now);
    }
  }
}

GtkWindows::~GtkWindows() = default;

std::vector<Screen> GtkWindows::screens() const {
  auto root = x11RootArea();
  if (!root) root = waylandMonitorArea();
  if (!root) return {};
  const auto work = x11WorkArea().value_or(*root);
  // X places from the top; the windows' coordinates grow upwards.
  const double height = (*root)[3];
  const Rect frame{0, 0, (*root)[2], height};
  const Rect visible{work[0], height - work[1] - work[3], work[2], work[3]};
  return {Screen{frame, visible}};
}

ViewHost* GtkWindows::hostOf(const Window& window) const {
  const auto found = hosts_.find(&window);
  return found == hosts_.end() ? nullptr : found->second.get();
}

std::vector<const Window*> GtkWindows::hostedWindows() const {
  std::vector<const Window*> out;
  for (const auto& [window, host] : hosts_) out.push_back(window);
  return out;
}

void GtkWindows::place(Window& window, ViewHost& host) const {
  const auto shown = screens();
  const Rect content = window.contentRect();
  const double screenHeight = shown.empty() ? content.maxY() : shown.front().frame.height;
  host.place(Point{window.frame().x, screenHeight - window.frame().maxY()}, Size{content.width, content.height});
}

void GtkWindows::ordered(Window& window) {
  if (!window.isVisible()) {
    if (key_ == &window) key_ = nullptr;
    if (ViewHost* host = hostOf(window)) host->hide();
    return;
  }
  ViewHost* host = hostOf(window);
  if (host == nullptr) {
    const auto hosted = std::dynamic_pointer_cast<HostedContent>(window.contentView());
    if (!hosted) return;
    const Rect content = window.contentRect();
    const std::uint64_t style = window.styleMask();
    HostedWindowSetup setup;
    setup.title = window.title;
    setup.content = {content.width, content.height};
    setup.decorated = (style & WindowStyle::titled) != 0;
    setup.resizable = (style & WindowStyle::resizable) != 0;
    setup.focusable = window.canBeActive();
    setup.keepAbove = window.level > WindowLevel::normal;
    setup.transparent = !window.opaque;
    setup.symbols = symbols_;
    auto made = std::make_unique<ViewHost>(hosted->content(), setup);
    made->setCloseHandler([&window] { window.close(); });
    made->setPointerHandler([&window](bool inside) {
      const auto& view = window.contentView();
      if (!view) return;
      if (inside)
        view->mouseEntered({});
      else
        view->mouseExited({});
    });
    host = made.get();
    hosts_[&window] = std::move(made);
  }
  place(window, *host);
  host->show(std::exchange(pendingActivation_, {}));
}

void GtkWindows::framed(Window& window, bool, bool) {
  if (ViewHost* host = hostOf(window)) place(window, *host);
}

void GtkWindows::closed(Window& window) {
  if (key_ == &window) key_ = nullptr;
  if (ViewHost* host = hostOf(window)) host->hide();
}

void GtkWindows::removed(Window& window) {
  if (key_ == &window) key_ = nullptr;
  hosts_.erase(&window);
}

bool GtkWindows::activationRequested(Window& window) {
  if (key_ != nullptr && key_ != &window) resign(*key_);
  key_ = &window;
  return true;
}

}  // namespace VelunorPlatform::Views::Gtk
