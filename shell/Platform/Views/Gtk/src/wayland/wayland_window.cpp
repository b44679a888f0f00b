#include "wayland/wayland_window.hpp"

#include <gdk/wayland/gdkwayland.h>
#include <wayland-client.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/sway_ipc.hpp"
#include "plasma-shell-client.h"

namespace VelunorPlatform::Views::Gtk {

namespace {

// The shell protocol's global on one display, bound from a registry on a
// queue of its own, so that its events are handled only here and never
// make GTK's own reading wait.
struct PlasmaShell {
  wl_event_queue* queue = nullptr;
  wl_registry* registry = nullptr;
  org_kde_plasma_shell* shell = nullptr;

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* self = static_cast<PlasmaShell*>(data);
    // Skipping the switcher came with the fifth version.
    if (self->shell == nullptr && std::strcmp(interface, org_kde_plasma_shell_interface.name) == 0 && version >= 5)
      self->shell =
          static_cast<org_kde_plasma_shell*>(wl_registry_bind(registry, name, &org_kde_plasma_shell_interface, 5));
  }
};

constexpr const char* kShellKey = "velunor-plasma-shell";
constexpr const char* kSurfaceKey = "velunor-plasma-surface";

// The display's shell protocol, once the compositor has named it; asked
// for at the display's first window and looked for again at each.
org_kde_plasma_shell* plasmaShell(GdkDisplay* display) {
  wl_display* connection = gdk_wayland_display_get_wl_display(display);
  auto* found = static_cast<PlasmaShell*>(g_object_get_data(G_OBJECT(display), kShellKey));
  if (found == nullptr) {
    found = new PlasmaShell;
    found->queue = wl_display_create_queue(connection);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(connection));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), found->queue);
    found->registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    static const wl_registry_listener listener{&PlasmaShell::global, [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(found->registry, &listener, found);
    wl_display_flush(connection);
    g_object_set_data_full(G_OBJECT(display), kShellKey, found, [](gpointer data) {
      auto* shell = static_cast<PlasmaShell*>(data);
      if (shell->shell != nullptr) org_kde_plasma_shell_destroy(shell->shell);
      wl_registry_destroy(shell->registry);
      wl_event_queue_destroy(shell->queue);
      delete shell;
    });
  }
  // What GTK has read for this queue meanwhile; nothing is waited for.
  wl_display_dispatch_queue_pending(connection, found->queue);
  return found->shell;
}

// sway lets no client place its window, but takes commands on its IPC
// socket: there the bar floats above the tiled windows on every workspace,
// without a border of sway's, never takes the keyboard from the field
// being dictated into, and goes where it is placed. The rules are given
// before the window is first shown, since sway applies them as it maps a
// window; a window already shown is moved at once. Each rule is a message
// of its own, so that sway's answer says which one it refused.
class SwayPanels {
 public:
  // The display's, opened at its first panel; none off sway.
  static SwayPanels* of(GdkDisplay* display) {
    if (auto* found = static_cast<SwayPanels*>(g_object_get_data(G_OBJECT(display), kSwayKey))) return found;
    auto panels = std::make_unique<SwayPanels>();
    panels->ipc_ = Linux::SwayIpc::open(
        [panels = panels.get()](std::uint32_t type, std::string payload) { panels->answered(type, payload); });
    if (panels->ipc_ == nullptr) return nullptr;
    auto* kept = panels.release();
    g_object_set_data_full(G_OBJECT(display), kSwayKey, kept,
                           [](gpointer data) { delete static_cast<SwayPanels*>(data); });
    return kept;
  }

  void place(std::string_view title, std::optional<Point> position) {
    // The window is known by this process and its title; the title's
    // other characters match any, so that no text of it is read as a
    // pattern's or a command's.
    std::string pattern;
    for (const char c : title) pattern += std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ' ' ? c : '.';
    const auto criteria = "[pid=" + std::to_string(::getpid()) + " title=\"^" + pattern + "$\"]";
    // The window's rules, and the move a rule gives it last.
    const auto [ruled, first] = placed_.try_emplace(criteria);
    if (first) {
      for (const char* rule : {"floating enable", "sticky enable", "border none"})
        command("for_window " + criteria + " " + rule, true);
      command("no_focus " + criteria, true);
    }
    if (!position) return;
    const auto move = "move absolute position " + std::to_string(std::lround(position->x)) + " " +
                      std::to_string(std::lround(position->y));
    if (auto& last = ruled->second; last != move) {
      command("for_window " + criteria + " " + move, true);
      last = move;
    }
    // Refused while the window is not yet shown: the rule moves it then.
    command(criteria + " " + move, false);
  }

