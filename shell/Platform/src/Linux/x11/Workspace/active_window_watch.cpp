#include "x11/Workspace/active_window_watch.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <glib-unix.h>

#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/x11/XServer/quiet_x_errors.hpp"

namespace VelunorPlatform::Linux {

struct ActiveWindowWatch::State {
  Display* display = nullptr;
  ::Window root = 0;
  Atom activeWindow = 0;
  Atom windowPid = 0;
  Atom clientList = 0;
  Atom gtkApplicationId = 0;
  Atom kdeDesktopFile = 0;
  Atom utf8String = 0;
  std::function<void()> activated;
  guint watch = 0;
  guint idle = 0;
  // The process last named active, none while nothing is.
  std::optional<std::int32_t> lastPid;

  // The items of a window's property of the type and item size (8 or 32
  // bits), reading at most `units` 32-bit units of it; none when the window
  // or the property is missing (a window gone between two requests is
  // missing), of another type or size, or, where `whole`, longer. Xlib hands
  // 32-bit items as longs.
  template <class Item, int Size>
  std::optional<std::vector<Item>> items(::Window window, Atom property, Atom type, long units, bool whole) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, units, False, type, &actualType, &format,
                                          &count, &after, &data);
    std::optional<std::vector<Item>> found;
    if (status == Success && data != nullptr && actualType == type && format == Size && (!whole || after == 0)) {
      const auto* first = reinterpret_cast<const Item*>(data);
      found.emplace(first, first + count);
    }
    if (data != nullptr) XFree(data);
    return found;
  }

  // One 32-bit item of a window's property, none when the window or the
  // property is missing.
  std::optional<unsigned long> cardinal(::Window window, Atom property, Atom type) {
    const auto found = items<unsigned long, 32>(window, property, type, 1, false);
    if (!found || found->size() != 1) return std::nullopt;
    return found->front();
  }

  std::optional<ProcessWindow> active() {
    const auto window = cardinal(root, activeWindow, XA_WINDOW);
    std::optional<ProcessWindow> found;
    if (window && *window != 0) {
      if (const auto named = cardinal(static_cast<::Window>(*window), windowPid, XA_CARDINAL); named && *named > 0)
        found = ProcessWindow{*window, static_cast<std::int32_t>(*named)};
    }
    scheduleQueued();
    return found;
  }

  // A window's text property of the type, empty when it has none. A desktop
  // file's id is short: nothing longer is a name.
  std::string text(::Window window, Atom property, Atom type) {
    const auto found = items<char, 8>(window, property, type, 256, true);
    return found ? std::string(found->begin(), found->end()) : std::string();
  }

  WindowNames namesOf(::Window window) {
    WindowNames names;
    names.applicationId = text(window, gtkApplicationId, utf8String);
    names.desktopFile = text(window, kdeDesktopFile, utf8String);
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) != 0) {
      if (hint.res_name != nullptr) names.instance = hint.res_name;
      if (hint.res_class != nullptr) names.windowClass = hint.res_class;
    }
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return names;
  }

  bool belongsTo(::Window window, std::int32_t pid) {
    const auto named = cardinal(window, windowPid, XA_CARDINAL);
    return named && static_cast<std::int32_t>(*named) == pid;
  }

  std::optional<WindowNames> windowNames(std::int32_t pid) {
    std::optional<WindowNames> found;
    // One process (an office suite's) shows windows of several programs:
    // the one the person is in names it.
    if (const auto window = cardinal(root, activeWindow, XA_WINDOW);
        window && *window != 0 && belongsTo(static_cast<::Window>(*window), pid)) {
      found = namesOf(static_cast<::Window>(*window));
    } else {
      const auto windows = items<unsigned long, 32>(root, clientList, XA_WINDOW, 4096, false);
      for (const auto listed : windows.value_or(std::vector<unsigned long>{})) {
        if (belongsTo(static_cast<::Window>(listed), pid)) {
          found = namesOf(static_cast<::Window>(listed));
          break;
        }
      }
    }
    scheduleQueued();
    return found;
  }

  std::optional<std::int32_t> activePid() {
    const auto found = active();
    return found ? std::optional(found->pid) : std::nullopt;
  }

  void dispatchPending() {
    bool changed = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == PropertyNotify && event.xproperty.window == root && event.xproperty.atom == activeWindow)
        changed = true;
    }
    if (!changed) return;
    const auto pid = activePid();
    if (pid == lastPid) return;
    lastPid = pid;
    // A handler may end the watch.
    const auto handler = activated;
    if (pid && handler) handler();
  }

  // Xlib may have read events into its own queue while it waited for a
  // reply: they are handled from the loop, not left until the socket has
  // data again.
  void scheduleQueued() {
    if (idle != 0 || XQLength(display) == 0) return;
    idle = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* state = static_cast<State*>(data);
          state->idle = 0;
          state->dispatchPending();
          return G_SOURCE_REMOVE;
        },
        this);
  }
};

std::unique_ptr<ActiveWindowWatch> ActiveWindowWatch::open(const std::string& name, std::function<void()> activated) {
  Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (display == nullptr) return nullptr;
  quieten(display);
  auto state = std::make_unique<State>();
  state->display = display;
  state->root = DefaultRootWindow(display);
  state->activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  state->windowPid = XInternAtom(display, "_NET_WM_PID", False);
  state->clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
  state->gtkApplicationId = XInternAtom(display, "_GTK_APPLICATION_ID", False);
  state->kdeDesktopFile = XInternAtom(display, "_KDE_NET_WM_DESKTOP_FILE", False);
  state->utf8String = XInternAtom(display, "UTF8_STRING", False);
  state->activated = std::move(activated);
  XSelectInput(display, state->root, PropertyChangeMask);
  state->lastPid = state->activePid();
  state->watch = g_unix_fd_add(
      ConnectionNumber(display), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        static_cast<State*>(data)->dispatchPending();
        return G_SOURCE_CONTINUE;
      },
      state.get());
  return std::unique_ptr<ActiveWindowWatch>(new ActiveWindowWatch(std::move(state)));
}

ActiveWindowWatch::ActiveWindowWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

ActiveWindowWatch::~ActiveWindowWatch() {
  g_source_remove(state_->watch);
  if (state_->idle != 0) g_source_remove(state_->idle);
  XCloseDisplay(state_->display);
  unquieten(state_->display);
}

std::optional<ProcessWindow> ActiveWindowWatch::active() { return state_->active(); }
std::optional<std::int32_t> ActiveWindowWatch::activePid() { return state_->activePid(); }
std::optional<WindowNames> ActiveWindowWatch::windowNames(std::int32_t pid) { return state_->windowNames(pid); }

}  // namespace VelunorPlatform::Linux
