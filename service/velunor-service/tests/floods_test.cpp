// What strangers on the same computer can cost the service: connections by
// the hundred, bodies left unfinished, a client too slow to let a stop
// through. Each is bounded, and known clients keep being answered.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/desktop_notices.hpp"
#include "support/service_fixture.hpp"
#include "support/service_program.hpp"

namespace velunor::service::testing {
namespace {

// A plain TCP connection to the loopback port; -1 when refused.
int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // Not a time limit of the test: a wait that would otherwise never end
  // fails it instead of hanging it.
  timeval most{120, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &most, sizeof most);
  return fd;
}

// One TLS connection written and read by hand, as a client that sends what
// it likes when it likes.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port)
      : context_(SSL_CTX_new(TLS_client_method())), fd_(connect_to(port)), ssl_(SSL_new(context_)) {
    SSL_set_fd(ssl_, fd_);
    secured_ = fd_ >= 0 && SSL_connect(ssl_) == 1;
  }
  ~RawConnection() {
    SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
    SSL_CTX_free(context_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool secured() const { return secured_; }
  bool send(std::string_view bytes) {
    return secured_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  }
  // The next answer's status line and body, read whole; empty when the
  // connection ended first.
  std::string answer() {
    std::string got;
    while (secured_) {
      const auto head_end = got.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const auto length_at = got.find("Content-Length: ");
        const std::size_t length =
            length_at != std::string::npos && length_at < head_end ? std::stoul(got.substr(length_at + 16)) : 0;
        if (got.size() >= head_end + 4 + length) {
          return got.substr(0, got.find("\r\n")) + " " + got.substr(head_end + 4, length);
        }
      }
      char buffer[4096];
      const int n = SSL_read(ssl_, buffer, sizeof buffer);
      if (n <= 0) return {};
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return {};
  }

 private:
  SSL_CTX* context_;
  int fd_;
  SSL* ssl_;
  bool secured_ = false;
};

std::string head(std::string_view method, std::string_view path, std::size_t length, std::string_view extra = {}) {
  return std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         std::string(extra) + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

class StrangerTest : public ServiceFixture {};

// A stranger's megabyte is refused from the head, before it is sent: the
// service holds none of it.
TEST_F(StrangerTest, ABodyIsReadOnlyOnceTheHeadsTokenHolds) {
  struct Case {
    const char* name;
    std::string extra;
    const char* answer;
  };
  const Case cases[] = {
      {"no token", "", R"(HTTP/1.1 401 Unauthorized {"_tag":"Unauthenticated","reason":"missingCredentials"})"},
      {"a token the service never gave", "Authorization: Bearer " + std::string(43, 'A') + "\r\n",
       R"(HTTP/1.1 401 Unauthorized {"_tag":"Unauthenticated","reason":"invalidCredentials"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection stranger(service_->port());
    ASSERT_TRUE(stranger.send(head("POST", "/v1/reliability-events", 1024 * 1024, c.extra)));
    EXPECT_EQ(stranger.answer(), c.answer);
  }
  // A held token's body is read and answered as ever.
  Member self = sign_in("self@example.org");
  RawConnection known(service_->port());
  const std::string body(1000, ' ');
  ASSERT_TRUE(known.send(head("POST", "/v1/reliability-events", body.size(),
                              "Authorization: Bearer " + self.access_token + "\r\n") +
                         body));
  EXPECT_EQ(known.answer(), R"(HTTP/1.1 401 Unauthorized {"_tag":"DeviceProofRejected","reason":"missingProof"})");
}

// The sign-in's small bodies are the only ones read without a token: all
// strangers' unfinished ones together get a bounded room, and past it a
// stranger is told the server is overloaded.
TEST_F(StrangerTest, StrangersUnfinishedBodiesShareABoundedRoom) {
  constexpr std::size_t kBody = 4096;
  constexpr std::size_t kRoom = 1024 * 1024 / kBody;
  std::vector<std::unique_ptr<RawConnection>> holding;
  for (std::size_t i = 0; i < kRoom; ++i) {
    holding.push_back(std::make_unique<RawConnection>(service_->port()));
    ASSERT_TRUE(holding.back()->send(head("POST", "/auth/email-code", kBody))) << i;
  }
  RawConnection late(service_->port());
  ASSERT_TRUE(late.send(head("POST", "/auth/email-code", kBody)));
  EXPECT_EQ(late.answer(), R"(HTTP/1.1 503 Service Unavailable {"_tag":"ServerOverloaded","retryAfterMs":1000})");
  // The room comes back as bodies end.
  const std::string body = R"({"email":"person@example.org"})" + std::string(kBody - 30, ' ');
  ASSERT_TRUE(holding.front()->send(body));
  EXPECT_TRUE(holding.front()->answer().starts_with("HTTP/1.1 200 OK")) << "the first body was not answered";
  holding.erase(holding.begin());
  RawConnection next(service_->port());
  ASSERT_TRUE(next.send(head("POST", "/auth/email-code", body.size()) + body));
  EXPECT_TRUE(next.answer().starts_with("HTTP/1.1 ")) << "the next body was not answered";
}

// A stop ends within its grace even while a client sends its body a byte
// at a time, or not at all.
TEST_F(StrangerTest, AStopEndsEveryConnectionHoweverSlowItsClient) {
  Member self = sign_in("self@example.org");
  RawConnection stranger(service_->port());
  ASSERT_TRUE(stranger.send(head("POST", "/auth/email-code", 4096) + "{"));
  RawConnection known(service_->port());
  ASSERT_TRUE(known.send(head("POST", "/v1/reliability-events", 100000,
                              "Authorization: Bearer " + self.access_token + "\r\n") +
                         "["));
  service_->stop();
  // Both were closed without an answer: nothing of either body came.
  EXPECT_EQ(stranger.answer(), "");
  EXPECT_EQ(known.answer(), "");
}

// The service's own program under a descriptor limit of 256: a flood of
// idle connections, opened again as fast as the service closes them, never
// keeps out a known client's requests or a newcomer's.
TEST(FloodTest, AFloodOfIdleConnectionsLeavesKnownClientsAndNewcomersAnswered) {
  TemporaryFolder folder;
  TestDesktop desktop(folder.path() / "desktop");
  Program program({"--listen", "127.0.0.1:0", "--data", (folder.path() / "data").string()},
                  {"/usr/bin/prlimit", "--nofile=256:256", "--"}, {{"DBUS_SESSION_BUS_ADDRESS", desktop.bus.address()}});
  const auto ready = program.until("answering on https://127.0.0.1:");
  ASSERT_FALSE(ready.empty());
  const auto port = static_cast<std::uint16_t>(std::stoi(ready.substr(ready.find("127.0.0.1:") + 10)));
  // A known client: signed in, its connection kept alive.
  RawConnection known(port);
  const std::string ask = R"({"email":"me@example.org"})";
  ASSERT_TRUE(known.send(head("POST", "/auth/email-code", ask.size()) + ask));
  const auto asked = known.answer();
  ASSERT_TRUE(asked.starts_with("HTTP/1.1 200 OK")) << asked;
  const auto attempt = text_member(asked.substr(asked.find('{')), "attemptId");
  const auto shown = desktop.notices.wait_for(1);
  ASSERT_EQ(shown.size(), 1u);
  const auto code = shown[0].code();
  const std::string verify = R"({"attemptId":")" + attempt + R"(","code":")" + code + R"("})";
  ASSERT_TRUE(known.send(head("POST", "/auth/verify", verify.size()) + verify));
  const auto verified = known.answer();
  ASSERT_TRUE(verified.starts_with("HTTP/1.1 200 OK")) << verified;
  const auto token = text_member(verified.substr(verified.find('{')), "accessToken");
  ASSERT_EQ(token.size(), 43u);
  const std::string read = "GET /v1/account-deletion HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
  const std::string not_asked = R"(HTTP/1.1 404 Not Found {"_tag":"NotFound","resource":"accountDeletion"})";
  ASSERT_TRUE(known.send(read));
  ASSERT_EQ(known.answer(), not_asked);

  // The flood: more idle connections than the service has descriptors,
  // each opened again as soon as the service closes it.
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    std::vector<pollfd> open;
    for (int i = 0; i < 400; ++i) {
      const int fd = connect_to(port);
      if (fd >= 0) open.push_back({fd, POLLIN | POLLRDHUP, 0});
    }
    while (flooding) {
      if (::poll(open.data(), open.size(), 100) <= 0) continue;
      for (auto& entry : open) {
        if (entry.revents == 0) continue;
        ::close(entry.fd);
        const int fd = connect_to(port);
        entry = {fd >= 0 ? fd : -1, POLLIN | POLLRDHUP, 0};
      }
    }
    for (const auto& entry : open) {
      if (entry.fd >= 0) ::close(entry.fd);
    }
  });
  // The known client is answered through the flood, and a newcomer gets in.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(known.send(read));
    EXPECT_EQ(known.answer(), not_asked) << i;
  }
  RawConnection newcomer(port);
  EXPECT_TRUE(newcomer.secured());
  EXPECT_TRUE(newcomer.send(read));
  EXPECT_EQ(newcomer.answer(), not_asked);
  flooding = false;
  flood.join();
  program.signal(SIGTERM);
  EXPECT_FALSE(program.until("notice: stopped").empty());
  EXPECT_EQ(program.exit_status(), 0);
}

}  // namespace
}  // namespace velunor::service::testing
