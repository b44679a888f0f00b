// The sign-in code on the desktop of the account the service runs as, and
// nowhere for anyone else: on a session bus of the test's own with a
// notification server of the test's own.

#include <fcntl.h>
#include <gio/gio.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/service_fixture.hpp"
#include "velunor/service/desktop/code_notice.hpp"
#include "velunor/service/http/peer_user.hpp"
#include "velunor/service/identity/sign_in.hpp"

extern char** environ;

namespace velunor::service::testing {
namespace {

// Reads what the descriptor gives until it closes.
std::string read_to_end(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

// A session bus of its own: dbus-daemon with a configuration written here,
// so the machine's own session is never touched.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto config = folder / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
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
    std::string application;
    std::string icon;
    std::string summary;
    std::string body;
    std::int32_t expires_in_ms = 0;
    std::string desktop_entry;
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

 private:
  static void called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* server = static_cast<NoticeServer*>(self);
    if (std::string_view(method) != "Notify") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    const gchar *application = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    GVariant* hints = nullptr;
    gint32 expiry = 0;
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &application, nullptr, &icon, &summary, &body, nullptr,
                  &hints, &expiry);
    Shown notice{application, icon, summary, body, expiry, {}};
    const gchar* entry = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) notice.desktop_entry = entry;
    g_variant_unref(hints);
    {
      std::lock_guard lock(server->mutex_);
      server->shown_.push_back(std::move(notice));
    }
    server->changed_.notify_all();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7U));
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
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4U), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          -1, nullptr, nullptr);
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
  std::thread thread_;
};

class SignInNoticeTest : public ServiceFixture {
 protected:
  void SetUp() override {
    bus_.emplace(folder_.path() / "bus");
    ASSERT_FALSE(bus_->address().empty());
    session_bus_ = bus_->address();
    ServiceFixture::SetUp();
  }
  void TearDown() override {
    ServiceFixture::TearDown();
    bus_.reset();
  }
  std::optional<PrivateBus> bus_;
};

TEST_F(SignInNoticeTest, TheCodeIsShownOnTheOwnersDesktopNamingTheAddressAndExpiringWithIt) {
  NoticeServer server(bus_->address());
  ASSERT_TRUE(server.serving());
  auto asked = send("POST", "/auth/email-code", R"({"email":"Person@Example.org"})");
  ASSERT_EQ(asked.status, 200) << asked.body;
  const auto shown = server.wait_for(1);
  ASSERT_EQ(shown.size(), 1U);
  const auto code = log_.last_code(member_of(asked.body, "attemptId"));
  ASSERT_EQ(code.size(), 6U);
  EXPECT_EQ(shown[0].application, "Velunor");
  EXPECT_EQ(shown[0].icon, "velunor");
  EXPECT_EQ(shown[0].desktop_entry, "velunor");
  EXPECT_NE(shown[0].summary.find(code), std::string::npos) << shown[0].summary;
  // The address as the person typed it, and the code's own lifetime.
  EXPECT_NE(shown[0].body.find("Person@Example.org"), std::string::npos) << shown[0].body;
  EXPECT_NE(shown[0].body.find("10 minutes"), std::string::npos) << shown[0].body;
  EXPECT_EQ(shown[0].expires_in_ms, identity::SignIn::kCodeLifetime);

  // The code on the notice signs in.
  auto verified = send("POST", "/auth/verify",
                       R"({"attemptId":")" + member_of(asked.body, "attemptId") + R"(","code":")" + code + R"("})");
  EXPECT_EQ(verified.status, 200) << verified.body;
  const auto lines = log_.lines();
  EXPECT_NE(std::ranges::find(lines, "notice: sign-in code shown in a notification on the desktop"), lines.end());
}

TEST_F(SignInNoticeTest, WithoutANotificationServerTheCodeIsStillGivenAndTheLogSaysWhereItIs) {
  auto asked = send("POST", "/auth/email-code", R"({"email":"person@example.org"})");
  ASSERT_EQ(asked.status, 200) << asked.body;
  EXPECT_EQ(log_.last_code().size(), 6U);
  const auto lines = log_.lines();
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.starts_with("warning: the sign-in code could not be shown on the desktop") &&
           line.ends_with("it is in this log only");
  })) << lines.back();
}

