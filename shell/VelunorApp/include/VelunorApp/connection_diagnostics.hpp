#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorCore/generated/core_events.hpp"
#include "VelunorPlatform/Log/journal.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorShellPorts/identity_port.hpp"

namespace VelunorApp {

// How long a dictation took to connect and how long each access-token read
// took, written to the log while the user has seen the privacy page and
// turned reliability diagnostics on; the lines carry no personal data. The
// stage that is open is timed on the host's monotonic clock. Made with
// std::make_shared, as the token-read handler holds it weakly. Main thread,
// but for the handler.
class ConnectionDiagnostics final : public std::enable_shared_from_this<ConnectionDiagnostics> {
 public:
  static constexpr std::string_view subsystem = "app.velunor.mac";
  static constexpr std::string_view category = "DictationConnection";

  // Without preferences the diagnostics stay off.
  ConnectionDiagnostics(std::shared_ptr<VelunorAgent::LocalPreferences> preferences, VelunorPlatform::Journal& log,
                        const VelunorPlatform::HostClock& clock, VelunorPlatform::MainQueue& queue);

  // Whether lines are written; read afresh for every event and token read.
  bool enabled() const;

  // Follows the connection of a dictation through the core's events: from
  // its start to the server's readiness, then to its acceptance.
  void record(const VelunorCore::CoreEvent& event);

  // The identity port's report of each token read; called on any thread, it
  // writes its line from the main thread, and nothing once these
  // diagnostics are gone.
  VelunorShellPorts::IdentityPort::TokenRead tokenReadHandler();

  // The stage being timed ("opening" or "acceptance"), none when none is.
  std::optional<std::string_view> openStage() const;

 private:
  struct Stage {
    std::string_view name;
    std::uint64_t enteredNanoseconds;
  };

  void enter(std::string_view name);
  void finish(std::string_view outcome);
  void tokenRead(std::chrono::nanoseconds elapsed, std::optional<VelunorShellSupport::IdentityFailure> failure);

  std::shared_ptr<VelunorAgent::LocalPreferences> preferences_;
  VelunorPlatform::Logger logger_;
  const VelunorPlatform::HostClock* clock_;
  VelunorPlatform::MainQueue* queue_;
  std::optional<Stage> open_;
};

}  // namespace VelunorApp
