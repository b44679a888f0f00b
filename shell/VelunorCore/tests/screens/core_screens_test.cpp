// The screens a core hands the shell through the binding: which accessor
// answers on which core, which screen is the core's own and which is new on
// each call, the release of ports no screen took, and the session's screen
// slot.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelunorCore/boundary_runtime.hpp"
#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorCore/generated/keyboard_screen_ports_converters.hpp"
#include "VelunorCore/generated/reliability_objects.hpp"
#include "VelunorCore/generated/screen_shared_converters.hpp"
#include "VelunorCore/generated/screen_values_converters.hpp"
#include "VelunorCore/generated/settings_port_interfaces_converters.hpp"
#include "VelunorCore/generated/testing_devices_objects.hpp"
#include "held_ports.hpp"
#include "run_awaitable.hpp"
#include "screens/screen_fixture.hpp"
#include "test_buffers.hpp"

namespace VelunorCore::testing::screens {
namespace {

// Every accessor of a core, as whether it answered; the ports it was given
// are new each time and go with the call.
struct Answered {
  const char* name;
  std::function<bool(const Core&, const ScreenShell&, const std::shared_ptr<IdentityProvider>&)> ask;
};

std::vector<Answered> everyAccessor() {
  using Ask = Answered;
  return {
      Ask{"account", [](const Core& c, auto&, auto&) { return c.account().has_value(); }},
      Ask{"preferences", [](const Core& c, auto&, auto&) { return c.preferences().has_value(); }},
      Ask{"dictionary", [](const Core& c, auto&, auto&) { return c.dictionary().has_value(); }},
      Ask{"applicationPolicy", [](const Core& c, auto&, auto&) { return c.applicationPolicy().has_value(); }},
      Ask{"testingDevices", [](const Core& c, auto&, auto&) { return c.testingDevices().has_value(); }},
      Ask{"dictation", [](const Core& c, auto&, auto&) { return c.dictation().has_value(); }},
      Ask{"reliability", [](const Core& c, auto&, auto&) { return c.reliability().has_value(); }},
      Ask{"homeScreen", [](const Core& c, auto&, auto&) { return c.homeScreen().has_value(); }},
      Ask{"accountScreen", [](const Core& c, auto&, auto&) { return c.accountScreen().has_value(); }},
      Ask{"serviceScreen", [](const Core& c, auto&, auto&) { return c.serviceScreen().has_value(); }},
      Ask{"problemReportScreen", [](const Core& c, auto&, auto&) { return c.problemReportScreen().has_value(); }},
      Ask{"dictionaryScreen", [](const Core& c, auto&, auto&) { return c.dictionaryScreen().has_value(); }},
      Ask{"snippetsScreen", [](const Core& c, auto&, auto&) { return c.snippetsScreen().has_value(); }},
      Ask{"keyboardScreen", [](const Core& c, const ScreenShell& s,
                               auto&) { return c.keyboardScreen(s.keyboard(), {true}).has_value(); }},
      Ask{"barScreen", [](const Core& c, const ScreenShell& s, auto&) { return c.barScreen(s.bar()).has_value(); }},
      Ask{"setupScreen",
          [](const Core& c, const ScreenShell& s, const std::shared_ptr<IdentityProvider>& identity) {
            return c.setupScreen({SetupStepKind::profession, SetupStepKind::shortcut}, s.setup(identity)).has_value();
          }},
      Ask{"scratchScreen", [](const Core& c, const ScreenShell& s,
                              auto&) { return c.scratchScreen(s.lent<RecordingSheet>(s.log)).has_value(); }},
      Ask{"settingsScreen",
          [](const Core& c, const ScreenShell& s, auto&) {
            return c.settingsScreen(s.settings(), std::nullopt, SettingsPane::general).has_value();
          }},
      Ask{"templatesScreen",
          [](const Core& c, const ScreenShell& s, auto&) {
            return c.templatesScreen(s.lent<IdleChooser>(), s.lent<NoAppNames>()).has_value();
          }},
      Ask{"microphoneInputsScreen",
          [](const Core& c, const ScreenShell& s, auto&) {
            return c.microphoneInputsScreen(MicrophoneInputsHost::settings, s.microphone()).has_value();
          }},
  };
}

// How many of the shell's per-screen ports the core still holds, but for
// the bar's and the keyboard's: the session's screen slot keeps the link of
// the screen that took it, and with it that screen's ports, while the core
// lives.
std::size_t screenPortsHeld() {
  return held<LocalSettings>() + held<RecordingKeys>() + held<AppChooser>() + held<AppNames>() +
         held<MicrophoneChoice>() + held<LevelMeter>() + held<SetupLocal>() + held<SetupSignals>() +
         held<ScratchSheet>();
}

TEST_F(ScreenCore, EachKindOfCoreAnswersTheAccessorsItHasThePartsFor) {
  // Whether each accessor answers on a client-less core, on a test core with
  // its session and screens, and on one without screen ports. The keyboard
  // comes before the bar on each core: a bar would keep it out.
  struct Row {
    bool clientless;
    bool full;
    bool screenless;
  };
  const std::vector<Row> expected{
      {false, true, true}, {false, true, true},   {false, true, true}, {false, true, true},  {false, true, true},
      {false, true, true}, {false, false, false}, {true, true, false}, {true, true, false},  {true, true, false},
      {true, true, false}, {true, true, false},   {true, true, false}, {false, true, false}, {false, true, false},
      {true, true, false}, {true, true, false},   {true, true, false}, {true, true, false},  {true, true, false},
  };
  const auto accessors = everyAccessor();
  ASSERT_EQ(accessors.size(), expected.size());
  const auto clientless_core = clientless();
  const auto full_core = full();
  const auto screenless_core = screenless();
  ASSERT_TRUE(clientless_core && full_core && screenless_core);
  const auto before = screenPortsHeld();
  for (std::size_t i = 0; i < accessors.size(); ++i) {
    SCOPED_TRACE(accessors[i].name);
    EXPECT_EQ(accessors[i].ask(*clientless_core, screens, identity), expected[i].clientless) << "client-less";
    EXPECT_EQ(accessors[i].ask(*full_core, screens, identity), expected[i].full) << "full";
    EXPECT_EQ(accessors[i].ask(*screenless_core, screens, identity), expected[i].screenless) << "no screen ports";
  }
  // Every screen asked for above was let go of at once, and each answer of
  // none let go of its ports on return: nothing of the shell is left lent.
  EXPECT_TRUE(screens.releases->waitUntil([&] { return screenPortsHeld() == before; }));
  for (const auto& core : {clientless_core, full_core, screenless_core}) run(core->shutdownCompleted());
}

TEST_F(ScreenCore, PortsOfAScreenTheCoreCannotMakeGoBackAtOnce) {
  const auto screenless_core = screenless();
  const auto clientless_core = clientless();
  ASSERT_TRUE(screenless_core && clientless_core);
  struct Case {
    const char* name;
    std::function<bool()> ask;
    std::function<std::size_t()> lent;
  };
  const std::vector<Case> cases{
      {"bar without screen ports", [&] { return screenless_core->barScreen(screens.bar()).has_value(); },
       &held<BarChoices>},
      {"bar without a client", [&] { return clientless_core->barScreen(screens.bar()).has_value(); },
       &held<BarSoundPlayer>},
      {"keyboard without a client",
       [&] { return clientless_core->keyboardScreen(screens.keyboard(), {true}).has_value(); }, &held<KeyboardPresses>},
      {"settings",
       [&] {
         return screenless_core->settingsScreen(screens.settings(), std::nullopt, SettingsPane::apps).has_value();
       },
       &held<LocalSettings>},
      {"setup", [&] { return screenless_core->setupScreen({}, screens.setup(identity)).has_value(); },
       &held<SetupLocal>},
      {"scratch", [&] { return screenless_core->scratchScreen(screens.lent<RecordingSheet>(screens.log)).has_value(); },
       &held<ScratchSheet>},
      {"templates",
       [&] {
         return screenless_core->templatesScreen(screens.lent<IdleChooser>(), screens.lent<NoAppNames>()).has_value();
       },
       &held<AppChooser>},
      {"microphone",
       [&] {
         return screenless_core->microphoneInputsScreen(MicrophoneInputsHost::setup, screens.microphone()).has_value();
       },
       &held<MicrophoneChoice>},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = c.lent();
    EXPECT_FALSE(c.ask());
    // Released on the calling thread before the answer came back.
    EXPECT_EQ(c.lent(), before);
  }
  run(screenless_core->shutdownCompleted());
  run(clientless_core->shutdownCompleted());
}

TEST_F(ScreenCore, ACoreWithoutAClientStillBuildsEveryScreenItCanShow) {
  // Neither links nor build facts are needed; nothing here is Configuration.
  for (const auto platform : {CopyPlatform::macos, CopyPlatform::ios}) {
    auto made = Core::withoutClient(platform, CoreLinks{}, std::nullopt, screens.services());
    ASSERT_TRUE(made) << static_cast<int>(platform);
    const auto core = kept(std::move(*made));
    EXPECT_FALSE(core->hasClient());
    EXPECT_TRUE(core->homeScreen() && core->accountScreen() && core->serviceScreen() && core->problemReportScreen() &&
                core->dictionaryScreen() && core->snippetsScreen());
    run(core->shutdownCompleted());
  }
}

TEST_F(ScreenCore, ScreensBuiltWithTheCoreAreOneObjectAndThoseMadeOnRequestAreNew) {
  // A phone's home pane shows that the keyboard's full access is off.
  auto made = Core::withoutClient(CopyPlatform::ios, CoreLinks{}, std::nullopt, screens.services());
  ASSERT_TRUE(made);
  const auto core = kept(std::move(*made));
  // Both wrappers reach one home screen: what one is told the other shows.
  const auto home = core->homeScreen();
  const auto again = core->homeScreen();
  ASSERT_TRUE(home && again);
  const auto seen = observed(*again);
  ASSERT_TRUE(seen->waitFor(1));
  const auto revision = seen->latest();
  (*home)->fullAccess(true);
  EXPECT_TRUE(seen->waitFor(revision + 1)) << "the second wrapper saw the first one's change";

  // Two setup screens are two hosts: dropping the first lets its ports go
  // while the second keeps its own.
  const auto before = held<SetupLocal>();
  auto first = core->setupScreen({SetupStepKind::profession}, screens.setup(identity));
  const auto second = core->setupScreen({SetupStepKind::profession}, screens.setup(identity));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(held<SetupLocal>(), before + 2);
  first.reset();
  EXPECT_TRUE(screens.releases->waitUntil([&] { return held<SetupLocal>() == before + 1; }));
  EXPECT_GE((*second)->revision(), 1U);
  run(core->shutdownCompleted());
}

TEST_F(ScreenCore, ARememberedScreenTheShellDroppedGoesAndTheSignOutPassesIt) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto lent = [] { return held<LocalSettings>() + held<ScratchSheet>() + held<AppNames>(); };
  const auto before = lent();
  {
    // The settings window's ports hold an application-names port too.
    const auto settings = core->settingsScreen(screens.settings(), std::nullopt, SettingsPane::general);
    const auto scratch = core->scratchScreen(screens.lent<RecordingSheet>(screens.log));
    const auto templates = core->templatesScreen(screens.lent<IdleChooser>(), screens.lent<NoAppNames>());
    ASSERT_TRUE(settings && scratch && templates);
    EXPECT_EQ(lent(), before + 4);
  }
  // The core's references are weak: each screen ends with the shell's.
  EXPECT_TRUE(screens.releases->waitUntil([&] { return lent() == before; }));
  core->signedOut();
  core->registrationChanged(true);
  run(core->shutdownCompleted());
}

TEST_F(ScreenCore, AMicrophoneChosenInTheSettingsWindowReachesTheRunningSession) {
  const auto core = full();
  ASSERT_TRUE(core);
  const auto listener = armedSession(core);
  ASSERT_TRUE(listener);
  const auto microphones = core->microphoneInputsScreen(MicrophoneInputsHost::settings, screens.microphone());
  ASSERT_TRUE(microphones);
  const auto reads = shell.prefs->inputReads.load();
  (*microphones)->send(MicrophoneInputsIntent{MicrophoneInputsIntent::enter{}});
  (*microphones)
      ->send(MicrophoneInputsIntent{MicrophoneInputsIntent::select{MicrophonePick{MicrophonePick::input{"built-in"}}}});
  // The session prepares the input it now reads from the device's values.
  waitUntil([&] { return shell.prefs->inputReads.load() > reads; });
  const auto lines = screens.log->methods();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "choose built-in"), lines.end());
  run(core->shutdownCompleted());
}

