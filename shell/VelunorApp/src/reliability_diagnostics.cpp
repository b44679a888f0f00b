#include "VelunorApp/reliability_diagnostics.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "VelunorPorts/key_registration.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorApp {

using VelunorAgent::RegistrationFailure;
using VelunorAgent::RegistrationStatus;
using VelunorAgent::TapDisruption;
using VelunorCore::HotkeyStatusRecord;
using VelunorCore::ReliabilityHotkeyStatus;

namespace {

std::optional<VelunorCore::ReliabilityHotkeyConflict> reliabilityConflict(VelunorCore::KeyConflict conflict) {
  using Conflict = VelunorCore::ReliabilityHotkeyConflict;
  switch (conflict) {
    case VelunorCore::KeyConflict::globeChangesInputSource:
      return Conflict::globeChangesInputSource;
    case VelunorCore::KeyConflict::globeShowsEmoji:
      return Conflict::globeShowsEmoji;
    case VelunorCore::KeyConflict::globeStartsDictation:
      return Conflict::globeStartsDictation;
    case VelunorCore::KeyConflict::globeUnknown:
      return Conflict::globeUnknown;
    case VelunorCore::KeyConflict::systemShortcut:
      return Conflict::systemShortcut;
    // The diagnostics have no word for a key the layout types with, nor
    // for a modifier the desktop does not pass on alone.
    case VelunorCore::KeyConflict::typesCharacters:
      return std::nullopt;
    case VelunorCore::KeyConflict::onlyWithAnotherKey:
      return std::nullopt;
  }
  return std::nullopt;
}

VelunorCore::ReliabilityHotkeyFailure reliabilityFailure(RegistrationFailure failure) {
  return failure == RegistrationFailure::tapUnavailable ? VelunorCore::ReliabilityHotkeyFailure::tapUnavailable
                                                        : VelunorCore::ReliabilityHotkeyFailure::disabledBySystem;
}

VelunorCore::ReliabilityTapDisruption reliabilityDisruption(TapDisruption disruption) {
  return disruption == TapDisruption::timeout ? VelunorCore::ReliabilityTapDisruption::timeout
                                              : VelunorCore::ReliabilityTapDisruption::userInput;
}

}  // namespace

bool ReliabilityDiagnostics::available(const VelunorPlatform::ApplicationInformation& info) {
  return info.value<std::string>(availabilityKey) == "available";
}

std::shared_ptr<ReliabilityDiagnostics> ReliabilityDiagnostics::make(
    const VelunorPlatform::ApplicationInformation& info, std::shared_ptr<VelunorAgent::LocalPreferences> preferences,
    std::int64_t osMajor, std::shared_ptr<VelunorAgent::FallbackClock> clock, VelunorPlatform::MainQueue& queue) {
  VelunorPorts::assertMain(queue);
  if (!available(info)) return nullptr;
  auto made = std::make_shared<ReliabilityDiagnostics>(Private{}, std::move(preferences), std::move(clock), queue);
  std::weak_ptr<VelunorAgent::ExecutionObserver> observer = made->observer_;
  made->setup_ = VelunorCore::ReliabilitySetup{info.value<std::string>("CFBundleShortVersionString"),
                                               info.value<std::string>("CFBundleVersion"),
                                               // The package manager brings updates: the program has no update
                                               // channel of its own.
                                               std::nullopt, osMajor, made->inputs_,
                                               std::make_shared<VelunorPorts::DesktopReliabilityDetail>(
                                                   [observer] {
                                                     if (const auto held = observer.lock()) held->clearDiagnostics();
                                                   },
                                                   queue)};
  std::weak_ptr<ReliabilityDiagnostics> weak = made;
  made->settingsPort_ = std::make_shared<VelunorPorts::DesktopReliabilitySwitch>(
      [weak](bool on) {
        if (const auto self = weak.lock()) self->switched(on);
      },
      queue);
  return made;
}

ReliabilityDiagnostics::ReliabilityDiagnostics(Private, std::shared_ptr<VelunorAgent::LocalPreferences> preferences,
                                               std::shared_ptr<VelunorAgent::FallbackClock> clock,
                                               VelunorPlatform::MainQueue& queue)
    : queue_(&queue),
      // Asked afresh for every action, so that turning the switch off stops
      // the detail at once.
      observer_(VelunorAgent::ExecutionObserver::make(
          [preferences] { return preferences && preferences->reliabilityDiagnostics(); }, true, std::move(clock))),
      inputs_(std::make_shared<VelunorPorts::DesktopReliabilityInputs>(std::move(preferences), queue)) {}

bool ReliabilityDiagnostics::attach(std::shared_ptr<const VelunorCore::CoreReliabilityProtocol> core) {
  VelunorPorts::assertMain(*queue_);
  if (!core) return false;
  core_ = std::move(core);
  observer_->onObservation = [core = core_](const VelunorCore::ExecutionObservation& observation) {
    core->observed(observation);
  };
  return true;
}

