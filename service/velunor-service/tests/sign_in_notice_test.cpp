// The sign-in code on the desktop of the account the service runs as, and
// nowhere for anyone else: on a session bus of the test's own with a
// notification server of the test's own.

#include <fcntl.h>
#include <gio/gio.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop_notices.hpp"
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

// Whether a line holds six digits of their own: a code, not part of an
// attempt's identifier.
bool holds_a_code(const std::string& line) {
  static const std::regex kCode("(^|[^0-9a-f])[0-9]{6}([^0-9a-f]|$)");
  return std::regex_search(line, kCode);
}

TEST_F(SignInNoticeTest, TheCodeIsShownOnTheOwnersDesktopNamingTheAddressAndWithdrawnOnceUsed) {
  NoticeServer server(bus_->address());
  ASSERT_TRUE(server.serving());
  auto asked = send("POST", "/auth/email-code", R"({"email":"Person@Example.org"})");
  ASSERT_EQ(asked.status, 200) << asked.body;
  const auto shown = server.wait_for(1);
  ASSERT_EQ(shown.size(), 1U);
  const auto code = shown[0].code();
  ASSERT_EQ(code.size(), 6U) << shown[0].summary;
  EXPECT_EQ(shown[0].application, "Velunor");
  EXPECT_EQ(shown[0].icon, "velunor");
  EXPECT_EQ(shown[0].desktop_entry, "velunor");
  EXPECT_NE(shown[0].summary.find(code), std::string::npos) << shown[0].summary;
  // The address as the person typed it, and the code's own lifetime.
  EXPECT_NE(shown[0].body.find("Person@Example.org"), std::string::npos) << shown[0].body;
  EXPECT_NE(shown[0].body.find("10 minutes"), std::string::npos) << shown[0].body;
  EXPECT_EQ(shown[0].expires_in_ms, identity::SignIn::kCodeLifetime);

  EXPECT_TRUE(server.closed().empty());

  // The code on the notice signs in, and the notice goes: a used code
  // left on view is one more place it can be read.
  const auto attempt = member_of(asked.body, "attemptId");
  auto verified = send("POST", "/auth/verify", R"({"attemptId":")" + attempt + R"(","code":")" + code + R"("})");
  EXPECT_EQ(verified.status, 200) << verified.body;
  EXPECT_EQ(server.wait_for_closed(1), std::vector<std::uint32_t>{shown[0].id});
  const auto lines = log_.lines();
  EXPECT_NE(std::ranges::find(
                lines, "notice: sign-in attempt " + attempt + ": its code is shown in a notification on the desktop"),
            lines.end());
  for (const auto& line : lines) EXPECT_EQ(line.find(code), std::string::npos) << line;
}

