#include "VelunorApp/LinuxRun/service_process.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

namespace VelunorApp::LinuxRun {

using VelunorPlatform::Linux::testing::ChildProcess;
using VelunorPlatform::Linux::testing::deadlineIn;

std::expected<std::unique_ptr<ServiceProcess>, std::string> ServiceProcess::start(
    const std::filesystem::path& program, const std::filesystem::path& data,
    const std::map<std::string, std::string>& environment, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{program.string(), "--listen", "127.0.0.1:0", "--data", data.string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return startCommand(std::move(command), environment);
}

std::expected<std::unique_ptr<ServiceProcess>, std::string> ServiceProcess::startCommand(
    std::vector<std::string> command, const std::map<std::string, std::string>& environment) {
  if (command.empty()) return std::unexpected("no command to start the service with");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected("no pipe for the service's log");
  auto process = ChildProcess::start({"velunor-service", std::move(command), environment, {}, {{ends[1], 2}}});
  ::close(ends[1]);
  if (!process) {
    ::close(ends[0]);
    return std::unexpected(process.error());
  }
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  auto made = std::unique_ptr<ServiceProcess>(new ServiceProcess(std::move(*process), ends[0]));
  made->watch_ = g_unix_fd_add(
      ends[0], static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint, GIOCondition, gpointer self) -> gboolean {
        auto* service = static_cast<ServiceProcess*>(self);
        if (service->drain()) return G_SOURCE_CONTINUE;
        service->watch_ = 0;
        return G_SOURCE_REMOVE;
      },
      made.get());
  return made;
}

ServiceProcess::ServiceProcess(ChildProcess process, int output) : process_(std::move(process)), output_(output) {}

ServiceProcess::~ServiceProcess() {
  if (watch_ != 0) g_source_remove(watch_);
  if (output_ >= 0) ::close(output_);
}

void ServiceProcess::holdBack(bool held) {
  if (!process_.hasExited()) ::kill(process_.pid(), held ? SIGSTOP : SIGCONT);
}

int ServiceProcess::stop() {
  holdBack(false);
  return process_.stop(deadlineIn(std::chrono::seconds(30)));
}

bool ServiceProcess::drain() {
  char buffer[4096];
  bool open = true;
  while (true) {
    const auto got = ::read(output_, buffer, sizeof buffer);
    if (got > 0) {
      partial_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    open = got != 0;
    break;
  }
  for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
    take(partial_.substr(0, end));
    partial_.erase(0, end + 1);
  }
  return open;
}

void ServiceProcess::take(const std::string& line) {
  lines_.push_back(line);
  // "answering on https://127.0.0.1:PORT; clients trust FILE"
  constexpr std::string_view answering = "answering on ";
  constexpr std::string_view trusting = "; clients trust ";
  if (const auto at = line.find(answering); at != std::string::npos) {
    const auto start = at + answering.size();
    const auto trust = line.find(trusting, start);
    if (trust != std::string::npos) {
      origin_ = line.substr(start, trust - start);
      authority_ = std::filesystem::path(line.substr(trust + trusting.size()));
    }
  }
}

}  // namespace VelunorApp::LinuxRun
