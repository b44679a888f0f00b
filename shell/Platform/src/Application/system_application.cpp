#include "VelunorPlatform/Application/system_application.hpp"

#include <pwd.h>
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "VelunorPlatform/Application/information_file.hpp"
#include "VelunorPlatform/Application/xdg_folders.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"

extern char** environ;

namespace VelunorPlatform {

namespace {

namespace asio = boost::asio;

// The information in the file; what is wrong with it is told on standard
// error.
ApplicationInformation informationIn(const std::string& file, const ProcessEnvironment& environment,
                                     std::span<const std::string_view> pathKeys) {
  auto read = readInformation(file, environment, pathKeys);
  for (const auto& complaint : read.complaints) std::fprintf(stderr, "velunor: %s\n", complaint.c_str());
  return std::move(read.information);
}

std::vector<std::string> userFolder(const ProcessEnvironment& environment, XdgFolder kind) {
  const auto folder = xdgFolder(environment, kind);
  return folder ? std::vector<std::string>{folder->string()} : std::vector<std::string>{};
}

}  // namespace

// Asio's signal set turns the signal into a byte on a pipe that the main
// queue reads: nothing but that write happens in the handler.
struct SystemApplication::Signals {
  explicit Signals(MainQueue& queue) : set(mainExecutor(queue), SIGTERM, SIGINT) {}
  asio::signal_set set;
};

namespace {

void awaitSignal(asio::signal_set& set, std::weak_ptr<int> life, QueuedApplication& application) {
  set.async_wait([&set, life = std::move(life), &application](const boost::system::error_code& error, int) {
    if (error || life.expired()) return;
    application.terminate();
    awaitSignal(set, life, application);
  });
}

}  // namespace

SystemApplication::SystemApplication(MainQueue& queue, std::span<const std::string_view> pathKeys)
    : SystemApplication(queue, informationFileFor(executablePath(), processEnvironment()).string(),
                        processEnvironment(), pathKeys) {}

SystemApplication::SystemApplication(MainQueue& queue, const std::string& informationFile,
                                     const ProcessEnvironment& environment, std::span<const std::string_view> pathKeys)
    : QueuedApplication(queue, informationIn(informationFile, environment, pathKeys),
                        userFolder(environment, XdgFolder::cache), userFolder(environment, XdgFolder::data)),
      signals_(std::make_unique<Signals>(queue)) {
  awaitSignal(signals_->set, life_, *this);
}

SystemApplication::~SystemApplication() {
  life_.reset();
  boost::system::error_code ignored;
  signals_->set.cancel(ignored);
}

std::string SystemApplication::executablePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

ProcessEnvironment SystemApplication::processEnvironment() {
  ProcessEnvironment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  if (!environment.contains("HOME")) {
    passwd record{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
      environment.emplace("HOME", found->pw_dir);
    }
  }
  return environment;
}

}  // namespace VelunorPlatform