// Codes that end otherwise go too: one whose attempt wrong codes ended at
// once, one that expired at the service's next request; one still good
// stays on view.
TEST_F(SignInNoticeTest, ACodeEndedByWrongCodesOrExpiryIsWithdrawnAndAGoodOneStays) {
  NoticeServer server(bus_->address());
  ASSERT_TRUE(server.serving());
  pinned_ms_ = system_ms();
  const auto ask = [&](const char* email) {
    return member_of(send("POST", "/auth/email-code", std::string(R"({"email":")") + email + R"("})").body,
                     "attemptId");
  };
  const auto locked = ask("locked@example.org");
  ask("late@example.org");
  const auto shown = server.wait_for(2);
  ASSERT_EQ(shown.size(), 2U);
  const std::string wrong = shown[0].code() == "000000" ? "111111" : "000000";
  for (int i = 0; i < identity::SignIn::kMaxWrongCodes; ++i) {
    send("POST", "/auth/verify", R"({"attemptId":")" + locked + R"(","code":")" + wrong + R"("})");
  }
  EXPECT_EQ(server.wait_for_closed(1), std::vector<std::uint32_t>{shown[0].id});
  pinned_ms_ += identity::SignIn::kCodeLifetime;
  ask("good@example.org");
  EXPECT_EQ(server.wait_for_closed(2), (std::vector<std::uint32_t>{shown[0].id, shown[1].id}));
  EXPECT_EQ(server.wait_for(3).size(), 3U);
  EXPECT_EQ(server.closed().size(), 2U);
}

// Without a notification server the code is shown nowhere, the log least
// of all: it says the code could not be shown and what to do.
TEST_F(SignInNoticeTest, WithoutANotificationServerTheLogSaysSoAndNeverHoldsTheCode) {
  auto asked = send("POST", "/auth/email-code", R"({"email":"person@example.org"})");
  ASSERT_EQ(asked.status, 200) << asked.body;
  const auto attempt = member_of(asked.body, "attemptId");
  const auto lines = log_.lines();
  EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
    return line.starts_with("warning: sign-in attempt " + attempt + ": its code could not be shown on the desktop") &&
           line.ends_with("sign in again once the desktop shows notifications");
  })) << lines.back();
  for (const auto& line : lines) EXPECT_FALSE(holds_a_code(line)) << line;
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
  EXPECT_TRUE(server.shown().empty());

  auto asked = send("POST", "/auth/email-code", R"({"email":"person@example.org"})");
  ASSERT_EQ(asked.status, 200) << asked.body;
  const auto shown = server.wait_for(1);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0].code().size(), 6U);
}

// A real loopback connection, its ends as the service reads them from
// the socket it accepted.
struct LoopbackConnection {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor listener{io};
  boost::asio::ip::tcp::socket client{io}, accepted{io};
  http::ConnectionEnds ends;
  boost::system::error_code error;

  // `listen` is the listener's address (an IPv6 one listens on both
  // stacks), `reach` the address the client connects to.
  LoopbackConnection(const char* listen, const char* reach) {
    namespace ip = boost::asio::ip;
    const ip::tcp::endpoint at(ip::make_address(listen), 0);
    if (listener.open(at.protocol(), error); error) return;
    if (at.address().is_v6()) listener.set_option(ip::v6_only(false), error);
    if (listener.bind(at, error); error) return;
    if (listener.listen(1, error); error) return;
    if (client.connect({ip::make_address(reach), listener.local_endpoint().port()}, error); error) return;
    if (listener.accept(accepted, error); error) return;
    const auto far = accepted.remote_endpoint(error);
    const auto near = accepted.local_endpoint(error);
    ends = {far.address().to_string(), far.port(), near.address().to_string(), near.port()};
  }

  bool made() const { return !error; }
};

// Of a real connection, the kernel names the peer's socket's owner (here
// this test's own account) on each stack, a dual-stack listener's IPv4
// peer among them; a peer the kernel has no socket of has none. (Another
// account's connections: StrangerTest.)
TEST(LocalUserOfAConnection, IsTheOwnerTheKernelNamesForTheConnectionsEnds) {
  struct Case {
    const char* what;
    const char* listen;
    const char* reach;
  };
  const Case cases[] = {
      {"IPv4", "127.0.0.1", "127.0.0.1"},
      {"an IPv4 peer of a dual-stack listener", "::", "127.0.0.1"},
      {"IPv6", "::1", "::1"},
  };
  for (const auto& c : cases) {
    LoopbackConnection connection(c.listen, c.reach);
    if (!connection.made()) {
      // A machine without IPv6's loopback has no such connection to ask of.
      EXPECT_STREQ(c.what, "IPv6") << connection.error.message();
      continue;
    }
    EXPECT_EQ(http::local_user_of(connection.ends), ::geteuid()) << c.what << " " << connection.ends.peer_address;
    auto elsewhere = connection.ends;
    elsewhere.peer_port = static_cast<std::uint16_t>(elsewhere.peer_port ^ 0x5a5a);
    EXPECT_EQ(http::local_user_of(elsewhere), std::nullopt) << c.what;
  }
}

