#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelunorAgent/Execution/Checks/dictation_action_executor.hpp"
#include "VelunorAgent/Execution/execution_observer.hpp"
#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorAgent/Registration/registration_status.hpp"
#include "VelunorAgent/Tap/global_key_tap.hpp"
#include "VelunorCore/generated/core_events.hpp"
#include "VelunorCore/generated/reliability_objects.hpp"
#include "VelunorCore/generated/session_ports.hpp"
#include "VelunorPlatform/Application/application_information.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPorts/desktop_reliability_ports.hpp"

namespace VelunorApp {

// The shell's half of the opt-in reliability diagnostics, present only when
// the bundle declares them available: it records each dictation's insertion
// steps, gives the core the facts of this build, reports the hold key's
// registration and the tap's disruptions, and carries the user's switch to
// the core. Made by make(); main thread.
class ReliabilityDiagnostics final : public std::enable_shared_from_this<ReliabilityDiagnostics> {
 public:
  static constexpr std::string_view availabilityKey = "VelunorReliabilityDiagnostics";

  // Whether the bundle declares the diagnostics: the text "available" under
  // their key, letter case counting.
  static bool available(const VelunorPlatform::ApplicationInformation& info);

  // None when the diagnostics are not available.
  static std::shared_ptr<ReliabilityDiagnostics> make(const VelunorPlatform::ApplicationInformation& info,
                                                      std::shared_ptr<VelunorAgent::LocalPreferences> preferences,
                                                      std::int64_t osMajor,
                                                      std::shared_ptr<VelunorAgent::FallbackClock> clock,
                                                      VelunorPlatform::MainQueue& queue);

  // Connects the diagnostics to the core's reliability handle; false, and
  // nothing changed, without one (the caller then drops the diagnostics).
  bool attach(std::shared_ptr<const VelunorCore::CoreReliabilityProtocol> core);

  // The hold key's registration changed; an equal status is not reported
  // twice.
  void hotkeyStatusChanged(const VelunorAgent::RegistrationStatus& status);
  // The system disabled the tap; always reported, with whether it came back.
  void tapDisrupted(VelunorAgent::TapDisruption disruption, bool recovered,
                    const VelunorAgent::RegistrationStatus& status);

  // The key was registered: the inputs read afresh and the core asked for
  // the device's scope again.
  void readScope();
  // The user signed out: the stored detail cleared here and the core's
  // records that belong to no device dropped.
  void signedOut();

  // The settings switch, for the settings and setup ports.
  const std::shared_ptr<VelunorPorts::DesktopReliabilitySwitch>& settingsPort() const noexcept { return settingsPort_; }
  // The observer the dictation ports record into.
  const std::shared_ptr<VelunorAgent::ExecutionObserver>& observer() const noexcept { return observer_; }
  // The facts the session ports hand the core.
  const VelunorCore::ReliabilitySetup& setup() const noexcept { return setup_; }

  // Erases the upload queues an earlier run left under the directory, on a
  // background thread; reports nothing.
  static void eraseLeftovers(std::string bundleIdentifier, std::string applicationSupport,
                             VelunorPlatform::MainQueue& queue);

  // The report of a status, none for a status that is not reported (signed
  // out, or a key without a reliability name).
  static std::optional<VelunorCore::HotkeyStatusRecord> record(const VelunorAgent::RegistrationStatus& status,
                                                               std::optional<VelunorAgent::TapDisruption> disruption,
                                                               bool recovered);

 private:
  struct Private {};

 public:
  ReliabilityDiagnostics(Private, std::shared_ptr<VelunorAgent::LocalPreferences> preferences,
                         std::shared_ptr<VelunorAgent::FallbackClock> clock, VelunorPlatform::MainQueue& queue);

 private:
  void report(const VelunorCore::HotkeyStatusRecord& sent, VelunorCore::HotkeyStatusRecord kept);
  void refreshScopeWhenUnscoped();
  void switched(bool on);

  VelunorPlatform::MainQueue* queue_;
  std::shared_ptr<VelunorAgent::ExecutionObserver> observer_;
  std::shared_ptr<VelunorPorts::DesktopReliabilityInputs> inputs_;
  VelunorCore::ReliabilitySetup setup_;
  std::shared_ptr<const VelunorCore::CoreReliabilityProtocol> core_;
  std::optional<VelunorCore::HotkeyStatusRecord> lastHotkeyStatus_;
  std::shared_ptr<VelunorPorts::DesktopReliabilitySwitch> settingsPort_;
};

}  // namespace VelunorApp
