// The core's hold-key ports over the shell's registration, key tap, system
// shortcuts and workspace on the simulated desktop: holds reach the session
// only between its start and stop, keys cross by name, the registration's
// statuses and readings become the core's, and disruptions started from a
// core thread arrive on the main queue.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VelunorAgent/Keys/virtual_key.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorAgent/Simulated/Shortcuts/session_shortcuts.hpp"
#include "VelunorAgent/Simulated/Tap/session_key_tap.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorPorts/key_registration.hpp"
#include "VelunorPorts/desktop_disruptions.hpp"
#include "VelunorPorts/desktop_keyboard_readings.hpp"
#include "VelunorPorts/desktop_setup_hotkey.hpp"
#include "VelunorPorts/desktop_shortcut_registration.hpp"
#include "VelunorPorts/desktop_trigger.hpp"
#include "core_thread.hpp"
#include "key_desktop.hpp"
#include "key_streams.hpp"
#include "target_desktop.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_trust.hpp"

namespace VelunorPorts::hold_key_adapters_test {

using namespace VelunorCore;
using VelunorAgent::HoldToTalkKey;
using VelunorAgent::RegistrationFailure;
using VelunorAgent::RegistrationStatus;
using VelunorPorts::testing::fromCoreThread;
using K = HoldToTalkKey;
using S = RegistrationStatus;
using Lines = std::vector<std::string>;
namespace Flag = VelunorPlatform::ModifierFlag;

// What the session was told, one line per call, with whether each came on
// the main thread.
class RecordingTrigger final : public TriggerListener {
 public:
  explicit RecordingTrigger(const VelunorPlatform::MainQueue& queue) : TriggerListener(NoHandle{}), queue_(&queue) {}

  bool claimsEscape() const override { return claims; }
  void escapePressed() const override { tell("escape"); }
  void holdBegan(const HoldIntent& intent, std::uint32_t keyPresses) const override {
    tell(std::string("began ") + (intent == HoldIntent::dictate ? "dictate " : "replaceSelection ") +
         std::to_string(keyPresses));
  }
  void holdCancelled() const override { tell("cancelled"); }
  void holdEnded() const override { tell("ended"); }
  void holdLost() const override { tell("lost"); }
  void registrationChanged(const TriggerStatus& status) const override {
    tell("status " + std::string(BoundaryEnumCases<TriggerStatus>::names[static_cast<std::size_t>(status) - 1]));
  }

  // What was told since the last look.
  Lines take() const {
    std::lock_guard lock(mutex_);
    return std::exchange(told_, {});
  }
  bool claims = true;

 private:
  void tell(std::string line) const {
    std::lock_guard lock(mutex_);
    told_.push_back(queue_->isMain() ? std::move(line) : line + " off the main thread");
  }
  const VelunorPlatform::MainQueue* queue_;
  mutable std::mutex mutex_;
  mutable Lines told_;
};

// An editor in front and the hold keys' registration with its real tap,
// shortcuts and trust on the simulated desktop, its listener the trigger's.
// The session sees the fn key and keeps it free; the hold key is fn. The test's thread is
// the main thread.
class HoldKeys : public VelunorAgent::testing::KeyDesktop {
 protected:
  HoldKeys() {
    world_.setSeesFnKey(true);
    preferences_->keys = {K::fn};
  }

  std::shared_ptr<VelunorAgent::HoldToTalkRegistration> registration() {
    return VelunorAgent::HoldToTalkRegistration::create(
        {preferences_, VelunorAgent::Simulated::accessibilityPermission(world_), shortcuts_,
         std::make_shared<VelunorAgent::Simulated::SessionKeyTap>(world_),
         std::make_shared<VelunorAgent::WorkspaceActivations>(world_.workspace())},
        trigger_.holdListener(), /*offersReplacement=*/true);
  }
  void holdFn() {
    world_.user().modifierChanged(VelunorAgent::VirtualKey::function, Flag::function);
    world_.user().modifierChanged(VelunorAgent::VirtualKey::function, 0);
  }