 private:
  void command(const std::string& text, bool said) {
    if (ipc_->send(Linux::SwayIpc::runCommand, text)) asked_.push_back(said ? text : std::string());
  }
  // A refused rule is said in the journal; sway answers each command in
  // turn, with its success and, when refused, its error.
  void answered(std::uint32_t type, const std::string& payload) {
    if (type != Linux::SwayIpc::runCommand || asked_.empty()) return;
    const std::string what = std::move(asked_.front());
    asked_.pop_front();
    if (what.empty() || payload.find("\"success\": false") == std::string::npos) return;
    Linux::sayInDesktopJournal(LogLevel::error, "sway refused the dictation bar's rule \"" + what + "\": " + payload);
  }

  static constexpr const char* kSwayKey = "velunor-sway-panels";
  std::unique_ptr<Linux::SwayIpc> ipc_;
  std::deque<std::string> asked_;
  std::map<std::string, std::string> placed_;
};

constexpr const char* kSwayPlacedKey = "velunor-sway-placed";

}  // namespace

void applyWaylandSetup(GdkSurface* surface, std::string_view title, bool focusable, bool keepAbove,
                       std::optional<Point> position) {
  if (!GDK_IS_WAYLAND_SURFACE(surface)) return;
  const bool panel = keepAbove && !focusable;
  if (!panel && !position) return;
  GdkDisplay* display = gdk_surface_get_display(surface);
  auto* plasma = static_cast<org_kde_plasma_surface*>(g_object_get_data(G_OBJECT(surface), kSurfaceKey));
  if (plasma == nullptr) {
    org_kde_plasma_shell* shell = plasmaShell(display);
    wl_surface* own = gdk_wayland_surface_get_wl_surface(surface);
    if (shell == nullptr && panel) {
      // A window given a place but not a panel is left to sway's tiling,
      // which a person's own sway keeps for their windows.
      if (auto* sway = SwayPanels::of(display)) {
        sway->place(title, position);
        g_object_set_data(G_OBJECT(surface), kSwayPlacedKey, GINT_TO_POINTER(1));
      }
      return;
    }
    if (shell == nullptr || own == nullptr) return;
    plasma = org_kde_plasma_shell_get_surface(shell, own);
    g_object_set_data_full(G_OBJECT(surface), kSurfaceKey, plasma, [](gpointer data) {
      org_kde_plasma_surface_destroy(static_cast<org_kde_plasma_surface*>(data));
    });
    if (panel) {
      org_kde_plasma_surface_set_role(plasma, ORG_KDE_PLASMA_SURFACE_ROLE_ONSCREENDISPLAY);
      org_kde_plasma_surface_set_skip_taskbar(plasma, 1);
      org_kde_plasma_surface_set_skip_switcher(plasma, 1);
    }
  }
  if (position)
    org_kde_plasma_surface_set_position(plasma, static_cast<int>(std::lround(position->x)),
                                        static_cast<int>(std::lround(position->y)));
  wl_display_flush(gdk_wayland_display_get_wl_display(display));
}

bool waylandPlaced(GdkSurface* surface) {
  return surface != nullptr && (g_object_get_data(G_OBJECT(surface), kSurfaceKey) != nullptr ||
                                g_object_get_data(G_OBJECT(surface), kSwayPlacedKey) != nullptr);
}

std::optional<std::array<double, 4>> waylandMonitorArea() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display)) return std::nullopt;
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
  auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  g_object_unref(monitor);
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return std::array<double, 4>{static_cast<double>(area.x), static_cast<double>(area.y),
                               static_cast<double>(area.width), static_cast<double>(area.height)};
}

}  // namespace VelunorPlatform::Views::Gtk
