// This device's preferences, kept by the core's own preferences object over
// user defaults in a real file: what a fresh or odd store reads as, how the
// hold keys are written, what the core's ports read from a core thread and
// what the next launch reads back.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/bar_and_menu_converters.hpp"
#include "VelunorCore/generated/bar_ports_converters.hpp"
#include "VelunorCore/generated/session_ports_converters.hpp"
#include "VelunorCore/generated/settings_port_interfaces_converters.hpp"
#include "VelunorCore/generated/settings_ports_converters.hpp"
#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "VelunorPorts/desktop_bar_choices.hpp"
#include "VelunorPorts/desktop_local_preferences.hpp"
#include "VelunorPorts/desktop_local_prefs.hpp"
#include "VelunorPorts/desktop_reliability_ports.hpp"
#include "VelunorShellPorts/user_defaults_store.hpp"
#include "core_thread.hpp"
#include "port_handle.hpp"

namespace VelunorPorts::local_preferences_test {

namespace fs = std::filesystem;
using namespace VelunorCore;
using testing::fromCoreThread;
using testing::portHandle;
using VelunorAgent::BarPosition;
using VelunorAgent::ClipboardNotice;
using VelunorAgent::ClipboardReport;
using VelunorAgent::HoldToTalkKey;
using VelunorAgent::MicrophoneInputID;
using VelunorAgent::ReplacementShortcutStatus;
using VelunorPlatform::FileUserDefaults;
using VelunorPlatform::PreferenceValue;

constexpr auto listKey = "velunor.v1.holdToTalkKeys";
constexpr auto singleKey = "velunor.v1.holdToTalkKey";

fs::path temporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "velunor-preferences-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  return pattern;
}

struct Preferences : ::testing::Test {
  Preferences() {
    // The test thread is the main thread.
    queue.poll();
  }
  ~Preferences() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  std::shared_ptr<DesktopLocalPreferences> preferences() {
    return std::make_shared<DesktopLocalPreferences>(store, queue);
  }

  const fs::path folder = temporaryFolder();
  FileUserDefaults defaults{folder / "defaults"};
  std::shared_ptr<VelunorShellPorts::UserDefaultsStore> store =
      std::make_shared<VelunorShellPorts::UserDefaultsStore>(defaults);
  VelunorPlatform::MainQueue queue;
};

TEST_F(Preferences, AFreshStoreReadsTheDefaultsInTheShellAndThroughTheCoresPorts) {
  const auto local = preferences();
  EXPECT_EQ(local->holdToTalkKeys(), std::vector<HoldToTalkKey>{});
  EXPECT_EQ(local->holdToTalkKey(), std::nullopt);
  EXPECT_EQ(local->microphoneInput(), std::nullopt);
  EXPECT_EQ(local->barPosition(), BarPosition::bottom);
  const struct {
    const char* name;
    bool value;
    bool expected;
  } flags[] = {
      {"clipboardFallbackConsent", local->clipboardFallbackConsent(), true},
      {"preferClipboardInsertion", local->preferClipboardInsertion(), true},
      {"microphoneFallback", local->microphoneFallback(), true},
      {"barShowsWords", local->barShowsWords(), true},
      {"reliabilityDiagnostics", local->reliabilityDiagnostics(), true},
      {"privacySeen", local->privacySeen(), false},
      {"setupCompleted", local->setupCompleted(), false},
      {"barHidesWhenIdle", local->barHidesWhenIdle(), false},
      {"dictationSounds", local->dictationSounds(), false},
  };
  for (const auto& flag : flags) EXPECT_EQ(flag.value, flag.expected) << flag.name;

  // The dictation's and the bar's reads, as a core thread makes them.
  const std::shared_ptr<LocalPrefs> prefs = std::make_shared<DesktopLocalPrefs>(local, queue);
  const std::shared_ptr<BarChoices> bar = std::make_shared<DesktopBarChoices>(
      local, [] { return ReplacementShortcutStatus{ReplacementShortcutStatus::unavailable{}}; }, queue);
  const auto [microphone, fallback, consent, choices] = fromCoreThread(queue, [&] {
    return std::tuple{
        coreCall(
            [&](CoreCallStatus* s) { return velunor_ffi_fn_method_localprefs_microphone_input(portHandle(prefs), s); },
            [](CoreBuffer raw) {
              return liftWith(
                  raw, [](BoundaryReader& in) { return in.readTag() ? std::optional(in.readString()) : std::nullopt; });
            }),
        coreCall(
            [&](CoreCallStatus* s) {
              return velunor_ffi_fn_method_localprefs_microphone_fallback(portHandle(prefs), s);
            },
            liftBool),
        coreCall(
            [&](CoreCallStatus* s) {
              return velunor_ffi_fn_method_localprefs_clipboard_fallback_consent(portHandle(prefs), s);
            },
            liftBool),
        coreCall([&](CoreCallStatus* s) { return velunor_ffi_fn_method_barchoices_read(portHandle(bar), s); },
                 [](CoreBuffer raw) { return liftBuffer<BarLocalValues>(raw); }),
    };
  });
  EXPECT_EQ(microphone, std::nullopt);
  EXPECT_TRUE(fallback);
  EXPECT_TRUE(consent);
  EXPECT_EQ(choices,
            (BarLocalValues{
                std::nullopt, {ReplacementShortcut::unavailable{}}, false, BarEdge::bottom, true, false, true, true}));
}

