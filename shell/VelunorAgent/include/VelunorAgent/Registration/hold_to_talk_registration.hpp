#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Keys/hold_intent.hpp"
#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_event_snapshot.hpp"
#include "VelunorAgent/Matching/hold_matchers.hpp"
#include "VelunorAgent/Matching/hold_to_talk_matcher.hpp"
#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorAgent/Registration/hold_to_talk_listener.hpp"
#include "VelunorAgent/Registration/hotkey_registering.hpp"
#include "VelunorAgent/Registration/registration_status.hpp"
#include "VelunorAgent/Shortcuts/system_shortcuts.hpp"
#include "VelunorAgent/Tap/global_key_tap.hpp"
#include "VelunorAgent/Tap/hold_key_source.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"

namespace VelunorAgent {

// The one object that makes the configured hold keys work while any
// application is in front. It decides whether the keys may be registered
// now (a session, no pause or suspension, keys chosen, no system shortcut
// in the way, accessibility trusted, no block left by a disabled tap),
// installs the global key tap with the matchers (or the desktop's source
// of holds, which says itself when a hold begins and ends), tells its
// listener about holds and claimed Escape presses, recovers once from a
// tap the system disabled by time-out, and publishes its status. Main
// thread only; made through create because the tap's and the activations'
// handlers hold it weakly.
class HoldToTalkRegistration final : public HotkeyRegistering,
                                     public std::enable_shared_from_this<HoldToTalkRegistration> {
 public:
  using TapDisruptionReport = std::function<void(TapDisruption disruption, bool recovered)>;

  struct Services {
    std::shared_ptr<LocalPreferences> preferences;
    std::shared_ptr<AccessibilityPermission> trust;
    std::shared_ptr<SystemShortcuts> shortcuts;
    // The session's keys, which the matchers here turn into holds; none
    // where a source of holds tells them (`holdKeys`).
    std::shared_ptr<GlobalKeyTap> tap;
    std::shared_ptr<ApplicationActivations> activations;
    // The Linux desktops' source of holds, in place of the tap: it says
    // when a registered key's hold began and ended.
    std::shared_ptr<HoldKeySource> holdKeys = nullptr;
  };

  static std::shared_ptr<HoldToTalkRegistration> create(Services services, std::shared_ptr<HoldToTalkListener> listener,
                                                        bool offersReplacement);
  // Removes an installed tap and stops observing, telling nobody.
  ~HoldToTalkRegistration() override;
  HoldToTalkRegistration(const HoldToTalkRegistration&) = delete;
  HoldToTalkRegistration& operator=(const HoldToTalkRegistration&) = delete;

  RegistrationStatus status() const override { return status_; }
  bool statusKnown() const override { return published_; }
  std::vector<HotkeyRegistration> registrations() const override { return registrations_; }
  ReplacementShortcutStatus replacement() const override { return replacement_; }
  const StatusChange& onStatusChange() const override { return onStatusChange_; }
  void setOnStatusChange(StatusChange callback) override { onStatusChange_ = std::move(callback); }
  const TapDisruptionReport& onTapDisruption() const noexcept { return onTapDisruption_; }
  void setOnTapDisruption(TapDisruptionReport callback) { onTapDisruption_ = std::move(callback); }

  void sessionChanged(bool active) override;
  void pause(bool on, PauseOwner owner) override;
  void suspend(bool on, SuspensionReason reason) override;
  void refresh() override;
  void retry() override;

 private:
  HoldToTalkRegistration(Services services, std::shared_ptr<HoldToTalkListener> listener, bool offersReplacement);

  void evaluate();
  // The configured keys in preference order, each once, at its first place.
  std::vector<HoldToTalkKey> configuredKeys() const;
  ReplacementShortcutStatus replacing(HoldToTalkKey primary, const SystemShortcutReadings& readings) const;
  void registerKeys(HoldToTalkKey primary, const std::vector<HoldToTalkKey>& keys,
                    const ReplacementShortcutStatus& replacement);
  void replace(const ReplacementShortcutStatus& replacement);
  void publish(const RegistrationStatus& status, const ReplacementShortcutStatus& replacement);
  void tearDown();
  bool handle(const KeyEventSnapshot& event);
  // A hold, or Escape pressed alone, that a source of holds told.
  void heard(const HoldKeyChange& change);
  void escapeAlone();
  // Tells the listener of an Escape it claims; whether it did.
  bool claimEscape();
  void uninstallSource();
  void ledger(HoldToTalkMatcher::Transition transition, HoldToTalkKey key, HoldIntent intent);
  // Ends the hold in progress, telling the listener ended or cancelled.
  void endHold(HoldToTalkMatcher::Transition transition);
  bool escape(const KeyEventSnapshot& event);
  void disrupted(TapDisruption disruption);
  void reportUnreported();

  Services services_;
  std::shared_ptr<HoldToTalkListener> listener_;
  bool offersReplacement_;

  RegistrationStatus status_;
  bool published_ = false;
  ReplacementShortcutStatus replacement_;
  std::vector<HotkeyRegistration> registrations_;
  StatusChange onStatusChange_;
  TapDisruptionReport onTapDisruption_;

  // None until the first session change: not known is not signed out.
  std::optional<bool> session_;
  std::set<PauseOwner> pauses_;
  std::set<SuspensionReason> suspensions_;
  bool observing_ = false;
  // The primary key of the installed tap.
  std::optional<HoldToTalkKey> installed_;
  std::vector<HoldToTalkKey> installedKeys_;
  // The installed tap's matchers; none over a source of holds.
  std::optional<HoldMatchers> matchers_;
  std::unordered_map<HoldToTalkKey, ShortcutConflict> conflicts_;
  std::optional<HoldIntent> holding_;
  std::optional<HoldToTalkKey> holdingKey_;
  bool escapeClaimed_ = false;
  bool recoveredTimeout_ = false;
  bool recoveryBlocked_ = false;
  // Grows at every teardown: tap handlers of older installations do nothing.
  std::uint64_t generation_ = 0;
  std::optional<TapDisruption> unreported_;
};

}  // namespace VelunorAgent
