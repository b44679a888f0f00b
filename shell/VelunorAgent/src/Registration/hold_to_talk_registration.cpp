#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"

#include <algorithm>
#include <utility>

#include "VelunorAgent/Keys/virtual_key.hpp"
#include "VelunorAgent/Shortcuts/shortcut_conflict_table.hpp"

namespace VelunorAgent {

namespace {
using Transition = HoldToTalkMatcher::Transition;
}  // namespace

std::shared_ptr<HoldToTalkRegistration> HoldToTalkRegistration::create(Services services,
                                                                       std::shared_ptr<HoldToTalkListener> listener,
                                                                       bool offersReplacement) {
  return std::shared_ptr<HoldToTalkRegistration>(
      new HoldToTalkRegistration(std::move(services), std::move(listener), offersReplacement));
}

HoldToTalkRegistration::HoldToTalkRegistration(Services services, std::shared_ptr<HoldToTalkListener> listener,
                                               bool offersReplacement)
    : services_(std::move(services)), listener_(std::move(listener)), offersReplacement_(offersReplacement) {}

HoldToTalkRegistration::~HoldToTalkRegistration() {
  if (installed_) uninstallSource();
  if (observing_) services_.activations->stop();
}

void HoldToTalkRegistration::sessionChanged(bool active) {
  session_ = active;
  if (active && !observing_) {
    observing_ = true;
    services_.activations->start([weak = weak_from_this()] {
      if (const auto self = weak.lock()) self->evaluate();
    });
  } else if (!active && observing_) {
    observing_ = false;
    services_.activations->stop();
  }
  evaluate();
}

void HoldToTalkRegistration::pause(bool on, PauseOwner owner) {
  if (on) {
    pauses_.insert(owner);
  } else {
    pauses_.erase(owner);
  }
  evaluate();
}

void HoldToTalkRegistration::suspend(bool on, SuspensionReason reason) {
  if (on) {
    suspensions_.insert(reason);
  } else {
    suspensions_.erase(reason);
  }
  evaluate();
}

void HoldToTalkRegistration::refresh() { evaluate(); }

void HoldToTalkRegistration::retry() {
  recoveredTimeout_ = false;
  recoveryBlocked_ = false;
  evaluate();
}

std::vector<HoldToTalkKey> HoldToTalkRegistration::configuredKeys() const {
  std::vector<HoldToTalkKey> keys;
  for (const auto key : services_.preferences->holdToTalkKeys()) {
    if (std::ranges::find(keys, key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

void HoldToTalkRegistration::evaluate() {
  // Until the session is known nothing is installed and nothing published:
  // at launch a signed-in person's session is still being restored, and a
  // refresh meanwhile (an activation, an opened menu) would tell everyone
  // that they are signed out.
  if (!session_) return;
  const ReplacementShortcutStatus none;
  std::optional<AccessibilityTrust> trust;
  if (installed_) {
    trust = services_.trust->status();
    if (trust == AccessibilityTrust::untrusted) recoveryBlocked_ = true;
  }
  if (!*session_) {
    tearDown();
    publish({RegistrationStatus::signedOut{}}, none);
    return;
  }
  if (!pauses_.empty()) {
    tearDown();
    publish({RegistrationStatus::paused{}}, none);
    return;
  }
  if (!suspensions_.empty()) {
    tearDown();
    publish({RegistrationStatus::suspended{}}, none);
    return;
  }
  const auto keys = configuredKeys();
  if (keys.empty()) {
    tearDown();
    publish({RegistrationStatus::noKey{}}, none);
    return;
  }
  const auto readings = services_.shortcuts->readings();
  conflicts_.clear();
  std::vector<HoldToTalkKey> registrable;
  for (const auto key : keys) {
    if (const auto conflict = ShortcutConflictTable::conflict(key, readings)) {
      conflicts_.emplace(key, *conflict);
    } else {
      registrable.push_back(key);
    }
  }
  if (registrable.empty()) {
    tearDown();
    publish({RegistrationStatus::rejected{keys.front(), conflicts_.at(keys.front())}}, none);
    return;
  }
  const auto primary = registrable.front();
  if (!trust) trust = services_.trust->status();
  if (trust == AccessibilityTrust::untrusted) {
    tearDown();
    publish({RegistrationStatus::untrusted{primary}}, none);
    return;
  }
  if (recoveryBlocked_) {
    tearDown();
    publish({RegistrationStatus::failed{primary, RegistrationFailure::disabledBySystem}}, none);
    return;
  }
  registerKeys(primary, registrable, replacing(primary, readings));
}

ReplacementShortcutStatus HoldToTalkRegistration::replacing(HoldToTalkKey primary,
                                                            const SystemShortcutReadings& readings) const {
  if (!offersReplacement_) return {};
  if (services_.preferences->holdToTalkKey() != primary) return {};
  const ReplaceSelectionShortcut shortcut{primary};
  if (const auto conflict = ShortcutConflictTable::conflict(shortcut, readings)) {
    return {ReplacementShortcutStatus::rejected{shortcut, *conflict}};
  }
  return {ReplacementShortcutStatus::registered{shortcut}};
}

void HoldToTalkRegistration::registerKeys(HoldToTalkKey primary, const std::vector<HoldToTalkKey>& keys,
                                          const ReplacementShortcutStatus& replacement) {
  if (installed_ == primary && installedKeys_ == keys) {
    replace(replacement);
    publish({RegistrationStatus::registered{primary}}, replacement);
    return;
  }
  tearDown();
  installedKeys_ = keys;
  const auto generation = generation_;
  const auto weak = weak_from_this();
  TapDisruptionHandler disruptions = [weak, generation](TapDisruption disruption) {
    const auto self = weak.lock();
    if (self && self->generation_ == generation) self->disrupted(disruption);
  };
  bool running = false;
  if (services_.holdKeys) {
    services_.holdKeys->listenFor(keys);
    running = services_.holdKeys->install({
        .changed =
            [weak, generation](const HoldKeyChange& change) {
              const auto self = weak.lock();
              if (self && self->generation_ == generation) self->heard(change);
            },
        .escapePressed =
            [weak, generation] {
              const auto self = weak.lock();
              if (self && self->generation_ == generation) self->escapeAlone();
            },
        .disrupted = std::move(disruptions),
    });
  } else {
    running = services_.tap->install(
        [weak, generation](const KeyEventSnapshot& event) {
          const auto self = weak.lock();
          return self && self->generation_ == generation && self->handle(event);
        },
        std::move(disruptions));
  }
  if (!running) {
    installedKeys_.clear();
    publish({RegistrationStatus::failed{primary, RegistrationFailure::tapUnavailable}}, {});
    return;
  }
  installed_ = primary;
  // Holds a source tells need no matching here.
  if (services_.tap) matchers_.emplace(keys, services_.tap->currentModifiers());
  replace(replacement);
  publish({RegistrationStatus::registered{primary}}, replacement);
}

void HoldToTalkRegistration::replace(const ReplacementShortcutStatus& replacement) {
  const auto* offered = std::get_if<ReplacementShortcutStatus::registered>(&replacement.value);
  if (!offered) {
    if (matchers_) matchers_->stopReplacing();
    if (holding_ == HoldIntent::replaceSelection) endHold(Transition::cancelled);
    return;
  }
  // A source of holds tells the keys alone, not their replace-selection
  // shortcut: only the tap's matchers can hear it.
  if (!matchers_ || (matchers_->replacer && matchers_->replacer->key == offered->shortcut.key)) return;
  matchers_->replace(offered->shortcut, services_.tap->currentModifiers());
}

void HoldToTalkRegistration::publish(const RegistrationStatus& status, const ReplacementShortcutStatus& replacement) {
  std::vector<HotkeyRegistration> list;
  for (const auto key : configuredKeys()) {
    const auto conflict = conflicts_.find(key);
    const bool keyed = status.key().has_value();
    if (keyed && conflict != conflicts_.end()) {
      list.push_back({key, {RegistrationStatus::rejected{key, conflict->second}}});
    } else if (std::holds_alternative<RegistrationStatus::registered>(status.value) ||
               std::holds_alternative<RegistrationStatus::rejected>(status.value)) {
      list.push_back({key, {RegistrationStatus::registered{key}}});
    } else if (std::holds_alternative<RegistrationStatus::untrusted>(status.value)) {
      list.push_back({key, {RegistrationStatus::untrusted{key}}});
    } else if (const auto* failed = std::get_if<RegistrationStatus::failed>(&status.value)) {
      list.push_back({key, {RegistrationStatus::failed{key, failed->reason}}});
    } else {
      list.push_back({key, status});
    }
  }
  if (status == status_ && replacement == replacement_ && list == registrations_) return;
  const bool changed = status != status_;
  status_ = status;
  published_ = true;
  replacement_ = replacement;
  registrations_ = std::move(list);
  reportUnreported();
  // The callbacks may call back in: copies keep them alive meanwhile.
  if (const auto callback = onStatusChange_) callback(status);
  if (changed && listener_) listener_->registrationChanged(status);
}

void HoldToTalkRegistration::reportUnreported() {
  if (!unreported_) return;
  const auto disruption = *unreported_;
  unreported_.reset();
  if (const auto callback = onTapDisruption_) callback(disruption, false);
}

void HoldToTalkRegistration::tearDown() {
  ++generation_;
  escapeClaimed_ = false;
  matchers_.reset();
  installedKeys_.clear();
  if (installed_) {
    installed_.reset();
    uninstallSource();
  }
  if (holding_) endHold(Transition::cancelled);
}

void HoldToTalkRegistration::endHold(Transition transition) {
  holding_.reset();
  holdingKey_.reset();
  if (!listener_) return;
  if (transition == Transition::released) {
    listener_->holdEnded();
  } else {
    listener_->holdCancelled();
  }
}

void HoldToTalkRegistration::ledger(Transition transition, HoldToTalkKey key, HoldIntent intent) {
  if (transition == Transition::pressed) {
    if (holding_) return;
    holding_ = intent;
    holdingKey_ = key;
    // The tap first: what it sends for the hold is on its way before the
    // listener reads the state of the focused application.
    if (services_.tap) services_.tap->holdBegan(key);
    if (listener_) listener_->holdBegan(key, intent);
    return;
  }
  if (holding_ == intent && holdingKey_ == key) endHold(transition);
}

bool HoldToTalkRegistration::handle(const KeyEventSnapshot& event) {
  if (!installed_ || !matchers_) return false;
  const auto outcome = matchers_->handle(event);
  for (const auto& step : outcome.steps) ledger(step.transition, step.key, step.intent);
  if (!outcome.steps.empty()) return outcome.swallow;
  return escape(event) || outcome.swallow;
}

void HoldToTalkRegistration::heard(const HoldKeyChange& change) {
  if (!installed_ || std::ranges::find(installedKeys_, change.key) == installedKeys_.end()) return;
  const auto transition = change.kind == HoldKeyChange::Kind::began   ? Transition::pressed
                          : change.kind == HoldKeyChange::Kind::ended ? Transition::released
                                                                      : Transition::cancelled;
  ledger(transition, change.key, HoldIntent::dictate);
}

void HoldToTalkRegistration::escapeAlone() {
  if (installed_ && !holding_) claimEscape();
}

bool HoldToTalkRegistration::claimEscape() {
  if (!listener_ || !listener_->claimsEscape()) return false;
  listener_->escapePressed();
  return true;
}

void HoldToTalkRegistration::uninstallSource() {
  if (services_.holdKeys) {
    services_.holdKeys->uninstall();
  } else {
    services_.tap->uninstall();
  }
}

bool HoldToTalkRegistration::escape(const KeyEventSnapshot& event) {
  if (event.keyCode != VirtualKey::escape || event.kind == KeyEventSnapshot::Kind::modifierChanged) return false;
  if (event.kind == KeyEventSnapshot::Kind::keyUp) {
    if (!escapeClaimed_) return false;
    escapeClaimed_ = false;
    return true;
  }
  if (escapeClaimed_) return true;
  if (holding_ || !HoldMatchers::isEscapeAlone(event) || !claimEscape()) return false;
  escapeClaimed_ = true;
  return true;
}

void HoldToTalkRegistration::disrupted(TapDisruption disruption) {
  // A tap that could not run may still tell that the person took away what
  // its keys would be for (accessibility turned off): the status says so
  // now, not only when something next asks.
  if (!installed_) {
    if (disruption == TapDisruption::userInput) evaluate();
    return;
  }
  if (disruption == TapDisruption::lost) {
    // Nothing turned the tap off: it lost its events, and a new one is
    // installed at once. The hold in progress cannot be told released or
    // still held, so it ends as lost rather than as either.
    if (holding_) {
      holding_.reset();
      holdingKey_.reset();
      if (listener_) listener_->holdLost();
    }
    tearDown();
    evaluate();
    return;
  }
  if (disruption == TapDisruption::userInput || recoveredTimeout_ ||
      services_.trust->status() == AccessibilityTrust::untrusted) {
    recoveryBlocked_ = true;
    unreported_ = disruption;
    tearDown();
    evaluate();
    reportUnreported();
    return;
  }
  recoveredTimeout_ = true;
  escapeClaimed_ = false;
  if (holding_) endHold(Transition::cancelled);
  if (!installed_) return;
  const auto key = *installed_;
  // A desktop's source of holds is never turned off by time-out; one that
  // says so is taken as kept off.
  if (!services_.tap || !services_.tap->reenable()) {
    recoveryBlocked_ = true;
    unreported_ = TapDisruption::timeout;
    tearDown();
    publish({RegistrationStatus::failed{key, RegistrationFailure::disabledBySystem}}, {});
    reportUnreported();
    return;
  }
  if (matchers_) matchers_->restart(services_.tap->currentModifiers());
  if (const auto callback = onTapDisruption_) callback(TapDisruption::timeout, true);
}

}  // namespace VelunorAgent
