#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/notification_server.hpp"

namespace VelunorPlatform::Linux::tests {

// The embedded service's own program on a loopback port of its choosing,
// with its data in the folder given, its lines read from a pipe as it
// prints them, and a session bus of its own whose notification server
// shows its sign-in codes. Stopped, with everything it started, when this
// goes.
class RunningService {
 public:
  explicit RunningService(const std::filesystem::path& data);
  ~RunningService();
  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;

  // Whether it answered; the failure is the test's already.
  bool started() const noexcept { return !origin_.empty(); }
  // "https://127.0.0.1:<port>".
  const std::string& origin() const noexcept { return origin_; }
  std::uint16_t port() const noexcept { return port_; }
  // The certificate authority's PEM, which clients trust for the origin.
  const std::string& authority() const noexcept { return authority_; }

  // The next sign-in code it shows on the desktop, waited for; empty when
  // none came.
  std::string nextCode();
  // The notices it showed and took back.
  testing::NotificationServer& notices() { return notifications_->server(); }
  // The next line that holds the text, waited for; none when the program
  // ended or the wait's limit passed first.
  std::optional<std::string> lineWith(std::string_view text);

  // Ends the program (SIGTERM) and waits for it.
  void stop();

 private:
  std::optional<std::string> nextLine();

  std::unique_ptr<testing::PrivateNotifications> notifications_;
  std::size_t codesTaken_ = 0;
  std::optional<testing::ChildProcess> child_;
  int output_ = -1;
  std::string pending_;
  std::string origin_;
  std::uint16_t port_ = 0;
  std::string authority_;
};

}  // namespace VelunorPlatform::Linux::tests
