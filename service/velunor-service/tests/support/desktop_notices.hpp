#pragma once

// The desktop a child service or the service in this process shows its
// sign-in codes on, as the tests play it: a session bus of the test's own
// and a notification server on it that keeps what it is asked to show and
// to close. A code reaches a test only the way it reaches the person.

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace velunor::service::testing {

// A session bus of its own: dbus-daemon with a configuration written here,
// so the machine's own session is never touched.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto config = folder / "bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << folder.string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    const std::string config_argument = "--config-file=" + config.string();
    std::vector<char*> argv{const_cast<char*>("dbus-daemon"), const_cast<char*>(config_argument.c_str()),
                            const_cast<char*>("--nofork"), const_cast<char*>("--print-address=3"), nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // The daemon writes its address once it listens.
    std::string line;
    for (char c; ::read(ends[0], &c, 1) == 1 && c != '\n';) line += c;
    ::close(ends[0]);
    address_ = line;
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const noexcept { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// The desktop's notification server as the test plays it, on a thread and
// GLib main context of its own: it keeps each notice it is asked to show.
class NoticeServer {
 public:
  struct Shown {
    std::uint32_t id = 0;
    std::string application;
    std::string icon;
    std::string summary;
    std::string body;
    std::int32_t expires_in_ms = 0;
    std::string desktop_entry;
    // The sign-in code the summary gives, as a person reads it there.
    std::string code() const {
      constexpr std::string_view kBefore = "sign-in code: ";
      const auto at = summary.find(kBefore);
      return at == std::string::npos ? std::string() : summary.substr(at + kBefore.size(), 6);
    }
  };

  explicit NoticeServer(const std::string& address) : thread_([this, address] { run(address); }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
  }
  ~NoticeServer() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }

  bool serving() const { return serving_; }
  // The notices once there are `count` of them (or what came within a
  // minute: a service that never calls fails the test, not hangs it).
  std::vector<Shown> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::minutes(1), [&] { return shown_.size() >= count; });
    return shown_;
  }
  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // The ids closed by their sender, in order, once there are `count`
  // (or what came within a minute).
  std::vector<std::uint32_t> wait_for_closed(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::minutes(1), [&] { return closed_.size() >= count; });
    return closed_;
  }
  std::vector<std::uint32_t> closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  static void called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* server = static_cast<NoticeServer*>(self);
    if (std::string_view(method) == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      {
        std::lock_guard lock(server->mutex_);
        server->closed_.push_back(id);
      }
      server->changed_.notify_all();
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    if (std::string_view(method) != "Notify") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    const gchar *application = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    GVariant* hints = nullptr;
    gint32 expiry = 0;
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &application, nullptr, &icon, &summary, &body, nullptr, &hints,
                  &expiry);
    Shown notice{0, application, icon, summary, body, expiry, {}};
    const gchar* entry = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) notice.desktop_entry = entry;
    g_variant_unref(hints);
    {
      std::lock_guard lock(server->mutex_);
      // Numbered from one, as servers do: zero is no notification.
      notice.id = static_cast<std::uint32_t>(server->shown_.size() + 1);
      server->shown_.push_back(notice);
    }
    server->changed_.notify_all();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", notice.id));
  }

  void run(const std::string& address) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(R"xml(<node>
      <interface name="org.freedesktop.Notifications">
        <method name="Notify">
          <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
          <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
          <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
        </method>
        <method name="CloseNotification"><arg type="u" direction="in"/></method>
      </interface></node>)xml",
                                                       nullptr);
    static const GDBusInterfaceVTable vtable{&NoticeServer::called, nullptr, nullptr, {}};
    guint object = 0;
    if (bus != nullptr) {
      object = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                                 this, nullptr, nullptr);
      GVariant* owned =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4U),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (owned != nullptr) {
        guint32 reply = 0;
        g_variant_get(owned, "(u)", &reply);
        serving_ = object != 0 && reply == 1;
        g_variant_unref(owned);
      }
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    if (object != 0) g_dbus_connection_unregister_object(bus, object);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::atomic<bool> serving_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::vector<Shown> shown_;
  std::vector<std::uint32_t> closed_;
  std::thread thread_;
};

// The two together: the bus, and its notification server serving.
struct TestDesktop {
  explicit TestDesktop(const std::filesystem::path& folder) : bus(folder), notices(bus.address()) {}
  PrivateBus bus;
  NoticeServer notices;
};

}  // namespace velunor::service::testing
