#include "VelunorApp/connection_diagnostics.hpp"

#include <string>
#include <type_traits>
#include <variant>

#include "VelunorPorts/on_main.hpp"
#include "VelunorShellSupport/identity_state_and_failure.hpp"

namespace VelunorApp {

using VelunorCore::CoreEvent;
using VelunorPlatform::LogArgument;

namespace {

// Whole milliseconds, the fraction cut off.
std::int64_t wholeMilliseconds(std::chrono::nanoseconds elapsed) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

bool failedOffline(const CoreEvent::phase& phase) {
  const auto* failed = std::get_if<VelunorCore::DictationPhase::failed>(&phase.value.value);
  return failed && std::holds_alternative<VelunorCore::DictationFailure::offline>(failed->failure.value);
}

}  // namespace

ConnectionDiagnostics::ConnectionDiagnostics(std::shared_ptr<VelunorAgent::LocalPreferences> preferences,
                                             VelunorPlatform::Journal& log, const VelunorPlatform::HostClock& clock,
                                             VelunorPlatform::MainQueue& queue)
    : preferences_(std::move(preferences)),
      logger_(log, std::string(subsystem), std::string(category)),
      clock_(&clock),
      queue_(&queue) {}

bool ConnectionDiagnostics::enabled() const {
  VelunorPorts::assertMain(*queue_);
  return preferences_ && preferences_->privacySeen() && preferences_->reliabilityDiagnostics();
}

void ConnectionDiagnostics::record(const CoreEvent& event) {
  if (!enabled()) {
    open_.reset();
    return;
  }
  std::visit(
      [this](const auto& value) {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, CoreEvent::started>) {
          // A new start replaces a stage left open, which is never written.
          enter("opening");
        } else if constexpr (std::is_same_v<Case, CoreEvent::attemptProgress>) {
          if (value.progress.stage == VelunorCore::ReliabilityStage::connection) {
            finish("ready");
            enter("acceptance");
          } else if (value.progress.stage == VelunorCore::ReliabilityStage::transcription) {
            finish("accepted");
          }
        } else if constexpr (std::is_same_v<Case, CoreEvent::attemptEnded>) {
          open_.reset();
        } else if constexpr (std::is_same_v<Case, CoreEvent::phase>) {
          if (failedOffline(value)) finish("offline");
        }
      },
      event.value);
}

void ConnectionDiagnostics::enter(std::string_view name) { open_ = Stage{name, clock_->hostNanoseconds()}; }

void ConnectionDiagnostics::finish(std::string_view outcome) {
  if (!open_) return;
  const auto elapsed = std::chrono::nanoseconds(clock_->hostNanoseconds() - open_->enteredNanoseconds);
  logger_.log(VelunorPlatform::LogLevel::notice, "Dictation {}: {} after {} ms",
              {LogArgument::publicText(std::string(open_->name)), LogArgument::publicText(std::string(outcome)),
               LogArgument::number(wholeMilliseconds(elapsed))});
  open_.reset();
}

VelunorShellPorts::IdentityPort::TokenRead ConnectionDiagnostics::tokenReadHandler() {
  return [weak = weak_from_this(), queue = queue_](std::chrono::nanoseconds elapsed,
                                                   std::optional<VelunorShellSupport::IdentityFailure> failure) {
    queue->post([weak, elapsed, failure] {
      if (const auto self = weak.lock()) self->tokenRead(elapsed, failure);
    });
  };
}

void ConnectionDiagnostics::tokenRead(std::chrono::nanoseconds elapsed,
                                      std::optional<VelunorShellSupport::IdentityFailure> failure) {
  if (!enabled()) return;
  const std::string outcome =
      failure ? std::string(VelunorShellSupport::ClientNames::name(*failure)) : std::string("ready");
  logger_.log(VelunorPlatform::LogLevel::notice, "Token read: {} after {} ms",
              {LogArgument::publicText(outcome), LogArgument::number(wholeMilliseconds(elapsed))});
}

std::optional<std::string_view> ConnectionDiagnostics::openStage() const {
  if (!open_) return std::nullopt;
  return open_->name;
}

}  // namespace VelunorApp
