#include "wayland_window.hpp"

#include <gdk/wayland/gdkwayland.h>
#include <wayland-client.h>

#include <cmath>
#include <cstring>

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

}  // namespace

void applyWaylandSetup(GdkSurface* surface, bool focusable, bool keepAbove, std::optional<Point> position) {
  if (!GDK_IS_WAYLAND_SURFACE(surface)) return;
  const bool panel = keepAbove && !focusable;
  if (!panel && !position) return;
  GdkDisplay* display = gdk_surface_get_display(surface);
  auto* plasma = static_cast<org_kde_plasma_surface*>(g_object_get_data(G_OBJECT(surface), kSurfaceKey));
  if (plasma == nullptr) {
    org_kde_plasma_shell* shell = plasmaShell(display);
    wl_surface* own = gdk_wayland_surface_get_wl_surface(surface);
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
  return surface != nullptr && g_object_get_data(G_OBJECT(surface), kSurfaceKey) != nullptr;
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