  std::shared_ptr<VelunorAgent::testing::MemoryLocalPreferences> preferences_ =
      std::make_shared<VelunorAgent::testing::MemoryLocalPreferences>();
  std::shared_ptr<VelunorAgent::Simulated::SessionShortcuts> shortcuts_ =
      std::make_shared<VelunorAgent::Simulated::SessionShortcuts>(world_.keyboard());
  DesktopTrigger trigger_{queue_};
  std::shared_ptr<RecordingTrigger> session_ = std::make_shared<RecordingTrigger>(queue_);
};

TEST_F(HoldKeys, HoldsReachTheSessionOnlyBetweenItsStartAndItsStop) {
  const auto hotkey = registration();
  hotkey->sessionChanged(true);
  ASSERT_EQ(hotkey->status(), S{S::registered{K::fn}});
  holdFn();
  trigger_.holdListener()->escapePressed();
  EXPECT_FALSE(trigger_.holdListener()->claimsEscape()) << "nobody to claim it yet";

  trigger_.start(session_);
  EXPECT_TRUE(session_->take().empty()) << "what came before the start is not replayed";
  holdFn();
  hotkey->pause(true, VelunorAgent::PauseOwner::setupWindow);
  EXPECT_TRUE(trigger_.holdListener()->claimsEscape());
  EXPECT_EQ(session_->take(), (Lines{"began dictate 0", "ended", "status unavailable"}));
  hotkey->pause(false, VelunorAgent::PauseOwner::setupWindow);
  EXPECT_EQ(session_->take(), (Lines{"status registered"}));

  // The core stops the trigger at its shutdown, from one of its threads.
  fromCoreThread(queue_, [&] { trigger_.stop(); });
  holdFn();
  hotkey->sessionChanged(false);
  EXPECT_FALSE(trigger_.holdListener()->claimsEscape());
  EXPECT_TRUE(session_->take().empty());
}

TEST_F(HoldKeys, AHoldTellsItsIntentAndHowManyNonModifierKeysItPresses) {
  trigger_.start(session_);
  const struct {
    HoldToTalkKey key;
    HoldIntent intent;
    const char* told;
  } cases[] = {
      {K::fn, HoldIntent::dictate, "began dictate 0"},
      {K::rightOption, HoldIntent::dictate, "began dictate 0"},
      {K::leftShift, HoldIntent::replaceSelection, "began replaceSelection 0"},
      {K::f13, HoldIntent::dictate, "began dictate 1"},
      {K::shiftSpace, HoldIntent::dictate, "began dictate 1"},
      {K::optionSpace, HoldIntent::replaceSelection, "began replaceSelection 1"},
  };
  for (const auto& row : cases) {
    trigger_.holdListener()->holdBegan(row.key, row.intent);
    trigger_.holdListener()->holdCancelled();
    EXPECT_EQ(session_->take(), (Lines{row.told, "cancelled"})) << row.key.rawValue();
  }
}

TEST_F(HoldKeys, TheSessionOnlyLearnsWhetherHoldsCanCome) {
  trigger_.start(session_);
  const struct {
    RegistrationStatus status;
    const char* told;
  } cases[] = {
      {S{S::registered{K::f5}}, "status registered"},
      {S{S::signedOut{}}, "status signedOut"},
      {S{S::paused{}}, "status unavailable"},
      {S{S::suspended{}}, "status unavailable"},
      {S{S::noKey{}}, "status unavailable"},
      {S{S::untrusted{K::fn}}, "status unavailable"},
      {S{S::rejected{K::fn, KeyConflict::globeStartsDictation}}, "status unavailable"},
      {S{S::failed{K::fn, RegistrationFailure::tapUnavailable}}, "status unavailable"},
  };
  for (const auto& row : cases) {
    trigger_.holdListener()->registrationChanged(row.status);
    EXPECT_EQ(session_->take(), (Lines{row.told})) << row.told;
  }
}

TEST(HoldKeyNames, EveryKeyCrossesToTheCoreKeyOfTheSameName) {
  for (const auto key : HoldToTalkKey::allCases()) {
    const auto core = coreKey(key);
    ASSERT_TRUE(core) << key.rawValue();
    EXPECT_EQ(holdKeyRaw(*core), key.rawValue());
    EXPECT_EQ(shellKey(*core), key);
  }
}

TEST(KeyRegistrations, EveryStatusBecomesTheCoreCaseWithItsKeyByName) {
  using R = KeyRegistration;
  const struct {
    RegistrationStatus status;
    KeyRegistration converted;
  } cases[] = {
      {S{S::registered{K::f13}}, R{R::registered{HoldKey::f13}}},
      {S{S::rejected{K::fn, KeyConflict::globeChangesInputSource}},
       R{R::rejected{HoldKey::fn, KeyConflict::globeChangesInputSource}}},
      {S{S::rejected{K::rightCommand, KeyConflict::systemShortcut}},
       R{R::rejected{HoldKey::rightCommand, KeyConflict::systemShortcut}}},
      {S{S::untrusted{K::controlSpace}}, R{R::untrusted{HoldKey::controlSpace}}},
      {S{S::failed{K::f20, RegistrationFailure::disabledBySystem}}, R{R::failed{HoldKey::f20}}},
      {S{S::failed{K::leftOption, RegistrationFailure::tapUnavailable}}, R{R::failed{HoldKey::leftOption}}},
      {S{S::signedOut{}}, R{R::signedOut{}}},
      {S{S::paused{}}, R{R::paused{}}},
      {S{S::suspended{}}, R{R::suspended{}}},
      {S{S::noKey{}}, R{R::noKey{}}},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(keyRegistration(row.status), row.converted) << row.status.value.index();
  }
}

TEST_F(HoldKeys, TheSettingsAndTheSetupSteerTheRegistrationAsTheirOwnPauses) {
  // The session does not see the fn key: fn is taken, f5 is the key that
  // works.
  world_.setSeesFnKey(false);
  preferences_->keys = {K::fn, K::f5};
  const auto hotkey = registration();
  DesktopShortcutRegistration settings(hotkey, queue_);
  DesktopSetupHotkey setup(hotkey, queue_);

  fromCoreThread(queue_, [&] { setup.sessionChanged(true); });
  using R = KeyRegistration;
  const auto reading = fromCoreThread(queue_, [&] { return settings.reading(); });
  EXPECT_EQ(reading.status, R{R::registered{HoldKey::f5}});
  EXPECT_EQ(reading.registrations,
            (std::vector<HeldRegistration>{{HoldKey::fn, R{R::rejected{HoldKey::fn, KeyConflict::globeUnknown}}},
                                           {HoldKey::f5, R{R::registered{HoldKey::f5}}}}));
  EXPECT_EQ(reading.replacement, ReplacementShortcut{ReplacementShortcut::unavailable{}})
      << "only the preferred key replaces a selection";

  // Each pause has its own owner: lifting the other one lifts nothing.
  fromCoreThread(queue_, [&] { setup.pause(true); });
  fromCoreThread(queue_, [&] { settings.pauseForRecording(false); });
  EXPECT_EQ(settings.reading().status, R{R::paused{}});
  fromCoreThread(queue_, [&] { settings.pauseForRecording(true); });
  fromCoreThread(queue_, [&] { setup.pause(false); });
  EXPECT_EQ(settings.reading().status, R{R::paused{}});
  fromCoreThread(queue_, [&] { settings.pauseForRecording(false); });
  EXPECT_EQ(settings.reading().status, R{R::registered{HoldKey::f5}});

  // A look again finds the keys the user chose since, and the system's
  // shortcuts: option with F6 (key code 97) is taken.
  preferences_->keys = {K::f6};
  fromCoreThread(queue_, [&] { setup.refresh(); });
  EXPECT_EQ(settings.reading().status, R{R::registered{HoldKey::f6}});
  EXPECT_EQ(settings.reading().replacement, ReplacementShortcut{ReplacementShortcut::registered{HoldKey::f6}});
  world_.reserveShortcuts({{97, Flag::option}});
  fromCoreThread(queue_, [&] { settings.retry(); });
  EXPECT_EQ(settings.reading().replacement,
            (ReplacementShortcut{ReplacementShortcut::rejected{HoldKey::f6, KeyConflict::systemShortcut}}));
  preferences_->keys = {K::f7};
  fromCoreThread(queue_, [&] { settings.refresh(); });
  EXPECT_EQ(settings.reading().status, R{R::registered{HoldKey::f7}});
  fromCoreThread(queue_, [&] { setup.sessionChanged(false); });
  EXPECT_EQ(settings.reading().status, R{R::signedOut{}});
}

// The core frees the settings' and the setup's ports on its threads; a
// registration that observes the workspace must still end on main, where
// it stops observing.
TEST_F(HoldKeys, TheLastHoldOnTheRegistrationReleasedByTheCoreEndsItOnMain) {
  using Registration = std::shared_ptr<VelunorAgent::HoldToTalkRegistration>;
  const std::vector<std::pair<std::string, std::function<std::shared_ptr<void>(Registration)>>> ports{
      {"settings",
       [&](Registration hotkey) { return std::make_shared<DesktopShortcutRegistration>(std::move(hotkey), queue_); }},
      {"setup", [&](Registration hotkey) { return std::make_shared<DesktopSetupHotkey>(std::move(hotkey), queue_); }},
  };
  for (const auto& [name, made] : ports) {
    auto hotkey = registration();
    hotkey->sessionChanged(true);
    ASSERT_TRUE(std::holds_alternative<S::registered>(hotkey->status().value)) << name;
    const std::weak_ptr<VelunorAgent::HoldToTalkRegistration> watched = hotkey;
    auto port = made(std::move(hotkey));
    std::jthread core{[&] { port.reset(); }};
    core.join();
    EXPECT_FALSE(watched.expired()) << name << ": the registration ended on the core's thread";
    queue_.poll();
    EXPECT_TRUE(watched.expired()) << name;
  }
}

TEST_F(HoldKeys, AConflictIsTheSystemsCurrentUseOfTheKey) {
  DesktopKeyboardReadings readings(shortcuts_, queue_);
  world_.setSeesFnKey(false);
  world_.reserveShortcuts({{VelunorAgent::testing::f5Key, 0}});
  EXPECT_EQ(fromCoreThread(queue_, [&] { return readings.conflict(HoldKey::fn); }), KeyConflict::globeUnknown);
  EXPECT_EQ(readings.conflict(HoldKey::f5), KeyConflict::systemShortcut);
  EXPECT_EQ(readings.conflict(HoldKey::f13), std::nullopt);
  EXPECT_EQ(readings.conflict(HoldKey::rightOption), std::nullopt);

  // Read afresh: the settings changed since.
  world_.setSeesFnKey(true);
  world_.reserveShortcuts({});
  EXPECT_EQ(readings.conflict(HoldKey::fn), std::nullopt);
  EXPECT_EQ(readings.conflict(HoldKey::f5), std::nullopt);
}

class RecordingDisruptions final : public DisruptionListener {
 public:
  explicit RecordingDisruptions(const VelunorPlatform::MainQueue& queue)
      : DisruptionListener(NoHandle{}), queue_(&queue) {}
  void disrupted(const SystemDisruption& disruption) const override {
    heard.push_back(std::string(disruption == SystemDisruption::sleep ? "sleep" : "sessionResigned") +
                    (queue_->isMain() ? "" : " off the main thread"));
  }
  mutable Lines heard;  // main thread only

