#include "VelunorPorts/desktop_updater.hpp"

#include <type_traits>
#include <variant>

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorCore::UpdaterFailure;
using VelunorCore::UpdaterState;
using VelunorShellSupport::UpdateFailure;
using VelunorShellSupport::UpdateState;

namespace {

UpdaterFailure updaterFailure(const UpdateFailure& failure) {
  return std::visit(
      [](const auto& known) {
        using Case = std::decay_t<decltype(known)>;
        if constexpr (std::is_same_v<Case, UpdateFailure::offline>) {
          return UpdaterFailure::offline;
        } else if constexpr (std::is_same_v<Case, UpdateFailure::feedRejected>) {
          return UpdaterFailure::feedRejected;
        } else if constexpr (std::is_same_v<Case, UpdateFailure::archiveRejected>) {
          return UpdaterFailure::archiveRejected;
        } else if constexpr (std::is_same_v<Case, UpdateFailure::downgradeRefused>) {
          return UpdaterFailure::downgradeRefused;
        } else if constexpr (std::is_same_v<Case, UpdateFailure::notAuthorized>) {
          return UpdaterFailure::notAuthorized;
        } else if constexpr (std::is_same_v<Case, UpdateFailure::runningFromDiskImage>) {
          return UpdaterFailure::runningFromDiskImage;
        } else {
          static_assert(std::is_same_v<Case, UpdateFailure::other>);
          return UpdaterFailure::other;
        }
      },
      failure.value);
}

}  // namespace

UpdaterState updaterState(const UpdateState& state) {
  return std::visit(
      [](const auto& known) -> UpdaterState {
        using Case = std::decay_t<decltype(known)>;
        if constexpr (std::is_same_v<Case, UpdateState::idle>) {
          return {UpdaterState::idle{known.lastChecked}};
        } else if constexpr (std::is_same_v<Case, UpdateState::checking>) {
          return {UpdaterState::checking{}};
        } else if constexpr (std::is_same_v<Case, UpdateState::available>) {
          return {UpdaterState::available{{known.version.shortVersion}}};
        } else if constexpr (std::is_same_v<Case, UpdateState::downloading>) {
          return {UpdaterState::downloading{{known.version.shortVersion}}};
        } else if constexpr (std::is_same_v<Case, UpdateState::ready>) {
          return {UpdaterState::ready{{known.version.shortVersion}}};
        } else if constexpr (std::is_same_v<Case, UpdateState::installing>) {
          return {UpdaterState::installing{{known.version.shortVersion}}};
        } else if constexpr (std::is_same_v<Case, UpdateState::failed>) {
          return {UpdaterState::failed{updaterFailure(known.failure)}};
        } else {
          static_assert(std::is_same_v<Case, UpdateState::off>);
          return {UpdaterState::off{}};
        }
      },
      state.value);
}

UpdaterState DesktopUpdater::state() {
  return onMain(*queue_, [&] { return updaterState(updates_->state()); });
}

void DesktopUpdater::observe(const std::shared_ptr<VelunorCore::UpdaterChanges>& changes) {
  onMain(*queue_,
         [&] { updates_->observe([changes](const UpdateState& state) { changes->changed(updaterState(state)); }); });
}

bool DesktopUpdater::automaticallyInstalls() {
  return onMain(*queue_, [&] { return updates_->automaticallyInstalls(); });
}

void DesktopUpdater::setAutomaticallyInstalls(bool on) {
  onMain(*queue_, [&] { updates_->setAutomaticallyInstalls(on); });
}

void DesktopUpdater::checkNow() {
  onMain(*queue_, [&] { updates_->checkNow(); });
}

void DesktopUpdater::installNow() {
  onMain(*queue_, [&] { updates_->installNow(); });
}

}  // namespace VelunorPorts
