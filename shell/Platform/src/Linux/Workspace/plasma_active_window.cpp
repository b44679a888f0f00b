#include <glib-unix.h>
#include <wayland-client.h>

#include <chrono>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "VelunorPlatform/Linux/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/Wayland/wayland_connection.hpp"
#include "VelunorPlatform/Linux/Workspace/wayland_active_windows.hpp"
#include "plasma-window-management-client.h"

namespace VelunorPlatform::Linux {

namespace {

// The window list's version whose windows are named by uuid; later ones add
// only what is not read here.
constexpr std::uint32_t kWindowListVersion = 13;
constexpr std::uint32_t kActiveState = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
// How long the compositor has to list what it offers and the windows.
constexpr std::chrono::milliseconds kAnswerLimit{2000};

class PlasmaActiveWindow final : public ActiveWindow {
 public:
  // Over a connection whose compositor offers its window list at the
  // version read here.
  PlasmaActiveWindow(std::unique_ptr<WaylandConnection> wayland, const WaylandConnection::Global& list,
                     std::function<void()> activated)
      : wayland_(std::move(wayland)), display_(wayland_->display()), activated_(std::move(activated)) {
    management_ = static_cast<org_kde_plasma_window_management*>(
        wayland_->bind(list, org_kde_plasma_window_management_interface, kWindowListVersion));
    // Every event is told by its name, so only those read need a handler.
    wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(management_), &PlasmaActiveWindow::managementEvent, nullptr,
                            this);
    wl_display_flush(display_);
    watch_ = g_unix_fd_add(
        wl_display_get_fd(display_), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
          return static_cast<PlasmaActiveWindow*>(data)->readable() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        this);
  }
  ~PlasmaActiveWindow() override {
    if (watch_ != 0) g_source_remove(watch_);
    for (const auto& [window, facts] : windows_) org_kde_plasma_window_destroy(window);
    if (management_ != nullptr) org_kde_plasma_window_management_destroy(management_);
  }
  PlasmaActiveWindow(const PlasmaActiveWindow&) = delete;
  PlasmaActiveWindow& operator=(const PlasmaActiveWindow&) = delete;

  std::optional<std::int32_t> activePid() override { return pid_; }

  // Whether the compositor answered the window list's first windows. The
  // windows it listed meanwhile were asked for, and those requests are
  // sent now: the watch sends only after what it reads, and nothing more
  // comes until they are.
  bool listed() {
    if (!wayland_->roundtrip(kAnswerLimit)) return false;
    wl_display_flush(display_);
    return true;
  }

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

  // Reads and handles what the connection holds now (the watch said it has
  // data, so reading does not wait), and sends what that asked for; false
  // once the compositor went, after which nothing is active.
  bool readable() {
    if (wl_display_dispatch(display_) < 0) {
      watch_ = 0;
      pid_.reset();
      return false;
    }
    wl_display_flush(display_);
    return true;
  }

  std::unique_ptr<WaylandConnection> wayland_;
  wl_display* display_;
  std::function<void()> activated_;
  org_kde_plasma_window_management* management_ = nullptr;
  std::map<org_kde_plasma_window*, Facts> windows_;
  guint watch_ = 0;
  std::optional<std::int32_t> pid_;
};

}  // namespace

std::unique_ptr<ActiveWindow> openPlasmaActiveWindow(std::function<void()> activated) {
  const auto socket = waylandSocket(SessionVariables::ofThisProcess());
  if (!socket) return nullptr;
  auto wayland = WaylandConnection::open(*socket, kAnswerLimit);
  if (!wayland) return nullptr;
  // The compositor lists its windows only to the programs it lets see them.
  const auto list = wayland->global(org_kde_plasma_window_management_interface.name);
  if (!list || list->version < kWindowListVersion) return nullptr;
  auto watch = std::make_unique<PlasmaActiveWindow>(std::move(wayland), *list, std::move(activated));
  if (!watch->listed()) return nullptr;
  return watch;
}

}  // namespace VelunorPlatform::Linux
