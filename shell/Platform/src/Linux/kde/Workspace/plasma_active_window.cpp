#include <glib-unix.h>
#include <wayland-client.h>

#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_event_queue.hpp"
#include "VelunorPlatform/Linux/wayland/Workspace/wayland_active_windows.hpp"
#include "plasma-window-management-client.h"

namespace VelunorPlatform::Linux {

namespace {

// The window list's version whose windows are named by uuid; later ones add
// only what is not read here.
constexpr std::uint32_t kWindowListVersion = 13;
constexpr std::uint32_t kActiveState = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;

// Nothing here waits for the compositor, which a busy machine may have
// answer a new connection's first request only after seconds: the globals,
// the window list and its windows are read as they come, and until the
// list is there no window is active. The list's events are handled on the
// main loop, on a queue of their own of the process's compositor
// connection.
class PlasmaActiveWindow final : public ActiveWindow {
 public:
  PlasmaActiveWindow(std::shared_ptr<WaylandConnection> compositor, std::function<void()> activated,
                     std::function<std::unique_ptr<ActiveWindow>()> otherwise)
      : wayland_(std::make_unique<WaylandEventQueue>(std::move(compositor))),
        activated_(std::move(activated)),
        otherwise_(std::move(otherwise)) {
    const auto watch = g_unix_fd_add(
        wayland_->fd(), G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
          return static_cast<PlasmaActiveWindow*>(data)->readable() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        this);
    watch_ = watch;
    // The globals may be listed already.
    if (!readable()) g_source_remove(watch);
  }
  ~PlasmaActiveWindow() override {
    if (watch_ != 0) g_source_remove(watch_);
    closeList();
  }
  PlasmaActiveWindow(const PlasmaActiveWindow&) = delete;
  PlasmaActiveWindow& operator=(const PlasmaActiveWindow&) = delete;

  std::optional<std::int32_t> activePid() override { return instead_ != nullptr ? instead_->activePid() : pid_; }

 private:
  struct Facts {
    std::optional<std::int32_t> pid;
    bool active = false;
  };

  static int managementEvent(const void*, void* target, std::uint32_t, const wl_message* message,
                             wl_argument* arguments) {
    auto* self = static_cast<PlasmaActiveWindow*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
    if (std::string_view(message->name) != "window_with_uuid" || arguments[1].s == nullptr) return 0;
    auto* window = org_kde_plasma_window_management_get_window_by_uuid(self->management_, arguments[1].s);
    wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(window), &PlasmaActiveWindow::windowEvent, nullptr, self);
    self->windows_.emplace(window, Facts{});
    return 0;
  }

  static int windowEvent(const void*, void* target, std::uint32_t, const wl_message* message, wl_argument* arguments) {
    auto* window = static_cast<org_kde_plasma_window*>(target);
    auto* self = static_cast<PlasmaActiveWindow*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
    const auto found = self->windows_.find(window);
    if (found == self->windows_.end()) return 0;
    const std::string_view name = message->name;
    if (name == "state_changed") {
      found->second.active = (arguments[0].u & kActiveState) != 0;
    } else if (name == "pid_changed") {
      if (arguments[0].u > 0) found->second.pid = static_cast<std::int32_t>(arguments[0].u);
    } else if (name == "unmapped") {
      org_kde_plasma_window_destroy(window);
      self->windows_.erase(found);
    } else {
      return 0;
    }
    self->changed();
    return 0;
  }

  void changed() {
    std::optional<std::int32_t> pid;
    for (const auto& [window, facts] : windows_)
      if (facts.active) pid = facts.pid;
    if (pid == pid_) return;
    pid_ = pid;
    // A handler may end the watch.
    const auto handler = activated_;
    if (pid && handler) handler();
  }

  // Handles the events that came, and sends what they asked for; false
  // once the compositor went, after which nothing is active, or once it
  // has listed its globals without the window list (it lets this program
  // see no windows), after which the other source answers.
  bool readable() {
    if (!wayland_->dispatch()) return stop();
    if (management_ == nullptr) {
      const auto& compositor = wayland_->connection();
      if (const auto list = compositor.global(org_kde_plasma_window_management_interface.name);
          list && list->version >= kWindowListVersion) {
        management_ = static_cast<org_kde_plasma_window_management*>(
            wayland_->bind(*list, org_kde_plasma_window_management_interface, kWindowListVersion));
        // Every event is told by its name, so only those read need a handler.
        wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(management_), &PlasmaActiveWindow::managementEvent, nullptr,
                                this);
      } else if (compositor.listed()) {
        return stop();
      }
    }
    wayland_->flush();
    return true;
  }

  bool stop() {
    watch_ = 0;
    pid_.reset();
    const bool listing = management_ != nullptr;
    closeList();
    wayland_.reset();
    if (!listing && otherwise_) instead_ = std::exchange(otherwise_, {})();
    return false;
  }

  void closeList() {
    for (const auto& [window, facts] : windows_) org_kde_plasma_window_destroy(window);
    windows_.clear();
    if (management_ != nullptr) org_kde_plasma_window_management_destroy(management_);
    management_ = nullptr;
  }

  std::unique_ptr<WaylandEventQueue> wayland_;
  std::function<void()> activated_;
  std::function<std::unique_ptr<ActiveWindow>()> otherwise_;
  std::unique_ptr<ActiveWindow> instead_;
  org_kde_plasma_window_management* management_ = nullptr;
  std::map<org_kde_plasma_window*, Facts> windows_;
  guint watch_ = 0;
  std::optional<std::int32_t> pid_;
};

}  // namespace

std::unique_ptr<ActiveWindow> openPlasmaActiveWindow(std::shared_ptr<WaylandConnection> compositor,
                                                     std::function<void()> activated,
                                                     std::function<std::unique_ptr<ActiveWindow>()> otherwise) {
  if (!compositor) return otherwise ? otherwise() : nullptr;
  return std::make_unique<PlasmaActiveWindow>(std::move(compositor), std::move(activated), std::move(otherwise));
}

}  // namespace VelunorPlatform::Linux
