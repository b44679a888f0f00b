// velunor-service: the embedded dictation service, run by the app's user
// unit or by hand. Stops on SIGTERM or SIGINT, within a few seconds
// however slow its clients.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "velunor/service/command_line.hpp"
#include "velunor/service/service.hpp"

int main(int argc, char** argv) {
  using namespace velunor::service;
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto parsed = command_line::parse(arguments, [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
  if (!parsed) {
    std::fprintf(stderr, "velunor-service: %s\n", parsed.error().c_str());
    return 2;
  }
  if (parsed->help) {
    std::fwrite(command_line::kUsage.data(), 1, command_line::kUsage.size(), stdout);
    return 0;
  }
  log::Log log;
  parsed->options.log = log;
  if (parsed->warning) log.warning(*parsed->warning);

  // The server caps its connections below the descriptors it may open: the
  // soft limit a user unit starts with (often 1,024) is raised to the hard
  // one, which only an administrator sets.
  rlimit descriptors{};
  if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != descriptors.rlim_max) {
    descriptors.rlim_cur = descriptors.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) log.warning("the descriptor limit cannot be raised");
  }

  // The signals are taken by this thread alone: every thread the service
  // starts inherits the mask.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

  const auto folder = parsed->options.data_folder;
  const auto listen = parsed->options.listen;
  auto service = Service::start(std::move(parsed->options));
  if (!service) {
    log.error(service.error());
    return 1;
  }
  log.notice("answering on https://" + (listen.address.find(':') != std::string::npos ? "[" + listen.address + "]"
                                                                                       : listen.address) +
             ":" + std::to_string((*service)->port()) + "; clients trust " + (folder / "ca.pem").string());
  int signal_number = 0;
  sigwait(&stopping, &signal_number);
  log.notice("stopping");
  (*service)->stop();
  service->reset();
  log.notice("stopped");
  return 0;
}
