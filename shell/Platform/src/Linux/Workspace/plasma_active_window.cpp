#include <glib-unix.h>
#include <wayland-client.h>

#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "VelunorPlatform/Linux/Workspace/wayland_active_windows.hpp"
#include "plasma-window-management-client.h"

namespace VelunorPlatform::Linux {

namespace {

// The window list's version whose windows are named by uuid; later ones add
// only what is not read here.
constexpr std::uint32_t kWindowListVersion = 13;
constexpr std::uint32_t kActiveState = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;

class PlasmaActiveWindow final : public ActiveWindow {
 public:
  PlasmaActiveWindow(wl_display* display, std::function<void()> activated)
      : display_(display), activated_(std::move(activated)) {
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener{&PlasmaActiveWindow::global, [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry_, &listener, this);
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
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }
  PlasmaActiveWindow(const PlasmaActiveWindow&) = delete;
  PlasmaActiveWindow& operator=(const PlasmaActiveWindow&) = delete;

  std::optional<std::int32_t> activePid() override { return pid_; }

  // Whether the compositor lists its windows to this client, once it has
  // answered what it offers. The windows it listed meanwhile were asked
  // for, and those requests are sent now: the watch sends only after what
  // it reads, and nothing more comes until they are.
  bool listed() {
    if (wl_display_roundtrip(display_) < 0) return false;
    wl_display_flush(display_);
    return management_ != nullptr;
  }

 private:
  struct Facts {
    std::optional<std::int32_t> pid;
    bool active = false;
  };

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* self = static_cast<PlasmaActiveWindow*>(data);
    if (self->management_ != nullptr || std::strcmp(interface, org_kde_plasma_window_management_interface.name) != 0 ||
        version < kWindowListVersion)
      return;
    self->management_ = static_cast<org_kde_plasma_window_management*>(
        wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, kWindowListVersion));
    // Every event is told by its name, so only those read need a handler.
    wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(self->management_), &PlasmaActiveWindow::managementEvent,
                            nullptr, self);
  }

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

  wl_display* display_;
  std::function<void()> activated_;
  wl_registry* registry_ = nullptr;
  org_kde_plasma_window_management* management_ = nullptr;
  std::map<org_kde_plasma_window*, Facts> windows_;
  guint watch_ = 0;
  std::optional<std::int32_t> pid_;
};

}  // namespace

std::unique_ptr<ActiveWindow> openPlasmaActiveWindow(std::function<void()> activated) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return nullptr;
  auto watch = std::make_unique<PlasmaActiveWindow>(display, std::move(activated));
  if (!watch->listed()) return nullptr;
  return watch;
}

}  // namespace VelunorPlatform::Linux
