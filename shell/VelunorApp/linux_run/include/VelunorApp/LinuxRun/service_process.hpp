#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/testing/child_process.hpp"

namespace VelunorApp::LinuxRun {

// velunor-service run for one person on loopback with a data folder of its
// own. What it writes to standard error is read on the thread's GLib main
// context as it comes: the origin it answers on and the authority clients
// trust. Its sign-in codes are shown on the session's desktop, never here.
class ServiceProcess {
 public:
  static std::expected<std::unique_ptr<ServiceProcess>, std::string> start(
      const std::filesystem::path& program, const std::filesystem::path& data,
      const std::map<std::string, std::string>& environment, const std::vector<std::string>& arguments = {});
  // The service as `command` starts it (its program and every argument):
  // where it listens and keeps its data is then the command's own choice.
  static std::expected<std::unique_ptr<ServiceProcess>, std::string> startCommand(
      std::vector<std::string> command, const std::map<std::string, std::string>& environment);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Once it answers: https://127.0.0.1:PORT, and the authority's file.
  const std::optional<std::string>& origin() const noexcept { return origin_; }
  const std::optional<std::filesystem::path>& authority() const noexcept { return authority_; }
  const std::vector<std::string>& lines() const noexcept { return lines_; }
  bool hasExited() const { return process_.hasExited(); }
  // Holds the service back (stopped, as a computer too busy to run it
  // would), or lets it go on; stop() lets a held service go on first.
  void holdBack(bool held);
  int stop();

 private:
  ServiceProcess(VelunorPlatform::Linux::testing::ChildProcess process, int output);
  // Reads what has come; false once the service closed its end.
  bool drain();
  void take(const std::string& line);

  VelunorPlatform::Linux::testing::ChildProcess process_;
  int output_ = -1;
  unsigned watch_ = 0;
  std::string partial_;
  std::vector<std::string> lines_;
  std::optional<std::string> origin_;
  std::optional<std::filesystem::path> authority_;
};

}  // namespace VelunorApp::LinuxRun
