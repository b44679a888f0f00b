#include "VelunorPorts/desktop_reliability_ports.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

DesktopReliabilityInputs::DesktopReliabilityInputs(std::shared_ptr<VelunorAgent::LocalPreferences> preferences,
                                                   VelunorPlatform::MainQueue& queue)
    : preferences_(std::move(preferences)), queue_(&queue) {
  refresh();
}

void DesktopReliabilityInputs::refresh() {
  assertMain(*queue_);
  // Read outside the lock: the preferences call into the core, which must
  // never find this lock held.
  const bool enabled = preferences_->reliabilityDiagnostics();
  const bool seen = preferences_->privacySeen();
  const std::lock_guard guard(lock_);
  enabled_ = enabled;
  privacySeen_ = seen;
}

bool DesktopReliabilityInputs::enabled() {
  if (queue_->isMain()) refresh();
  const std::lock_guard guard(lock_);
  return enabled_;
}

bool DesktopReliabilityInputs::privacySeen() {
  if (queue_->isMain()) refresh();
  const std::lock_guard guard(lock_);
  return privacySeen_;
}

void DesktopReliabilityDetail::revoke() {
  onMain(*queue_, [&] { body_(); });
}

void DesktopReliabilitySwitch::changed(bool on) {
  onMain(*queue_, [&] { switched_(on); });
}

}  // namespace VelunorPorts
