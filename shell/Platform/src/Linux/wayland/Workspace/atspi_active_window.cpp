#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelunorPlatform/Linux/common/Accessibility/accessibility_arrivals.hpp"
#include "VelunorPlatform/Linux/common/Accessibility/accessibility_bus.hpp"
#include "VelunorPlatform/Linux/common/Accessibility/accessibility_events.hpp"
#include "VelunorPlatform/Linux/wayland/Workspace/wayland_active_windows.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

namespace VelunorPlatform::Linux {

namespace {

constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";

// A window on the bus: its application's connection and its path there.
struct Window {
  std::string busName;
  std::string path;
  bool operator==(const Window&) const = default;
};

// The toolkit whose windows tell the bus of their activation: GTK up to 3
// (GTK 4 names itself so too, and tells nothing), by the name and the
// version its application gives.
bool isGtk(std::string_view toolkit) {
  return toolkit.size() == 3 && (toolkit[0] | 0x20) == 'g' && (toolkit[1] | 0x20) == 't' && (toolkit[2] | 0x20) == 'k';
}
bool beforeGtk4(std::string_view version) {
  return !version.empty() && version[0] >= '1' && version[0] <= '3' && (version.size() == 1 || version[1] == '.');
}

// The reply's message when it is one, else null (an error, the bus's
// time-out included); the call is let go either way.
DBusMessage* answer(DBusPendingCall* pending) {
  DBusMessage* reply = dbus_pending_call_steal_reply(pending);
  dbus_pending_call_unref(pending);
  if (reply != nullptr && dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
    dbus_message_unref(reply);
    return nullptr;
  }
  return reply;
}

// The applications that tell the accessibility bus of their windows'
// activation (GTK 3's do; GTK 4's and most others' send nothing). The
// process named is the one whose window was activated last and has not
// been deactivated since: when activation moves to a program that sends
// nothing, the deactivation of the last one leaves none named rather than
// a program that is no longer in front. The window is kept, not only its
// process, since one window's deactivation may be read after another's
// activation, of the same process or another.
//
// Such an application's bridge to the bus tells nothing until the
// registry has answered it twice, and a window activated before then
// never tells of it (on a busy machine, the compositor is often quicker):
// so each application that comes on the bus is asked once, without
// waiting, whether one of its windows is already active. A window named
// by its activation since that question was asked is newer news, and the
// answer is dropped; so is one whose application told of a window of its
// own meanwhile (its bridge tells now, and a deactivation told while the
// question went on would otherwise be undone by the older answer).
class AtspiActiveWindow final : public ActiveWindow {
 public:
  explicit AtspiActiveWindow(std::function<void()> activated) : activated_(std::move(activated)) {}
  ~AtspiActiveWindow() override {
    arrivals_.reset();
    events_.reset();
    for (auto& read : reads_) {
      if (read.pending == nullptr) continue;
      dbus_pending_call_cancel(read.pending);
      dbus_pending_call_unref(read.pending);
    }
  }
  AtspiActiveWindow(const AtspiActiveWindow&) = delete;
  AtspiActiveWindow& operator=(const AtspiActiveWindow&) = delete;

  bool start() {
    bus_ = atspi_get_a11y_bus();
    if (bus_ == nullptr) return false;
    events_ = AccessibilityEvents::listen(kinds, [this](const AtspiEvent& event) { deliver(event); });
    if (events_ == nullptr) return false;
    arrivals_ = AccessibilityArrivals::listen([this](const std::string& busName) { ask(busName); });
    return arrivals_ != nullptr;
  }

  std::optional<std::int32_t> activePid() override { return pid_; }

 private:
  static constexpr const char* kinds[] = {"window:activate", "window:deactivate"};

  // What one application is asked, step by step: its toolkit, its
  // windows, their states in turn, then its process.
  struct Read {
    AtspiActiveWindow* watch = nullptr;
    std::string busName;
    // How many activations were told when it began.
    std::uint64_t since = 0;
    // Whether the application told of one of its windows since.
    bool overtaken = false;
    DBusPendingCall* pending = nullptr;
    std::vector<std::string> windows;
    std::string active;
  };
  using Step = void (AtspiActiveWindow::*)(Read&, DBusMessage*);