TEST_F(Preferences, WhatAnotherWriterLeftInTheStoreReadsByTheCoresRules) {
  const struct {
    const char* name;
    const char* key;
    PreferenceValue stored;
  } rows[] = {
      {"only the single hold key", singleKey, PreferenceValue::text("rightOption")},
      {"a microphone with a control character", "velunor.v1.microphoneInput", PreferenceValue::text("usb\x01mic")},
      {"consent that is no Boolean", "velunor.v1.clipboardFallbackConsent", PreferenceValue::text("true")},
      {"a bar position in capitals", "velunor.v1.barPosition", PreferenceValue::text("TOP")},
  };
  for (const auto& row : rows) defaults.setObject(row.key, row.stored);
  const auto local = preferences();
  EXPECT_EQ(local->holdToTalkKeys(), std::vector<HoldToTalkKey>{HoldToTalkKey::rightOption}) << rows[0].name;
  EXPECT_EQ(local->holdToTalkKey(), HoldToTalkKey::rightOption) << rows[0].name;
  EXPECT_EQ(local->microphoneInput(), std::nullopt) << rows[1].name;
  EXPECT_FALSE(local->clipboardFallbackConsent()) << rows[2].name;
  EXPECT_EQ(local->barPosition(), BarPosition::bottom) << rows[3].name;

  // What the bar is told whatever the store holds: escape cancels.
  defaults.setObject("velunor.v1.barPosition", PreferenceValue::text("top"));
  const auto choices = DesktopBarChoices(
                           local,
                           [] {
                             return ReplacementShortcutStatus{ReplacementShortcutStatus::rejected{
                                 {HoldToTalkKey::f1}, KeyConflict::globeShowsEmoji}};
                           },
                           queue)
                           .read();
  EXPECT_EQ(choices, (BarLocalValues{HoldKey::rightOption,
                                     {ReplacementShortcut::rejected{HoldKey::f1, KeyConflict::globeShowsEmoji}},
                                     false,
                                     BarEdge::top,
                                     true,
                                     false,
                                     false,
                                     true}));
}

TEST_F(Preferences, HoldKeyWritesKeepTheListAndTheSingleKeyInStepAndTellTheShell) {
  const auto local = preferences();
  int told = 0;
  local->setHoldToTalkKeys({HoldToTalkKey::fn, HoldToTalkKey::f5, HoldToTalkKey::rightShift});
  // Until the shell installs its action, a change is dropped.
  local->setHoldToTalkKeysChanged([&] { ++told; });

  local->setHoldToTalkKey(HoldToTalkKey::f5);
  EXPECT_EQ(store->getTexts(listKey), (std::vector<std::string>{"f5", "rightShift"}));
  EXPECT_EQ(store->getText(singleKey), "f5");
  EXPECT_EQ(local->holdToTalkKeys(), (std::vector<HoldToTalkKey>{HoldToTalkKey::f5, HoldToTalkKey::rightShift}));
  EXPECT_EQ(told, 1);

  // None drops the first key.
  local->setHoldToTalkKey(std::nullopt);
  EXPECT_EQ(store->getTexts(listKey), (std::vector<std::string>{"rightShift"}));
  EXPECT_EQ(store->getText(singleKey), "rightShift");
  EXPECT_EQ(told, 2);

  local->setHoldToTalkKeys({});
  EXPECT_EQ(store->getTexts(listKey), std::vector<std::string>{});
  EXPECT_FALSE(store->contains(singleKey));
  EXPECT_EQ(local->holdToTalkKey(), std::nullopt);
  EXPECT_EQ(told, 3);
}

