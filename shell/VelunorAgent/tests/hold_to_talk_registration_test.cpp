#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Keys/virtual_key.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorAgent/Simulated/Shortcuts/session_shortcuts.hpp"
#include "VelunorAgent/Simulated/Tap/session_key_tap.hpp"
#include "VelunorAgent/Tap/hold_key_source.hpp"
#include "key_desktop.hpp"
#include "key_streams.hpp"
#include "target_desktop.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_trust.hpp"

namespace VelunorAgent::testing::hold_to_talk_registration_test {

using K = HoldToTalkKey;
using C = ShortcutConflict;
using S = RegistrationStatus;
using std::chrono_literals::operator""s;
using VelunorPlatform::Simulated::KeysStopped;

constexpr std::uint16_t space = VirtualKey::space;

std::string conflictName(C conflict) {
  switch (conflict) {
    case C::globeChangesInputSource:
      return "globeChangesInputSource";
    case C::globeShowsEmoji:
      return "globeShowsEmoji";
    case C::globeStartsDictation:
      return "globeStartsDictation";
    case C::globeUnknown:
      return "globeUnknown";
    case C::systemShortcut:
      return "systemShortcut";
    case C::typesCharacters:
      return "typesCharacters";
    case C::onlyWithAnotherKey:
      return "onlyWithAnotherKey";
  }
  return "?";
}

std::string describe(const RegistrationStatus& status) {
  struct Visitor {
    std::string operator()(const S::registered& s) const { return "registered " + std::string(s.key.rawValue()); }
    std::string operator()(const S::rejected& s) const {
      return "rejected " + std::string(s.key.rawValue()) + " " + conflictName(s.conflict);
    }
    std::string operator()(const S::untrusted& s) const { return "untrusted " + std::string(s.key.rawValue()); }
    std::string operator()(const S::failed& s) const {
      return "failed " + std::string(s.key.rawValue()) +
             (s.reason == RegistrationFailure::tapUnavailable ? " tapUnavailable" : " disabledBySystem");
    }
    std::string operator()(const S::signedOut&) const { return "signedOut"; }
    std::string operator()(const S::paused&) const { return "paused"; }
    std::string operator()(const S::suspended&) const { return "suspended"; }
    std::string operator()(const S::noKey&) const { return "noKey"; }
  };
  return std::visit(Visitor{}, status.value);
}

// Every call, in order, as one line each.
class RecordingListener final : public HoldToTalkListener {
 public:
  void holdBegan(HoldToTalkKey key, HoldIntent intent) override {
    calls.push_back("began " + std::string(key.rawValue()) +
                    (intent == HoldIntent::dictate ? " dictate" : " replaceSelection"));
  }
  void holdEnded() override { calls.push_back("ended"); }
  void holdCancelled() override { calls.push_back("cancelled"); }
  void holdLost() override { calls.push_back("lost"); }
  void registrationChanged(const RegistrationStatus& status) override {
    calls.push_back("changed " + describe(status));
  }
  bool claimsEscape() const override { return claims; }
  void escapePressed() override { calls.push_back("escape"); }

  // What was told since the last look.
  std::vector<std::string> take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  bool claims = false;
};

// A tap that keeps every installation's handlers, so that a test can call
// those of an installation already torn down, or of one that could not run.
class KeptHandlersTap final : public GlobalKeyTap {
 public:
  KeyModifiers currentModifiers() override { return {}; }
  bool install(KeySnapshotHandler handler, TapDisruptionHandler disrupted) override {
    if (running) return true;
    installations.emplace_back(std::move(handler), std::move(disrupted));
    running = starts;
    return starts;
  }
  bool reenable() override { return running && reenables; }
  void uninstall() override { running = false; }
  void holdBegan(HoldToTalkKey key) override {
    if (told != nullptr) told->push_back("tap: began " + std::string(key.rawValue()));
  }

  std::vector<std::pair<KeySnapshotHandler, TapDisruptionHandler>> installations;
  // Where the holds' beginnings are told, when anywhere.
  std::vector<std::string>* told = nullptr;
  bool running = false;
  bool reenables = true;
  bool starts = true;
};

// A desktop's source of holds that keeps every installation's handlers
// and the keys each was for.
class KeptHandlersHoldKeys final : public HoldKeySource {
 public:
  void listenFor(std::span<const HoldToTalkKey> keys) override { listened.assign(keys.begin(), keys.end()); }
  bool install(HoldKeyHandlers handlers) override {
    if (running) return true;
    installations.push_back({listened, std::move(handlers)});
    running = starts;
    return starts;
  }
  void uninstall() override { running = false; }