  void deliver(const AtspiEvent& event) {
    if (event.source == nullptr || event.type == nullptr) return;
    const std::string_view type = event.type;
    const AtspiApplication* application = event.source->parent.app;
    if (application == nullptr || application->bus_name == nullptr || event.source->parent.path == nullptr) return;
    Window window{application->bus_name, event.source->parent.path};
    for (auto& read : reads_)
      if (read.busName == window.busName) read.overtaken = true;
    if (type.starts_with("window:deactivate")) {
      if (window == window_) named(std::nullopt, std::nullopt);
      return;
    }
    if (!type.starts_with("window:activate")) return;
    GlibError error;
    const guint process = atspi_accessible_get_process_id(event.source, error.out());
    if (error) {
      // The sender went before its event was read: it is in front of nothing.
      error.report("Reading the process of the window just activated", LogLevel::info);
      return;
    }
    if (process == 0 || process > 0x7fffffffu) return;
    ++activations_;
    named(std::move(window), static_cast<std::int32_t>(process));
  }

  void named(std::optional<Window> window, std::optional<std::int32_t> pid) {
    window_ = std::move(window);
    if (pid == pid_) return;
    pid_ = pid;
    // A handler may end the watch.
    const auto handler = activated_;
    if (pid && handler) handler();
  }

  void ask(const std::string& busName) {
    auto& read = reads_.emplace_back();
    read.watch = this;
    read.busName = busName;
    read.since = activations_;
    send(read, property(busName, "ToolkitName"), &AtspiActiveWindow::toolkitRead);
  }

  // The call that asks the application for one property of its own (GTK
  // 3's bridge leaves a request for all of them unanswered).
  static DBusMessage* property(const std::string& busName, const char* name) {
    DBusMessage* call = dbus_message_new_method_call(busName.c_str(), rootPath, DBUS_INTERFACE_PROPERTIES, "Get");
    const char* interface = ATSPI_DBUS_INTERFACE_APPLICATION;
    if (call != nullptr)
      dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    return call;
  }

  // The text a property's answer holds, empty when it holds none.
  static std::string text(DBusMessage* reply) {
    DBusMessageIter arguments, value;
    if (reply == nullptr || !dbus_message_iter_init(reply, &arguments) ||
        dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_VARIANT)
      return {};
    dbus_message_iter_recurse(&arguments, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING) return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(&value, &text);
    return text != nullptr ? text : "";
  }

  // Sends the call, its answer (or the bus's time-out) handed to the step
  // on the main loop; ends the read when it cannot be sent.
  void send(Read& read, DBusMessage* call, Step step) {
    DBusPendingCall* pending = nullptr;
    const bool sent = call != nullptr &&
                      dbus_connection_send_with_reply(bus_, call, &pending, DBUS_TIMEOUT_USE_DEFAULT) &&
                      pending != nullptr;
    if (call != nullptr) dbus_message_unref(call);
    if (!sent) {
      end(read);
      return;
    }
    read.pending = pending;
    struct Next {
      Read* read;
      Step step;
    };
    dbus_pending_call_set_notify(
        pending,
        [](DBusPendingCall* answered, void* data) {
          const auto next = *static_cast<Next*>(data);
          next.read->pending = nullptr;
          DBusMessage* reply = answer(answered);
          (next.read->watch->*next.step)(*next.read, reply);
          if (reply != nullptr) dbus_message_unref(reply);
        },
        new Next{&read, step}, [](void* data) { delete static_cast<Next*>(data); });
  }

  void end(Read& read) {
    reads_.remove_if([&](const Read& each) { return &each == &read; });
  }

  void toolkitRead(Read& read, DBusMessage* reply) {
    if (!isGtk(text(reply))) return end(read);
    send(read, property(read.busName, "Version"), &AtspiActiveWindow::versionRead);
  }