 private:
  const VelunorPlatform::MainQueue* queue_;
};

TEST_F(HoldKeys, DisruptionsStartedFromACoreThreadAreHeardOnTheMainQueue) {
  using VelunorPlatform::DesktopEvent;
  const auto listener = std::make_shared<RecordingDisruptions>(queue_);
  auto disruptions = std::make_unique<DesktopDisruptions>(world_.workspace(), queue_);
  // The main thread serves nothing meanwhile: a start that waited for it
  // would never return.
  std::jthread core{[&] { disruptions->start(listener); }};
  core.join();
  // Released by the core before the main queue got to the start.
  disruptions.reset();
  world_.tellDesktopEvent(DesktopEvent::willSleep);
  queue_.poll();
  EXPECT_TRUE(listener->heard.empty()) << "the observation began after the notification";

  world_.tellDesktopEvent(DesktopEvent::screenLocked);
  world_.tellDesktopEvent(DesktopEvent::willSleep);
  queue_.poll();
  EXPECT_EQ(listener->heard, (Lines{"sessionResigned", "sleep"}));

  // A stop runs after the start posted before it.
  const auto later = std::make_shared<RecordingDisruptions>(queue_);
  DesktopDisruptions second(world_.workspace(), queue_);
  std::jthread starter{[&] { second.start(later); }};
  starter.join();
  fromCoreThread(queue_, [&] { second.stop(); });
  world_.tellDesktopEvent(DesktopEvent::willSleep);
  queue_.poll();
  EXPECT_TRUE(later->heard.empty());
}

TEST(HoldKeysDeath, TheTriggerStartedOffTheMainThreadStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VelunorPlatform::MainQueue queue;
  DesktopTrigger trigger(queue);
  EXPECT_DEATH(trigger.start(nullptr), "off the main thread");
}

}  // namespace VelunorPorts::hold_key_adapters_test