  struct Installation {
    std::vector<HoldToTalkKey> keys;
    HoldKeyHandlers told;
  };
  std::vector<HoldToTalkKey> listened;
  std::vector<Installation> installations;
  bool running = false;
  bool starts = true;
};

class Registration : public KeyDesktop {
 protected:
  Registration() {
    world_.setSeesFnKey(true);
    preferences_->keys = {K::fn};
  }

  std::shared_ptr<HoldToTalkRegistration> make(bool offersReplacement = false,
                                               std::shared_ptr<GlobalKeyTap> tap = nullptr) {
    auto registration = HoldToTalkRegistration::create(
        {preferences_, trust_, shortcuts_, tap ? std::move(tap) : tap_, activations_}, listener_, offersReplacement);
    registration->setOnTapDisruption(
        [this](TapDisruption disruption, bool recovered) { disruptions_.emplace_back(disruption, recovered); });
    registration->setOnStatusChange([this](const RegistrationStatus&) { ++statusChanges_; });
    return registration;
  }

  // A registration whose holds the desktop tells, with no system shortcut
  // in the way.
  std::shared_ptr<HoldToTalkRegistration> madeOver(std::shared_ptr<HoldKeySource> holdKeys) {
    struct NoShortcuts final : SystemShortcuts {
      SystemShortcutReadings readings() override { return {}; }
    };
    auto registration = HoldToTalkRegistration::create(
        {preferences_, trust_, std::make_shared<NoShortcuts>(), nullptr, activations_, std::move(holdKeys)}, listener_,
        false);
    registration->setOnTapDisruption(
        [this](TapDisruption disruption, bool recovered) { disruptions_.emplace_back(disruption, recovered); });
    return registration;
  }

  // Each configured key with its status, as lines.
  static std::vector<std::string> perKey(const HoldToTalkRegistration& registration) {
    std::vector<std::string> lines;
    for (const auto& entry : registration.registrations()) {
      lines.push_back(std::string(entry.key.rawValue()) + ": " + describe(entry.status));
    }
    return lines;
  }

  void fnDown() { world_.user().modifierChanged(VirtualKey::function, fnHeld); }
  void fnUp() { world_.user().modifierChanged(VirtualKey::function, 0); }
  void f5Down(ModifierFlags flags = 0) { world_.user().keyDown(f5Key, flags | Flag::function); }
  void f5Up(ModifierFlags flags = 0) { world_.user().keyUp(f5Key, flags | Flag::function); }