// A peer that closed its socket right after sending (its remains an
// orphan the kernel lists as root's, with no file) or that has shut its
// sending half is nobody the service can prove: unknown, so never the
// owner, even of a service run as root.
TEST(LocalUserOfAConnection, IsUnknownOnceThePeerHasClosedOrShutItsEnd) {
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "shut");
    LoopbackConnection connection("127.0.0.1", "127.0.0.1");
    ASSERT_TRUE(connection.made()) << connection.error.message();
    if (closed) {
      connection.client.close(connection.error);
    } else {
      connection.client.shutdown(boost::asio::socket_base::shutdown_send, connection.error);
    }
    ASSERT_FALSE(connection.error) << connection.error.message();
    // The peer's end has reached the service's socket.
    std::array<char, 16> sink{};
    connection.accepted.read_some(boost::asio::buffer(sink), connection.error);
    ASSERT_EQ(connection.error, boost::asio::error::eof);
    EXPECT_EQ(http::local_user_of(connection.ends), std::nullopt) << connection.ends.peer_port;
  }
}

// What this thread has read through read() and its kin, files in /proc
// among them (a netlink socket's answers are not counted).
std::uint64_t bytes_read_by_this_thread() {
  std::ifstream io("/proc/thread-self/io");
  std::string name;
  std::uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/thread-self/io";
  return 0;
}

// Whatever the kernel's TCP tables hold (here some hundreds of loopback
// connections held open), a lookup is one question to the kernel: it reads
// none of the tables, neither for a peer it finds nor for ends it finds
// neither of (a connection reset at once, or ends nobody has), which are
// nobody's at once.
TEST(LocalUserOfAConnection, ReadsNoTableHoweverManyConnectionsAreOpen) {
  // Both ends of each in this process: two sockets in the table apiece.
  constexpr int kHeld = 400;
  LoopbackConnection listening("127.0.0.1", "127.0.0.1");
  ASSERT_TRUE(listening.made()) << listening.error.message();
  listening.listener.listen(kHeld, listening.error);
  const auto port = listening.listener.local_endpoint().port();
  std::vector<int> held;
  for (int i = 0; i < kHeld; ++i) {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << i << " " << std::strerror(errno);
    held.push_back(client);
    const int accepted = ::accept4(listening.listener.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0) << i << " " << std::strerror(errno);
    held.push_back(accepted);
  }
  std::ifstream table("/proc/net/tcp");
  const std::string tables((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
  ASSERT_GT(tables.size(), std::size_t{kHeld} * 2 * 100);

  LoopbackConnection reset("127.0.0.1", "127.0.0.1");
  ASSERT_TRUE(reset.made()) << reset.error.message();
  reset.client.set_option(boost::asio::socket_base::linger(true, 0), reset.error);
  reset.client.close(reset.error);
  std::array<char, 16> sink{};
  reset.accepted.read_some(boost::asio::buffer(sink), reset.error);
  ASSERT_EQ(reset.error, boost::asio::error::connection_reset);
  auto nobodys = listening.ends;
  nobodys.peer_port = static_cast<std::uint16_t>(nobodys.peer_port ^ 0x5a5a);
  nobodys.local_port = static_cast<std::uint16_t>(nobodys.local_port ^ 0x5a5a);

  struct Case {
    const char* what;
    http::ConnectionEnds ends;
    std::optional<std::uint32_t> owner;
  };
  const Case cases[] = {
      {"a live peer", listening.ends, ::geteuid()},
      {"a connection reset at once", reset.ends, std::nullopt},
      {"ends nobody has", nobodys, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto before = bytes_read_by_this_thread();
    EXPECT_EQ(http::local_user_of(c.ends), c.owner) << c.what;
    // What reading the counter itself takes, and no more.
    EXPECT_LT(bytes_read_by_this_thread() - before, 1024U)
        << c.what << ", with tables of " << tables.size() << " bytes";
  }
  for (const int fd : held) ::close(fd);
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
