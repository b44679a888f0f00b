#include "velunor/session/target/focus_watch.hpp"

#include <array>
#include <utility>

#include "velunor/session/target/focused_target.hpp"

namespace velunor::session::target {

FocusChanges::FocusChanges(OnChange on_change) : on_change_(std::move(on_change)) {}

std::shared_ptr<FocusChanges> FocusChanges::make(OnChange on_change) {
  return std::make_shared<FocusChanges>(std::move(on_change));
}

void FocusChanges::watch(const std::shared_ptr<FocusChanges>& changes, ports::FocusedTarget& port,
                         const CapturedTarget& target) {
  changes->attach(port.watch(target, changes));
}

void FocusChanges::attach(std::shared_ptr<ports::FocusWatch> watch) {
  if (!watch) return;
  const bool observes = watch->observes_element();
  std::shared_ptr<ports::FocusWatch> late;
  std::shared_ptr<ports::FocusWatch> replaced;
  {
    const std::lock_guard lock(mutex_);
    if (active_) {
      observes_element_ = observes;
      replaced = std::exchange(watch_, std::move(watch));
    } else {
      late = std::move(watch);
    }
  }
  // Outside the lock: the watch may call back into this object.
  if (late) late->stop();
}

void FocusChanges::stop() {
  std::shared_ptr<ports::FocusWatch> taken;
  {
    const std::lock_guard lock(mutex_);
    active_ = false;
    taken = std::move(watch_);
  }
  if (taken) taken->stop();
}

void FocusChanges::changed(FocusChange change) {
  std::shared_ptr<ports::FocusWatch> taken;
  {
    const std::lock_guard lock(mutex_);
    if (!active_) return;
    if (change == FocusChange::textChanged) {
      if (std::exchange(text_change_passed_, true)) return;
    } else {
      active_ = false;
      taken = std::move(watch_);
    }
  }
  // Both outside the lock, so either may call back into this object.
  if (taken) taken->stop();
  if (on_change_) on_change_(change);
}

void FocusChanges::compared(TargetComparison comparison) {
  if (const std::optional<FocusChange> change = change_of(comparison)) changed(*change);
}

bool FocusChanges::is_active() const {
  const std::lock_guard lock(mutex_);
  return active_;
}

bool FocusChanges::observes_element() const {
  const std::lock_guard lock(mutex_);
  return observes_element_;
}

std::optional<FocusChange> change_of(TargetComparison comparison) noexcept {
  if (!comparison.change) return std::nullopt;
  switch (*comparison.change) {
    case TargetChange::differentApplication:
      return FocusChange::applicationSwitched;
    case TargetChange::applicationRelaunched:
      return FocusChange::applicationTerminated;
    case TargetChange::differentElement:
    case TargetChange::roleChanged:
    case TargetChange::noFocus:
      return FocusChange::focusMoved;
    case TargetChange::elementGone:
      return FocusChange::targetDestroyed;
    case TargetChange::unreadable:
    case TargetChange::untrusted:
      return FocusChange::unverifiable;
  }
  return std::nullopt;
}

std::string_view name(FocusChange change) noexcept {
  static constexpr std::array<std::string_view, 6> names = {
      "focusMoved", "targetDestroyed", "applicationSwitched", "applicationTerminated", "textChanged", "unverifiable"};
  return names[static_cast<std::size_t>(change)];
}

std::string_view name(TargetChange change) noexcept {
  static constexpr std::array<std::string_view, 8> names = {"differentApplication", "applicationRelaunched",
                                                            "differentElement",     "elementGone",
                                                            "roleChanged",          "noFocus",
                                                            "unreadable",           "untrusted"};
  return names[static_cast<std::size_t>(change)];
}

std::ostream& operator<<(std::ostream& out, FocusChange change) { return out << name(change); }
std::ostream& operator<<(std::ostream& out, TargetChange change) { return out << name(change); }

}  // namespace velunor::session::target