TEST_F(Preferences, TheSettingsPortAndTheShellShareOneStoreThatTheNextLaunchReadsBack) {
  {
    const auto local = preferences();
    int barTold = 0;
    const auto settings = local->localSettings([&] { ++barTold; });
    // The settings screen writes, then says the bar changed.
    settings->write({LocalSettingChange::barEdge{BarEdge::top}});
    EXPECT_EQ(local->barPosition(), BarPosition::top);
    EXPECT_EQ(barTold, 0);
    settings->barChanged();
    EXPECT_EQ(barTold, 1);

    local->setMicrophoneInput(MicrophoneInputID::checked("BuiltInMicrophoneDevice"));
    local->setDictationSounds(true);
    local->setPrivacySeen(true);
    local->setHoldToTalkKeys({HoldToTalkKey::rightCommand});
    const auto read = settings->read();
    EXPECT_TRUE(read.sounds);
    EXPECT_EQ(read.holdKeys, std::vector<HoldKey>{HoldKey::rightCommand});
  }
  FileUserDefaults relaunched{folder / "defaults"};
  const auto local = std::make_shared<DesktopLocalPreferences>(
      std::make_shared<VelunorShellPorts::UserDefaultsStore>(relaunched), queue);
  EXPECT_EQ(local->barPosition(), BarPosition::top);
  EXPECT_EQ(local->microphoneInput(), MicrophoneInputID::checked("BuiltInMicrophoneDevice"));
  EXPECT_TRUE(local->dictationSounds());
  EXPECT_TRUE(local->privacySeen());
  EXPECT_EQ(local->holdToTalkKey(), HoldToTalkKey::rightCommand);
  local->setMicrophoneInput(std::nullopt);
  EXPECT_FALSE(relaunched.object("velunor.v1.microphoneInput"));
}

TEST_F(Preferences, ReliabilityReadsFromACoreThreadAreAnsweredFromTheCacheWhileMainIsBlocked) {
  const auto local = preferences();
  const auto inputs = std::make_shared<DesktopReliabilityInputs>(local, queue);
  const std::shared_ptr<ReliabilityInputs> port = inputs;
  local->setReliabilityDiagnostics(false);
  local->setPrivacySeen(true);

  // The main thread (this one) waits in join and serves no queue: a read
  // that hopped to main would never return.
  const auto fromCore = [&] {
    std::pair<bool, bool> answered;
    std::jthread core{[&] {
      answered = {
          coreCall(
              [&](CoreCallStatus* s) { return velunor_ffi_fn_method_reliabilityinputs_enabled(portHandle(port), s); },
              liftBool),
          coreCall(
              [&](CoreCallStatus* s) {
                return velunor_ffi_fn_method_reliabilityinputs_privacy_seen(portHandle(port), s);
              },
              liftBool)};
    }};
    core.join();
    return answered;
  };
  EXPECT_EQ(fromCore(), std::pair(true, false));
  // On main the values are read afresh, and the cache with them.
  EXPECT_FALSE(inputs->enabled());
  EXPECT_EQ(fromCore(), std::pair(false, true));
  local->setReliabilityDiagnostics(true);
  inputs->refresh();
  EXPECT_EQ(fromCore(), std::pair(true, true));
}

TEST_F(Preferences, TheReliabilityActionsRunOnMainWhenTheCoreCalls) {
  std::vector<std::string> ran;
  const std::shared_ptr<ReliabilityDetail> detail = std::make_shared<DesktopReliabilityDetail>(
      [&] { ran.push_back(queue.isMain() ? "revoke on main" : "revoke elsewhere"); }, queue);
  const std::shared_ptr<ReliabilitySwitch> toggle = std::make_shared<DesktopReliabilitySwitch>(
      [&](bool on) { ran.push_back(std::string(queue.isMain() ? "on main " : "elsewhere ") + (on ? "on" : "off")); },
      queue);
  fromCoreThread(queue, [&] {
    coreCall([&](CoreCallStatus* s) { velunor_ffi_fn_method_reliabilitydetail_revoke(portHandle(detail), s); });
    coreCall([&](CoreCallStatus* s) { velunor_ffi_fn_method_reliabilityswitch_changed(portHandle(toggle), 1, s); });
    coreCall([&](CoreCallStatus* s) { velunor_ffi_fn_method_reliabilityswitch_changed(portHandle(toggle), 0, s); });
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"revoke on main", "on main on", "on main off"}));
}

TEST(BarClipboardReport, RestoreFailedExactlyWhenTheNoticeSaysSo) {
  const struct {
    ClipboardReport shell;
    VelunorCore::BarClipboardReport bar;
  } rows[] = {
      {{true, ClipboardNotice::restoreFailed, false, true}, {true, true, false, true}},
      {{true, std::nullopt, false, true}, {true, false, false, true}},
      {{false, std::nullopt, true, false}, {false, false, true, false}},
  };
  for (const auto& row : rows) EXPECT_EQ(barClipboardReport(row.shell), row.bar);
}

}  // namespace VelunorPorts::local_preferences_test