  void versionRead(Read& read, DBusMessage* reply) {
    if (!beforeGtk4(text(reply))) return end(read);
    send(read,
         dbus_message_new_method_call(read.busName.c_str(), rootPath, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren"),
         &AtspiActiveWindow::windowsRead);
  }

  void windowsRead(Read& read, DBusMessage* reply) {
    DBusMessageIter arguments, children;
    if (reply == nullptr || !dbus_message_iter_init(reply, &arguments) ||
        dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_ARRAY)
      return end(read);
    dbus_message_iter_recurse(&arguments, &children);
    for (; dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&children)) {
      DBusMessageIter child;
      dbus_message_iter_recurse(&children, &child);
      const char* name = nullptr;
      const char* path = nullptr;
      if (dbus_message_iter_get_arg_type(&child) != DBUS_TYPE_STRING) continue;
      dbus_message_iter_get_basic(&child, &name);
      if (!dbus_message_iter_next(&child) || dbus_message_iter_get_arg_type(&child) != DBUS_TYPE_OBJECT_PATH) continue;
      dbus_message_iter_get_basic(&child, &path);
      if (name != nullptr && path != nullptr && read.busName == name) read.windows.emplace_back(path);
    }
    askState(read);
  }

  // The state of the next window not yet asked of.
  void askState(Read& read) {
    if (read.windows.empty()) return end(read);
    const std::string path = std::move(read.windows.back());
    read.windows.pop_back();
    read.active = path;
    send(read,
         dbus_message_new_method_call(read.busName.c_str(), path.c_str(), ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetState"),
         &AtspiActiveWindow::stateRead);
  }

  void stateRead(Read& read, DBusMessage* reply) {
    DBusMessageIter arguments, states;
    bool active = false;
    if (reply != nullptr && dbus_message_iter_init(reply, &arguments) &&
        dbus_message_iter_get_arg_type(&arguments) == DBUS_TYPE_ARRAY) {
      dbus_message_iter_recurse(&arguments, &states);
      if (dbus_message_iter_get_arg_type(&states) == DBUS_TYPE_UINT32) {
        dbus_uint32_t first = 0;
        dbus_message_iter_get_basic(&states, &first);
        active = ((first >> ATSPI_STATE_ACTIVE) & 1u) != 0;
      }
    }
    if (!active) return askState(read);
    const char* busName = read.busName.c_str();
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                     "GetConnectionUnixProcessID");
    if (call != nullptr) dbus_message_append_args(call, DBUS_TYPE_STRING, &busName, DBUS_TYPE_INVALID);
    send(read, call, &AtspiActiveWindow::processRead);
  }

  void processRead(Read& read, DBusMessage* reply) {
    dbus_uint32_t process = 0;
    if (reply == nullptr || !dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &process, DBUS_TYPE_INVALID))
      process = 0;
    Window window{read.busName, read.active};
    const bool current = read.since == activations_ && !read.overtaken;
    end(read);
    if (!current || process == 0 || process > 0x7fffffffu) return;
    named(std::move(window), static_cast<std::int32_t>(process));
  }

  std::function<void()> activated_;
  DBusConnection* bus_ = nullptr;
  std::unique_ptr<AccessibilityEvents> events_;
  std::unique_ptr<AccessibilityArrivals> arrivals_;
  std::list<Read> reads_;
  // The window last activated, none once it was deactivated.
  std::optional<Window> window_;
  std::optional<std::int32_t> pid_;
  // How many activations the bus told of.
  std::uint64_t activations_ = 0;
};

}  // namespace

std::unique_ptr<ActiveWindow> openAccessibilityActiveWindow(std::function<void()> activated) {
  if (!joinAccessibilityBus()) return nullptr;
  auto watch = std::make_unique<AtspiActiveWindow>(std::move(activated));
  if (!watch->start()) return nullptr;
  return watch;
}

}  // namespace VelunorPlatform::Linux