// Another account of this computer asks for a code for the owner's address
// and tries one: both are refused before any code is made, so it learns
// nothing and the owner's desktop shows nothing; the owner's own request
// afterwards is shown, alone.
TEST_F(SignInNoticeTest, AnotherLocalAccountIsRefusedAndShowsTheOwnerNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a request as another account";
  NoticeServer server(bus_->address());
  ASSERT_TRUE(server.serving());
  const std::string script = R"py(
import http.client, json, ssl, sys
context = ssl._create_unverified_context()
for path, body in (("/auth/email-code", {"email": "person@example.org"}),
                   ("/auth/verify", {"attemptId": "00000000-0000-4000-8000-000000000000", "code": "123456"})):
    connection = http.client.HTTPSConnection("127.0.0.1", int(sys.argv[1]), context=context)
    connection.request("POST", path, json.dumps(body))
    answer = connection.getresponse()
    print(answer.status, answer.read().decode())
)py";
  const std::string port = std::to_string(service_->port());
  std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                          const_cast<char*>(port.c_str()), nullptr};
  char path_variable[] = "PATH=/usr/bin:/bin";
  char* child_environment[] = {path_variable, nullptr};
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  // The nobody account: every system has it, and it is not the service's.
  constexpr uid_t kOther = 65534;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out[1], 1);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(126);
    ::execve("/usr/bin/python3", argv.data(), child_environment);
    ::_exit(127);
  }
  ::close(out[1]);
  const auto answers = read_to_end(out[0]);
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << answers;
  EXPECT_EQ(answers,
            "403 {\"_tag\":\"Forbidden\",\"reason\":\"notPermitted\"}\n"
            "403 {\"_tag\":\"Forbidden\",\"reason\":\"notPermitted\"}\n");
  EXPECT_TRUE(log_.last_code().empty());

  auto asked = send("POST", "/auth/email-code", R"({"email":"person@example.org"})");
  ASSERT_EQ(asked.status, 200) << asked.body;
  const auto shown = server.wait_for(1);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_NE(shown[0].summary.find(log_.last_code()), std::string::npos);
}

// The kernel's table names the owner of the socket whose own end is the
// peer's and whose far end is the service's, never the service's own
// socket of the same connection.
TEST(LocalUserOfAConnection, IsTheOwnerOfThePeersOwnSocket) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 101 1\n"
      "   1: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 102 1\n"
      "   2: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 103 1\n"
      "   3: 0100007F:C351 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  12x4        0 104 1\n";
  const std::string table6 =
      "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
      "tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000000000000000000001000000:C350 00000000000000000000000001000000:1F90 01 00000000:00000000 "
      "00:00000000 00000000  1001        0 105 1\n";
  struct Case {
    const char* what;
    const std::string& table;
    http::ConnectionEnds ends;
    std::optional<std::uint32_t> owner;
  };
  const Case cases[] = {
      {"the peer's socket", table, {"127.0.0.1", 50000, "127.0.0.1", 8080}, 1000},
      {"seen from the other end", table, {"127.0.0.1", 8080, "127.0.0.1", 50000}, 0},
      {"a connection the table does not list", table, {"127.0.0.1", 50002, "127.0.0.1", 8080}, std::nullopt},
      {"another address, same ports", table, {"127.0.0.2", 50000, "127.0.0.1", 8080}, std::nullopt},
      {"a damaged owner", table, {"127.0.0.1", 50001, "127.0.0.1", 8080}, std::nullopt},
      {"IPv6 loopback", table6, {"::1", 50000, "::1", 8080}, 1001},
      {"not an address", table, {"localhost", 50000, "127.0.0.1", 8080}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(http::owner_in_table(c.table, c.ends), c.owner) << c.what;
}

TEST(SessionBusAddress, IsTheSessionsOwnElseTheUsersSocketAndNeverLaunched) {
  TemporaryFolder folder;
  std::map<std::string, std::string> variables;
  const auto lookup = [&](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional(found->second);
  };
  EXPECT_EQ(desktop::session_bus_address(lookup), std::nullopt);
  variables["XDG_RUNTIME_DIR"] = folder.path().string();
  // A runtime folder whose "bus" is not a socket has no bus.
  EXPECT_EQ(desktop::session_bus_address(lookup), std::nullopt);
  std::ofstream(folder.path() / "bus") << "not a socket";
  EXPECT_EQ(desktop::session_bus_address(lookup), std::nullopt);
  std::filesystem::remove(folder.path() / "bus");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  const auto socket_path = (folder.path() / "bus").string();
  ASSERT_LT(socket_path.size(), sizeof where.sun_path);
  std::memcpy(where.sun_path, socket_path.c_str(), socket_path.size());
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  EXPECT_EQ(desktop::session_bus_address(lookup), "unix:path=" + socket_path);
  variables["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/elsewhere";
  EXPECT_EQ(desktop::session_bus_address(lookup), "unix:path=/elsewhere");
  ::close(listening);
}

}  // namespace
}  // namespace velunor::service::testing