TEST_F(ScreenCore, ArgumentsThatDoNotReadAreNamedAndMakeNothing) {
  const auto core = full();
  ASSERT_TRUE(core);
  const Bytes junk{0xff};
  // One step, privacy (case 5).
  const Bytes steps{0, 0, 0, 1, 0, 0, 0, 5};
  struct Case {
    const char* argument;
    std::function<CoreBuffer(std::uint64_t, CoreCallStatus*)> call;
  };
  const std::vector<Case> cases{
      {"ports", [&](std::uint64_t h,
                    CoreCallStatus* s) { return velunor_ffi_fn_method_core_bar_screen(h, coreBytes(junk), s); }},
      {"steps",
       [&](std::uint64_t h, CoreCallStatus* s) {
         return velunor_ffi_fn_method_core_setup_screen(h, coreBytes(junk), coreBytes(junk), s);
       }},
      {"ports",
       [&](std::uint64_t h, CoreCallStatus* s) {
         return velunor_ffi_fn_method_core_setup_screen(h, coreBytes(steps), coreBytes(junk), s);
       }},
      {"ports",
       [&](std::uint64_t h, CoreCallStatus* s) {
         return velunor_ffi_fn_method_core_keyboard_screen(h, coreBytes(junk), coreBytes(Bytes{1}), s);
       }},
      {"facts",
       [&](std::uint64_t h, CoreCallStatus* s) {
         return velunor_ffi_fn_method_core_keyboard_screen(h, lowerBuffer(screens.keyboard()), coreBytes(Bytes{2}), s);
       }},
      {"microphone",
       [&](std::uint64_t h, CoreCallStatus* s) {
         return velunor_ffi_fn_method_core_settings_screen(h, lowerBuffer(screens.settings()), coreBytes(Bytes{2}),
                                                           lowerBuffer(SettingsPane::general), s);
       }},
      {"selection",
       [&](std::uint64_t h, CoreCallStatus* s) {
         return velunor_ffi_fn_method_core_settings_screen(h, lowerBuffer(screens.settings()), coreBytes(Bytes{0}),
                                                           coreBytes(Bytes{0, 0, 0, 99}), s);
       }},
  };
  const auto before = screenPortsHeld();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    CoreCallStatus status{0, {0, 0, nullptr}};
    const auto result = c.call(core->boundaryCloneHandle(), &status);
    EXPECT_EQ(result.len, 0U) << "nothing was made";
    ASSERT_EQ(status.code, 2);
    const auto message = liftString(status.error_buf);
    EXPECT_TRUE(message.starts_with("Failed to convert arg '" + std::string(c.argument) + "':")) << message;
  }
  EXPECT_EQ(screenPortsHeld(), before) << "the ports that did read went back too";
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::screens
