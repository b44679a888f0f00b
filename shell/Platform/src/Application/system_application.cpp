#include "VelunorPlatform/Application/system_application.hpp"

#include <pwd.h>
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"

extern char** environ;

namespace VelunorPlatform {

namespace {

namespace asio = boost::asio;

InformationDictionary informationIn(const std::string& file) {
  auto entries = FileUserDefaults::entriesIn(file);
  return entries ? InformationDictionary(std::move(*entries)) : InformationDictionary();
}

// The folder a variable names when it is absolute, else the one below the
// home folder, else none: a relative value is not a place.
std::vector<std::string> userFolder(const ProcessEnvironment& environment, const char* variable,
                                    const char* belowHome) {
  const auto absolute = [&](const char* name) -> std::optional<std::filesystem::path> {
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    std::filesystem::path path(found->second);
    return path.is_absolute() ? std::optional(path) : std::nullopt;
  };
  if (const auto chosen = absolute(variable)) return {chosen->lexically_normal().string()};
  if (const auto home = absolute("HOME")) return {(*home / belowHome).lexically_normal().string()};
  return {};
}

std::string executablePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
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

SystemApplication::SystemApplication(MainQueue& queue)
    : SystemApplication(queue, informationFileOf(executablePath()), processEnvironment()) {}

SystemApplication::SystemApplication(MainQueue& queue, const std::string& informationFile,
                                     const ProcessEnvironment& environment)
    : QueuedApplication(queue, informationIn(informationFile), userFolder(environment, "XDG_CACHE_HOME", ".cache"),
                        userFolder(environment, "XDG_DATA_HOME", ".local/share")),
      signals_(std::make_unique<Signals>(queue)) {
  awaitSignal(signals_->set, life_, *this);
}

SystemApplication::~SystemApplication() {
  life_.reset();
  boost::system::error_code ignored;
  signals_->set.cancel(ignored);
}

std::string SystemApplication::informationFileOf(const std::string& executable) {
  return executable.empty() ? std::string() : executable + ".info";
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
