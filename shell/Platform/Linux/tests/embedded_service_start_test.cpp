#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "VelunorPlatform/Linux/common/ServiceManagement/embedded_service_start.hpp"
#include "accessible_lookup.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

namespace start = embedded_service_start;

// A loopback port: listening while `listening` is kept, refused once it is
// closed (the port is not given out again meanwhile, being just freed).
struct LoopbackPort {
  LoopbackPort() {
    listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listening, 4);
    socklen_t size = sizeof address;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~LoopbackPort() { close(); }
  void close() {
    if (listening >= 0) ::close(listening);
    listening = -1;
  }
  std::string origin(const char* host = "127.0.0.1") const {
    return std::string("https://") + host + ":" + std::to_string(port);
  }
  int listening = -1;
  std::uint16_t port = 0;
};

TEST(EmbeddedServiceStart, OnlyALoopbackPortThatRefusesCounts) {
  LoopbackPort port;
  EXPECT_FALSE(start::refused(port.origin()));
  const auto answering = port.origin();
  port.close();
  struct Case {
    std::string origin;
    bool refused;
  };
  const Case cases[] = {
      {answering, true},
      {"https://localhost:" + std::to_string(port.port), true},
      {"https://127.0.0.1:" + std::to_string(port.port) + "/v1", true},
      // Not loopback, or no port to try: never the embedded service's.
      {"https://192.0.2.1:" + std::to_string(port.port), false},
      {"https://api.example.com:" + std::to_string(port.port), false},
      {"https://127.0.0.1", false},
      {"not an origin", false},
  };
  for (const auto& c : cases) EXPECT_EQ(start::refused(c.origin), c.refused) << c.origin;
}

// The service manager's command as the test plays it: it writes what it
// was asked to a file, and ends as the test says.
struct Manager {
  explicit Manager(int status) {
    folder = std::filesystem::temp_directory_path() / ("velunor-start-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "asked");
    command = {
        "/bin/sh",   "-c",     "echo \"$@\" >> " + (folder / "asked").string() + "; exit " + std::to_string(status),
        "systemctl", "--user", "start",
        start::unit};
  }
  ~Manager() { std::filesystem::remove_all(folder); }
  std::string asked() const {
    std::ifstream in(folder / "asked");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path folder;
  std::vector<std::string> command;
};

TEST(EmbeddedServiceStart, ARefusingServiceIsStartedThroughTheUsersManagerAndAFailureSaysSoInOneLine) {
  struct Case {
    const char* what;
    bool listening;
    int status;
    const char* asked;
    bool failure;
  };
  const Case cases[] = {
      {"answering: nothing to start", true, 0, "", false},
      {"refused: started", false, 0, "--user start velunor-service.service\n", false},
      {"refused, and no user manager", false, 1, "--user start velunor-service.service\n", true},
  };
  for (const auto& c : cases) {
    LoopbackPort port;
    if (!c.listening) port.close();
    Manager manager(c.status);
    bool done = false;
    std::optional<std::string> failure;
    start::startIfRefused(
        port.origin(),
        [&](std::optional<std::string> line) {
          failure = std::move(line);
          done = true;
        },
        manager.command);
    ASSERT_TRUE(runUntil([&] { return done; })) << c.what;
    EXPECT_EQ(manager.asked(), c.asked) << c.what;
    EXPECT_EQ(failure.has_value(), c.failure) << c.what;
    if (failure) {
      EXPECT_EQ(failure->find('\n'), std::string::npos);
      EXPECT_NE(failure->find("no user manager"), std::string::npos) << *failure;
    }
  }
  // No command to run at all is a failure of the same kind.
  LoopbackPort port;
  port.close();
  std::optional<std::string> failure;
  bool done = false;
  start::startIfRefused(port.origin(),
                        [&](std::optional<std::string> line) {
                          failure = std::move(line);
                          done = true;
                        },
                        {"/nonexistent/systemctl", "--user", "start", start::unit});
  ASSERT_TRUE(done);
  EXPECT_TRUE(failure.has_value());
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