std::optional<HotkeyStatusRecord> ReliabilityDiagnostics::record(const RegistrationStatus& status,
                                                                 std::optional<TapDisruption> disruption,
                                                                 bool recovered) {
  std::optional<HotkeyStatusRecord> made = std::visit(
      [](const auto& known) -> std::optional<HotkeyStatusRecord> {
        using Case = std::decay_t<decltype(known)>;
        if constexpr (std::is_same_v<Case, RegistrationStatus::signedOut>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<Case, RegistrationStatus::paused>) {
          return HotkeyStatusRecord{ReliabilityHotkeyStatus::paused, {}, {}, {}, {}, {}};
        } else if constexpr (std::is_same_v<Case, RegistrationStatus::suspended>) {
          return HotkeyStatusRecord{ReliabilityHotkeyStatus::suspended, {}, {}, {}, {}, {}};
        } else if constexpr (std::is_same_v<Case, RegistrationStatus::noKey>) {
          return HotkeyStatusRecord{ReliabilityHotkeyStatus::noKey, {}, {}, {}, {}, {}};
        } else {
          // A key the reliability vocabulary has no name for is not reported.
          const auto key = VelunorPorts::coreKey(known.key);
          if (!key) return std::nullopt;
          if constexpr (std::is_same_v<Case, RegistrationStatus::registered>) {
            return HotkeyStatusRecord{ReliabilityHotkeyStatus::registered, key, {}, {}, {}, {}};
          } else if constexpr (std::is_same_v<Case, RegistrationStatus::rejected>) {
            return HotkeyStatusRecord{
                ReliabilityHotkeyStatus::rejected, key, reliabilityConflict(known.conflict), {}, {}, {}};
          } else if constexpr (std::is_same_v<Case, RegistrationStatus::untrusted>) {
            return HotkeyStatusRecord{ReliabilityHotkeyStatus::untrusted, key, {}, {}, {}, {}};
          } else {
            static_assert(std::is_same_v<Case, RegistrationStatus::failed>);
            return HotkeyStatusRecord{ReliabilityHotkeyStatus::failed,  key, {},
                                      reliabilityFailure(known.reason), {},  {}};
          }
        }
      },
      status.value);
  if (made && disruption) {
    made->disruption = reliabilityDisruption(*disruption);
    made->recovered = recovered;
  }
  return made;
}

void ReliabilityDiagnostics::hotkeyStatusChanged(const RegistrationStatus& status) {
  VelunorPorts::assertMain(*queue_);
  const auto made = record(status, std::nullopt, false);
  if (!made) {
    lastHotkeyStatus_.reset();
    return;
  }
  if (lastHotkeyStatus_ != made) report(*made, *made);
  refreshScopeWhenUnscoped();
}

void ReliabilityDiagnostics::tapDisrupted(TapDisruption disruption, bool recovered, const RegistrationStatus& status) {
  VelunorPorts::assertMain(*queue_);
  const auto made = record(status, disruption, recovered);
  if (!made) {
    lastHotkeyStatus_.reset();
    return;
  }
  // The next plain status compares against the undisturbed one.
  auto plain = *made;
  plain.disruption.reset();
  plain.recovered.reset();
  report(*made, std::move(plain));
  refreshScopeWhenUnscoped();
}

void ReliabilityDiagnostics::report(const HotkeyStatusRecord& sent, HotkeyStatusRecord kept) {
  lastHotkeyStatus_ = std::move(kept);
  if (core_) core_->hotkeyStatus(sent);
}

void ReliabilityDiagnostics::refreshScopeWhenUnscoped() {
  if (core_ && core_->scopedDevice()) return;
  inputs_->refresh();
  if (core_) core_->refreshScope();
}

void ReliabilityDiagnostics::readScope() {
  VelunorPorts::assertMain(*queue_);
  inputs_->refresh();
  if (core_) core_->refreshScope();
}

void ReliabilityDiagnostics::signedOut() {
  VelunorPorts::assertMain(*queue_);
  observer_->clearDiagnostics();
  if (core_) core_->clear(true);
}

void ReliabilityDiagnostics::switched(bool on) {
  VelunorPorts::assertMain(*queue_);
  inputs_->refresh();
  if (!on) observer_->clearDiagnostics();
  if (core_) core_->switched(on);
}

void ReliabilityDiagnostics::eraseLeftovers(std::string bundleIdentifier, std::string applicationSupport,
                                            VelunorPlatform::MainQueue& queue) {
  queue.postBackground([bundle = std::move(bundleIdentifier), support = std::move(applicationSupport)] {
    VelunorCore::reliabilityQueueEraseIfPresent(support, bundle);
  });
}

}  // namespace VelunorApp