  std::shared_ptr<MemoryLocalPreferences> preferences_ = std::make_shared<MemoryLocalPreferences>();
  std::shared_ptr<CheckedAccessibilityPermission> trust_ = VelunorAgent::Simulated::accessibilityPermission(world_);
  std::shared_ptr<VelunorAgent::Simulated::SessionShortcuts> shortcuts_ =
      std::make_shared<VelunorAgent::Simulated::SessionShortcuts>(world_.keyboard());
  std::shared_ptr<VelunorAgent::Simulated::SessionKeyTap> tap_ =
      std::make_shared<VelunorAgent::Simulated::SessionKeyTap>(world_);
  std::shared_ptr<WorkspaceActivations> activations_ = std::make_shared<WorkspaceActivations>(world_.workspace());
  std::shared_ptr<RecordingListener> listener_ = std::make_shared<RecordingListener>();
  std::vector<std::pair<TapDisruption, bool>> disruptions_;
  int statusChanges_ = 0;
};

using Lines = std::vector<std::string>;

TEST_F(Registration, SignedOutListsEveryKeyAndInstallsNoTap) {
  preferences_->keys = {K::fn, K::f5};
  const auto registration = make();
  registration->sessionChanged(false);
  EXPECT_EQ(registration->status(), S{S::signedOut{}});
  EXPECT_EQ(perKey(*registration), (Lines{"fn: signedOut", "f5: signedOut"}));
  // The list changed, the status did not.
  EXPECT_EQ(statusChanges_, 1);
  EXPECT_TRUE(listener_->take().empty());
  EXPECT_EQ(tapsCreated(), 0u);

  registration->sessionChanged(true);
  registration->sessionChanged(false);
  EXPECT_EQ(listener_->take(), (Lines{"changed registered fn", "changed signedOut"}));
  const auto before = swallowed();
  f5Down();
  f5Up();
  EXPECT_EQ(swallowed(), before);
  EXPECT_TRUE(listener_->take().empty());
}

// Before the first session change the session is not known (at launch it
// is being restored): no input publishes, least of all signedOut, and no
// tap is installed; the first session change then decides with every input
// kept.
TEST_F(Registration, NothingIsPublishedBeforeTheSessionIsKnown) {
  const struct {
    const char* name;
    std::function<void(HoldToTalkRegistration&)> input;
    bool active;
    S decided;
  } cases[] = {
      {"a refresh, then signed in", [](auto& r) { r.refresh(); }, true, S{S::registered{K::fn}}},
      {"a refresh, then signed out", [](auto& r) { r.refresh(); }, false, S{S::signedOut{}}},
      {"a retry", [](auto& r) { r.retry(); }, true, S{S::registered{K::fn}}},
      {"a pause kept", [](auto& r) { r.pause(true, PauseOwner::setupWindow); }, true, S{S::paused{}}},
      {"a pause ended",
       [](auto& r) {
         r.pause(true, PauseOwner::keyRecording);
         r.pause(false, PauseOwner::keyRecording);
       },
       true, S{S::registered{K::fn}}},
      {"a suspension", [](auto& r) { r.suspend(true, SuspensionReason::person); }, true, S{S::suspended{}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    statusChanges_ = 0;
    const auto taps = tapsCreated();
    const auto registration = make();
    row.input(*registration);
    EXPECT_EQ(statusChanges_, 0);
    EXPECT_TRUE(registration->registrations().empty());
    EXPECT_TRUE(listener_->take().empty());
    EXPECT_EQ(tapsCreated(), taps);

    registration->sessionChanged(row.active);
    EXPECT_EQ(registration->status(), row.decided);
    EXPECT_EQ(statusChanges_, 1);
    EXPECT_EQ(registration->registrations().size(), 1u);
    registration->sessionChanged(false);
    listener_->take();
  }
}

TEST_F(Registration, AnFnKeyTheSessionCannotSeeIsRejectedAndTheNextOneRegistered) {
  world_.setSeesFnKey(false);
  preferences_->keys = {K::fn, K::f5};
  const auto registration = make();
  registration->sessionChanged(true);
  EXPECT_EQ(registration->status(), S{S::registered{K::f5}});
  EXPECT_EQ(perKey(*registration), (Lines{"fn: rejected fn globeUnknown", "f5: registered f5"}));
  EXPECT_EQ(registration->replacement(), ReplacementShortcutStatus{});
  EXPECT_EQ(tapsCreated(), 1u);
  fnDown();
  fnUp();
  f5Down();
  f5Up();
  EXPECT_EQ(listener_->take(), (Lines{"changed registered f5", "began f5 dictate", "ended"}));
}

TEST_F(Registration, LookingAgainWithUnchangedKeysKeepsTheTapAndTheHold) {
  const auto registration = make();
  registration->sessionChanged(true);
  fnDown();
  registration->refresh();
  // Every application activation looks again while a session is active.
  world_.user().focus(world_.own());
  queue_.poll();
  world_.user().focus(editor_);
  queue_.poll();
  fnUp();
  EXPECT_EQ(tapsCreated(), 1u);
  EXPECT_EQ(listener_->take(), (Lines{"changed registered fn", "began fn dictate", "ended"}));
}

TEST_F(Registration, APauseRemovesTheTapAndCancelsTheHold) {
  const auto registration = make();
  registration->sessionChanged(true);
  fnDown();
  registration->pause(true, PauseOwner::keyRecording);
  EXPECT_EQ(perKey(*registration), (Lines{"fn: paused"}));
  fnUp();
  fnDown();
  fnUp();
  registration->suspend(true, SuspensionReason::person);
  registration->pause(false, PauseOwner::keyRecording);
  EXPECT_EQ(tapsCreated(), 1u);
  registration->suspend(false, SuspensionReason::person);
  EXPECT_EQ(tapsCreated(), 2u);
  fnDown();
  fnUp();
  EXPECT_EQ(listener_->take(), (Lines{"changed registered fn", "began fn dictate", "cancelled", "changed paused",
                                      "changed suspended", "changed registered fn", "began fn dictate", "ended"}));
}

TEST_F(Registration, TheListenerClaimsEscapePressedAlone) {
  const auto registration = make();
  registration->sessionChanged(true);
  listener_->take();
  struct Row {
    const char* name;
    bool claims;
    ModifierFlags flags;
    bool taken;
  };
  for (const auto& row : {Row{"alone, claimed", true, 0, true}, Row{"with command", true, leftCommandHeld, false},
                          Row{"not claimed", false, 0, false}}) {
    SCOPED_TRACE(row.name);
    listener_->claims = row.claims;
    const auto before = swallowed();
    world_.user().keyDown(VirtualKey::escape, row.flags);
    world_.user().keyUp(VirtualKey::escape, row.flags);
    EXPECT_EQ(swallowed() - before, row.taken ? 2u : 0u);
    EXPECT_EQ(listener_->take(), row.taken ? Lines{"escape"} : Lines{});
  }
  // During a hold Escape ends the hold and is not claimed.
  listener_->claims = true;
  fnDown();
  world_.user().keyDown(VirtualKey::escape, fnHeld);
  world_.user().keyUp(VirtualKey::escape, fnHeld);
  fnUp();
  EXPECT_EQ(listener_->take(), (Lines{"began fn dictate", "cancelled"}));
}

TEST_F(Registration, OneTimeOutIsRecoveredAndTheSecondBlocksUntilRetry) {
  const auto registration = make();
  registration->sessionChanged(true);
  fnDown();
  world_.stopKeyListening(KeysStopped::slowListener);
  EXPECT_EQ(disruptions_, (std::vector{std::pair{TapDisruption::timeout, true}}));
  EXPECT_EQ(registration->status(), S{S::registered{K::fn}});
  // The matchers start afresh: letting go of the fn key held across the
  // recovery ends nothing.
  fnUp();
  fnDown();
  fnUp();
  EXPECT_EQ(listener_->take(),
            (Lines{"changed registered fn", "began fn dictate", "cancelled", "began fn dictate", "ended"}));

  world_.stopKeyListening(KeysStopped::slowListener);
  EXPECT_EQ(disruptions_.back(), std::pair(TapDisruption::timeout, false));
  EXPECT_EQ(registration->status(), (S{S::failed{K::fn, RegistrationFailure::disabledBySystem}}));
  fnDown();
  fnUp();
  registration->refresh();
  EXPECT_EQ(listener_->take(), (Lines{"changed failed fn disabledBySystem"}));

  registration->retry();
  fnDown();
  fnUp();
  EXPECT_EQ(tapsCreated(), 2u);
  EXPECT_EQ(listener_->take(), (Lines{"changed registered fn", "began fn dictate", "ended"}));
  EXPECT_EQ(disruptions_.size(), 2u);
}

TEST_F(Registration, ADisableByUserInputIsNeverRecovered) {
  const auto registration = make();
  registration->sessionChanged(true);
  world_.stopKeyListening(KeysStopped::accessibilityTurnedOff);
  EXPECT_EQ(disruptions_, (std::vector{std::pair{TapDisruption::userInput, false}}));
  EXPECT_EQ(registration->status(), (S{S::failed{K::fn, RegistrationFailure::disabledBySystem}}));
  EXPECT_EQ(perKey(*registration), (Lines{"fn: failed fn disabledBySystem"}));
  fnDown();
  fnUp();
  registration->refresh();
  EXPECT_EQ(listener_->take(), (Lines{"changed registered fn", "changed failed fn disabledBySystem"}));
}

TEST_F(Registration, TrustLostWhileInstalledBlocksTheKeysUntilRetry) {
  const auto registration = make();
  registration->sessionChanged(true);
  world_.setTrusted(false);
  registration->refresh();
  EXPECT_EQ(perKey(*registration), (Lines{"fn: untrusted fn"}));
  fnDown();
  fnUp();
  world_.setTrusted(true);
  registration->refresh();
  registration->retry();
  EXPECT_EQ(listener_->take(), (Lines{"changed registered fn", "changed untrusted fn",
                                      "changed failed fn disabledBySystem", "changed registered fn"}));
  // A first time-out is not recovered once trust is gone.
  world_.setTrusted(false);
  world_.stopKeyListening(KeysStopped::slowListener);
  EXPECT_EQ(disruptions_, (std::vector{std::pair{TapDisruption::timeout, false}}));
  EXPECT_EQ(listener_->take(), (Lines{"changed untrusted fn"}));
}

// A tap that cannot run (a desktop that lets no application hear the key)
// may still tell that the person took away what the key is for: the status
// says untrusted at once, and nothing that ran is reported disrupted. A
// time-out of such a tap is none of the person's doing and changes nothing.
TEST_F(Registration, ATapThatCannotRunStillTellsTrustTakenAwayAtOnce) {
  const auto tap = std::make_shared<KeptHandlersTap>();
  tap->starts = false;
  const auto registration = make(false, tap);
  registration->sessionChanged(true);
  ASSERT_EQ(tap->installations.size(), 1u);
  world_.setTrusted(false);
  tap->installations.back().second(TapDisruption::timeout);
  EXPECT_EQ(registration->status(), (S{S::failed{K::fn, RegistrationFailure::tapUnavailable}}));
  tap->installations.back().second(TapDisruption::userInput);
  EXPECT_EQ(registration->status(), (S{S::untrusted{K::fn}}));
  EXPECT_TRUE(disruptions_.empty());
  world_.setTrusted(true);
  registration->refresh();
  EXPECT_EQ(listener_->take(),
            (Lines{"changed failed fn tapUnavailable", "changed untrusted fn", "changed failed fn tapUnavailable"}));
}

// The tap hears that a hold began before the listener does, so that what
// the tap sends for it is on its way before the listener reads the
// focused field; once a hold, and not for a press that begins none (a
// function key pressed while fn is held).
TEST_F(Registration, TheTapHearsEachHoldBeginBeforeTheListenerDoes) {
  const auto tap = std::make_shared<KeptHandlersTap>();
  tap->told = &listener_->calls;
  preferences_->keys = {K::f5};
  const auto registration = make(false, tap);
  registration->sessionChanged(true);
  ASSERT_EQ(tap->installations.size(), 1u);
  const auto& keys = tap->installations.back().first;
  (void)keys(functionDown(f5Key));
  (void)keys(functionUp(f5Key));
  (void)keys(changed(VirtualKey::function, fnHeld));
  (void)keys(functionDown(f5Key, fnHeld));
  (void)keys(functionUp(f5Key, fnHeld));
  (void)keys(changed(VirtualKey::function, 0));
  EXPECT_EQ(listener_->take(), (Lines{"changed registered f5", "tap: began f5", "began f5 dictate", "ended"}));
}

TEST_F(Registration, TheStatusNamesWhyNoTapRuns) {
  struct Row {
    const char* name;
    std::vector<K> keys;
    bool seesFnKey;
    bool refuseTaps;
    Lines perKey;
  };
  const std::vector<Row> rows{
      {"every key conflicting",
       {K::fn, K::controlSpace},
       false,
       false,
       {"fn: rejected fn globeUnknown", "controlSpace: rejected controlSpace systemShortcut"}},
      {"tap refused",
       {K::fn, K::controlSpace},
       true,
       true,
       {"fn: failed fn tapUnavailable", "controlSpace: rejected controlSpace systemShortcut"}},
      {"no key", {}, true, false, {}},
  };
  world_.reserveShortcuts({{space, Flag::control}});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    preferences_->keys = row.keys;
    world_.setSeesFnKey(row.seesFnKey);
    world_.refuseKeyListening(row.refuseTaps);
    const auto registration = make();
    registration->sessionChanged(true);
    EXPECT_EQ(perKey(*registration), row.perKey);
    const auto before = swallowed();
    fnDown();
    world_.user().keyDown(space, Flag::control | Flag::leftControl);
    world_.user().keyUp(space, Flag::control | Flag::leftControl);
    fnUp();
    EXPECT_EQ(swallowed(), before);
    EXPECT_EQ(listener_->take().size(), 1u);
  }
  EXPECT_EQ(tapsCreated(), 0u);
  // Once the system allows the tap, the next look registers the key.
  world_.refuseKeyListening(false);
  preferences_->keys = {K::fn};
  const auto registration = make();
  registration->sessionChanged(true);
  EXPECT_EQ(registration->status(), S{S::registered{K::fn}});
}

TEST_F(Registration, AKeyListedTwiceCountsOnceAtItsFirstPlace) {
  preferences_->keys = {K::fn, K::f5, K::fn};
  const auto registration = make();
  registration->sessionChanged(true);
  EXPECT_EQ(perKey(*registration), (Lines{"fn: registered fn", "f5: registered f5"}));
  fnDown();
  fnUp();
  const auto before = swallowed();
  f5Down();
  f5Up();
  EXPECT_EQ(swallowed() - before, 2u);
  EXPECT_EQ(listener_->take(),
            (Lines{"changed registered fn", "began fn dictate", "ended", "began f5 dictate", "ended"}));
}

TEST_F(Registration, EventsOfATornDownInstallationChangeNothing) {
  const auto tap = std::make_shared<KeptHandlersTap>();
  const auto registration = make(false, tap);
  registration->sessionChanged(true);
  preferences_->keys = {K::f5};
  registration->refresh();
  ASSERT_EQ(tap->installations.size(), 2u);
  const auto& [oldKeys, oldDisrupted] = tap->installations.front();
  const auto& [keys, disrupted] = tap->installations.back();
  EXPECT_FALSE(oldKeys(functionDown(f5Key)));
  EXPECT_FALSE(oldKeys(changed(VirtualKey::function, fnHeld)));
  oldDisrupted(TapDisruption::userInput);
  EXPECT_TRUE(disruptions_.empty());
  EXPECT_EQ(listener_->take(), (Lines{"changed registered fn", "changed registered f5"}));

  EXPECT_TRUE(keys(functionDown(f5Key)));
  EXPECT_TRUE(keys(functionUp(f5Key)));
  // A tap the system will not turn on again leaves the key failed.
  tap->reenables = false;
  EXPECT_TRUE(keys(functionDown(f5Key)));
  disrupted(TapDisruption::timeout);
  EXPECT_EQ(disruptions_, (std::vector{std::pair{TapDisruption::timeout, false}}));
  EXPECT_FALSE(tap->running);
  EXPECT_EQ(listener_->take(), (Lines{"began f5 dictate", "ended", "began f5 dictate", "cancelled",
                                      "changed failed f5 disabledBySystem"}));
}

// A tap that lost its events (its display connection closed) is no choice
// of the system's: nothing is blocked or reported as a disruption, the hold
// in progress ends as lost rather than released or cancelled, and a new tap
// is installed at once for the next hold. Lost without a hold, only the tap
// is renewed.
TEST_F(Registration, ATapThatLostItsEventsEndsTheHoldAsLostAndIsInstalledAgain) {
  const auto tap = std::make_shared<KeptHandlersTap>();
  preferences_->keys = {K::f5};
  const auto registration = make(false, tap);
  registration->sessionChanged(true);
  ASSERT_EQ(tap->installations.size(), 1u);
  {
    const auto& [keys, disrupted] = tap->installations.back();
    EXPECT_TRUE(keys(functionDown(f5Key)));
    disrupted(TapDisruption::lost);
  }
  ASSERT_EQ(tap->installations.size(), 2u);
  EXPECT_TRUE(tap->running);
  EXPECT_EQ(registration->status(), S{S::registered{K::f5}});
  {
    const auto& [keys, disrupted] = tap->installations.back();
    // The release of the key held across the loss ends nothing.
    (void)keys(functionUp(f5Key));
    EXPECT_TRUE(keys(functionDown(f5Key)));
    EXPECT_TRUE(keys(functionUp(f5Key)));
    disrupted(TapDisruption::lost);
  }
  EXPECT_EQ(tap->installations.size(), 3u);
  EXPECT_TRUE(disruptions_.empty());
  EXPECT_EQ(listener_->take(),
            (Lines{"changed registered f5", "began f5 dictate", "lost", "began f5 dictate", "ended"}));
}

TEST_F(Registration, TheReplaceSelectionShortcutLeadsWithItsModifier) {
  preferences_->keys = {K::f5};
  const auto registration = make(true);
  registration->sessionChanged(true);
  const ReplaceSelectionShortcut shortcut{K::f5};
  EXPECT_EQ(registration->replacement(), ReplacementShortcutStatus{ReplacementShortcutStatus::registered{shortcut}});
  world_.user().modifierChanged(VirtualKey::option, leftOptionHeld);
  f5Down(leftOptionHeld);
  f5Up(leftOptionHeld);
  f5Down(leftOptionHeld);
  // Option+F5 taken by the system withdraws the shortcut and its hold.
  world_.reserveShortcuts({{f5Key, Flag::option}});
  const auto changes = statusChanges_;
  registration->refresh();
  EXPECT_EQ(registration->replacement(),
            (ReplacementShortcutStatus{ReplacementShortcutStatus::rejected{shortcut, C::systemShortcut}}));
  EXPECT_EQ(statusChanges_, changes + 1);
  f5Up(leftOptionHeld);
  world_.user().modifierChanged(VirtualKey::option, 0);
  EXPECT_EQ(tapsCreated(), 1u);
  EXPECT_EQ(listener_->take(), (Lines{"changed registered f5", "began f5 replaceSelection", "ended",
                                      "began f5 replaceSelection", "cancelled"}));
}

// Whole holds over the editor: the keys of the gesture never type.
TEST_F(Registration, HoldsOverTheEditorTypeNothingOfTheirKeys) {
  const auto registration = make();
  registration->sessionChanged(true);
  const auto start = world_.clock().hostNanoseconds();
  fnDown();
  world_.clock().advance(2s);
  fnUp();
  EXPECT_EQ(world_.clock().hostNanoseconds() - start, 2'000'000'000u);
  EXPECT_EQ(listener_->take(), (Lines{"changed registered fn", "began fn dictate", "ended"}));

  // A letter typed during the hold cancels it and reaches the field.
  fnDown();
  world_.user().keyDown(letterA, fnHeld);
  world_.user().keyUp(letterA, fnHeld);
  fnUp();
  EXPECT_EQ(listener_->take(), (Lines{"began fn dictate", "cancelled"}));
  EXPECT_EQ(field_.text(), u"a");

  preferences_->keys = {K::optionSpace};
  registration->refresh();
  world_.user().modifierChanged(VirtualKey::option, leftOptionHeld);
  world_.user().hold(space, leftOptionHeld, 2s);
  world_.user().modifierChanged(VirtualKey::option, 0);
  EXPECT_EQ(listener_->take(), (Lines{"changed registered optionSpace", "began optionSpace dictate", "ended"}));
  EXPECT_EQ(field_.text(), u"a");
}

// The holds a desktop tells, as the listener hears them: one hold at a
// time, from its key's beginning to that key's end; a second beginning
// while it lasts, the end of a key not holding and a key not registered
// tell nothing.
TEST_F(Registration, HoldsADesktopTellsAreOneAtATimeFromTheirBeginningToTheirEnd) {
  using Change = HoldKeyChange;
  constexpr auto began = Change::Kind::began;
  constexpr auto ended = Change::Kind::ended;
  constexpr auto cancelled = Change::Kind::cancelled;
  struct Case {
    const char* name;
    std::vector<K> keys;
    // What the listener is told after each change.
    std::vector<std::pair<Change, Lines>> changes;
  };
  const Case cases[] = {
      {"a hold", {K::f5}, {{{began, K::f5}, {"began f5 dictate"}}, {{ended, K::f5}, {"ended"}}}},
      {"begun twice",
       {K::f5},
       {{{began, K::f5}, {"began f5 dictate"}}, {{began, K::f5}, {}}, {{ended, K::f5}, {"ended"}}}},
      {"ended with no hold", {K::f5}, {{{ended, K::f5}, {}}, {{began, K::f5}, {"began f5 dictate"}}}},
      {"spoiled",
       {K::f5},
       {{{began, K::f5}, {"began f5 dictate"}}, {{cancelled, K::f5}, {"cancelled"}}, {{ended, K::f5}, {}}}},
      {"another key during the hold",
       {K::f5, K::f7},
       {{{began, K::f5}, {"began f5 dictate"}},
        {{began, K::f7}, {}},
        {{ended, K::f7}, {}},
        {{ended, K::f5}, {"ended"}},
        {{began, K::f7}, {"began f7 dictate"}}}},
      {"a key not registered", {K::f5}, {{{began, K::f8}, {}}, {{ended, K::f8}, {}}}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    preferences_->keys = item.keys;
    const auto source = std::make_shared<KeptHandlersHoldKeys>();
    const auto registration = madeOver(source);
    registration->sessionChanged(true);
    ASSERT_EQ(source->installations.size(), 1u);
    EXPECT_EQ(source->installations[0].keys, item.keys);
    listener_->take();
    for (const auto& [change, told] : item.changes) {
      source->installations[0].told.changed(change);
      EXPECT_EQ(listener_->take(), told) << (change.kind == began ? "began " : "ended ") << change.key.rawValue();
    }
  }
}

// Escape pressed alone, told by a source that hears every key, is the
// listener's when it claims it and no hold is on.
TEST_F(Registration, AnEscapeASourceTellsIsTheListenersWhenItClaimsItOutsideAHold) {
  preferences_->keys = {K::f5};
  const auto source = std::make_shared<KeptHandlersHoldKeys>();
  const auto registration = madeOver(source);
  registration->sessionChanged(true);
  listener_->take();
  const auto& told = source->installations.back().told;
  told.escapePressed();
  listener_->claims = true;
  told.escapePressed();
  told.changed({HoldKeyChange::Kind::began, K::f5});
  told.escapePressed();
  told.changed({HoldKeyChange::Kind::ended, K::f5});
  told.escapePressed();
  EXPECT_EQ(listener_->take(), (Lines{"escape", "began f5 dictate", "ended", "escape"}));
}

// A desktop's source of holds installs as a tap does: one that takes none
// of the keys leaves them failed as unavailable; a pause gives the keys
// back and cancels the hold, and what the old installation tells
// afterwards changes nothing; a lost source ends the hold as lost and is
// installed again; the person turning off accessibility blocks the keys.
TEST_F(Registration, ADesktopsSourceOfHoldsComesAndGoesAsATapDoes) {
  preferences_->keys = {K::f5};
  const auto source = std::make_shared<KeptHandlersHoldKeys>();
  source->starts = false;
  const auto registration = madeOver(source);
  registration->sessionChanged(true);
  EXPECT_EQ(registration->status(), (S{S::failed{K::f5, RegistrationFailure::tapUnavailable}}));

  source->starts = true;
  registration->retry();
  ASSERT_EQ(source->installations.size(), 2u);
  source->installations.back().told.changed({HoldKeyChange::Kind::began, K::f5});
  registration->pause(true, PauseOwner::keyRecording);
  EXPECT_FALSE(source->running);
  source->installations.back().told.changed({HoldKeyChange::Kind::ended, K::f5});
  source->installations.back().told.changed({HoldKeyChange::Kind::began, K::f5});
  registration->pause(false, PauseOwner::keyRecording);
  EXPECT_EQ(listener_->take(), (Lines{"changed failed f5 tapUnavailable", "changed registered f5", "began f5 dictate",
                                      "cancelled", "changed paused", "changed registered f5"}));

  ASSERT_EQ(source->installations.size(), 3u);
  source->installations.back().told.changed({HoldKeyChange::Kind::began, K::f5});
  source->installations.back().told.disrupted(TapDisruption::lost);
  ASSERT_EQ(source->installations.size(), 4u);
  EXPECT_TRUE(source->running);
  source->installations.back().told.disrupted(TapDisruption::userInput);
  EXPECT_FALSE(source->running);
  EXPECT_EQ(registration->status(), (S{S::failed{K::f5, RegistrationFailure::disabledBySystem}}));
  EXPECT_EQ(disruptions_, (std::vector{std::pair{TapDisruption::userInput, false}}));
  EXPECT_EQ(listener_->take(), (Lines{"began f5 dictate", "lost", "changed failed f5 disabledBySystem"}));
}

}  // namespace VelunorAgent::testing::hold_to_talk_registration_test
