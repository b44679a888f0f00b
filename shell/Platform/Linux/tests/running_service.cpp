#include "running_service.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace VelunorPlatform::Linux::tests {

namespace {

// How long a wait for the program's next line may take before the test
// fails: a limit, never a pause.
constexpr std::chrono::seconds lineLimit{60};

}  // namespace

RunningService::RunningService(const std::filesystem::path& data) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for the service's lines";
    return;
  }
  output_ = pipe[0];
  auto notifications = testing::PrivateNotifications::start(data.string() + "-desktop");
  if (!notifications) {
    ::close(pipe[1]);
    ADD_FAILURE() << notifications.error();
    return;
  }
  notifications_ = std::move(*notifications);
  testing::ChildRequest request;
  request.name = "velunor-service";
  // PocketSphinx, whose model comes with the system: the desktop tests
  // fetch no speech model.
  request.arguments = {VELUNOR_SERVICE_PROGRAM, "--listen",     "127.0.0.1:0", "--data",
                       data.string(),           "--recogniser", "pocketsphinx"};
  // The sanitizers' settings and the rest of this process's environment.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string_view::npos) {
      request.environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
  }
  request.environment["DBUS_SESSION_BUS_ADDRESS"] = notifications_->busAddress();
  request.descriptors = {{pipe[1], STDOUT_FILENO}, {pipe[1], STDERR_FILENO}};
  auto child = testing::ChildProcess::start(request);
  ::close(pipe[1]);
  if (!child) {
    ADD_FAILURE() << child.error();
    return;
  }
  child_.emplace(std::move(*child));
  constexpr std::string_view answering = "answering on https://127.0.0.1:";
  const auto ready = lineWith(answering);
  if (!ready) {
    ADD_FAILURE() << "the service did not start answering";
    return;
  }
  const auto at = ready->find(answering) + answering.size();
  port_ = static_cast<std::uint16_t>(std::stoi(ready->substr(at)));
  std::ifstream file(data / "ca.pem", std::ios::binary);
  std::ostringstream pem;
  pem << file.rdbuf();
  authority_ = pem.str();
  if (authority_.empty()) {
    ADD_FAILURE() << "the service wrote no authority";
    return;
  }
  origin_ = "https://127.0.0.1:" + std::to_string(port_);
}

RunningService::~RunningService() {
  stop();
  if (output_ >= 0) ::close(output_);
}

void RunningService::stop() {
  if (!child_) return;
  child_->stop(testing::deadlineIn(lineLimit));
  child_.reset();
}

std::optional<std::string> RunningService::nextLine() {
  const auto deadline = testing::deadlineIn(lineLimit);
  for (;;) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      auto line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (!child_ || output_ < 0) return std::nullopt;
    // Lines the program printed before it ended are still read.
    if (testing::waitReadable(output_, *child_, deadline) == testing::WaitResult::timedOut) return std::nullopt;
    char buffer[4096];
    const auto got = ::read(output_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> RunningService::lineWith(std::string_view text) {
  for (auto line = nextLine(); line; line = nextLine()) {
    if (line->find(text) != std::string::npos) return line;
  }
  return std::nullopt;
}

std::string RunningService::nextCode() {
  if (!notifications_) return {};
  notifications_->server().waitForShown(codesTaken_ + 1, testing::deadlineIn(lineLimit));
  const auto codes = notifications_->server().signInCodes();
  if (codes.size() <= codesTaken_) return {};
  return codes[codesTaken_++];
}

}  // namespace VelunorPlatform::Linux::tests
