// The whole first run on the desktop, driven as the setup window drives it:
// a core of the testing library whose client talks to a scripted control
// API on loopback, the e-mail code answered by the sign-in service from a
// thread of its own, the permissions granted as the user grants them, and
// every intent sent exactly as a control of the state last pulled carries
// it. The shell's ports run on the main thread where the application runs
// them, and the signals the flow sends are read back in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorCore/generated/settings_and_setup_screens_objects.hpp"
#include "screen_ports/pulling_observers.hpp"
#include "screen_ports/setup_ports.hpp"
#include "screens/setup_fixture.hpp"

namespace VelunorCore::testing::screens::setup_road {
namespace {

TEST_F(ServedSetup, TheDesktopFirstRunGoesFromSignInToDone) {
  const auto core = served();
  ASSERT_TRUE(core);
  const auto screen = made(core);
  ASSERT_TRUE(screen);
  const auto pulling = pulledFrom(screen);

  walkToAccessibility(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());
  comeBackTrusted(*pulling);
  ASSERT_FALSE(HasFatalFailure());

  // The shortcut: another preset chosen and held.
  const auto listed = shortcutPage(pulling->pulled().back().state)->keys;
  ASSERT_GE(listed.size(), 2U);
  const auto chosen = holdKeyFromRaw(listed[1].id.substr(std::string("setup.shortcut.").size()));
  ASSERT_TRUE(chosen) << listed[1].id;
  ASSERT_TRUE(press(*screen, *pulling, listed[1].id));
  ASSERT_TRUE(log->waitFor("start"));
  ASSERT_TRUE(log->waitFor("select " + std::to_string(static_cast<int>(*chosen))));
  EXPECT_TRUE(main.run([&] { return keys->hold(true); }));
  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) {
    const auto* page = shortcutPage(state);
    return page && page->held;
  })) << described(pulling->pulled().back().state);
  EXPECT_TRUE(main.run([&] { return keys->hold(false); }));
  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) {
    const auto* page = shortcutPage(state);
    return page && !page->held;
  }));

  // A key of the user's own, through the sheet: the page says a recording
  // is open and the screen answers its sheet until it closes.
  ASSERT_TRUE(press(*screen, *pulling, "setup.shortcut.setYourOwn"));
  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) {
    const auto* page = shortcutPage(state);
    return page && page->recording;
  })) << described(pulling->pulled().back().state);
  const auto sheet = screen->recordingSheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(log->waitFor("listen"));
  const auto sheetSeen = observed(*sheet);
  const auto before = (*sheet)->revision();
  ASSERT_TRUE(main.run([&] {
    return keys->record(KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::f13}}, KeyPhase::down});
  }));
  ASSERT_TRUE(sheetSeen->waitFor(before + 1));
  clock->advance(1.0);
  ASSERT_TRUE(main.run([&] {
    return keys->record(KeyEvent{RecordedKey{RecordedKey::hold{HoldKey::f13}}, KeyPhase::up});
  }));
  ASSERT_TRUE(sheetSeen->waitUntil([&] {
    const auto controls = (*sheet)->state().controls;
    return std::any_of(controls.begin(), controls.end(),
                       [](const RecordingControl& control) { return control.intent == KeyRecordingIntent::use; });
  }));
  (*sheet)->send(KeyRecordingIntent::use);
  ASSERT_TRUE(log->waitFor("finished"));
  // The recorded key joins the list, selected.
  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) {
    const auto* page = shortcutPage(state);
    if (!page || page->recording || !page->next || !page->next->enabled) return false;
    return std::any_of(page->keys.begin(), page->keys.end(), [](const SetupScreenControl& key) {
      return key.id == "setup.shortcut.f13" && key.role == ControlRole{ControlRole::choice{true}};
    });
  })) << described(pulling->pulled().back().state);
  EXPECT_FALSE(screen->recordingSheet());
  ASSERT_TRUE(press(*screen, *pulling, "setup.shortcut.continue"));

  // Privacy: the clipboard toggle switched as its intent reads, then done.
  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) { return showing<SetupPage::privacy>(state); }))
      << described(pulling->pulled().back().state);

  const auto clipboard = [](const SetupScreenState& state) -> std::optional<SetupScreenToggle> {
    const auto* page = std::get_if<SetupPage::privacy>(&state.page.value);
    if (!page) return std::nullopt;
    for (const auto& toggle : page->page.toggles) {
      if (toggle.id == "setup.privacy.clipboard") return toggle;
    }
    return std::nullopt;
  };
  const auto shown = clipboard(pulling->pulled().back().state);
  ASSERT_TRUE(shown && shown->enabled) << described(pulling->pulled().back().state);
  screen->send(shown->on ? shown->turnOff : shown->turnOn);
  ASSERT_TRUE(pulling->waitUntil([&](const SetupScreenState& state) {
    const auto toggle = clipboard(state);
    return toggle && toggle->on != shown->on;
  }));
  ASSERT_TRUE(press(*screen, *pulling, "setup.privacy.finish"));

  // Done: starting to use it closes the window, and setup is complete.
  ASSERT_TRUE(press(*screen, *pulling, "setup.done.startUsing"));
  ASSERT_TRUE(log->waitFor("signal 5"));
  EXPECT_TRUE(screen->setupCompleted());
  const auto stored = preferences->setupLocal()->read();
  EXPECT_TRUE(stored.setupCompleted);
  EXPECT_EQ(stored.holdKey, HoldKey::f13) << "the key recorded last is the one chosen";
  EXPECT_EQ(stored.clipboardConsent, !shown->on);
  EXPECT_TRUE(stored.privacySeen);

  // The server saw one enrolment and the profession; the shell's sign-in
  // saw one address and one code.
  EXPECT_EQ(api.count("POST", "/v1/devices/enroll"), 1U);
  const auto patches = api.requests("PATCH", "/v1/preferences");
  ASSERT_EQ(patches.size(), 1U);
  EXPECT_NE(patches[0].body.find(R"("profession":"vet")"), std::string::npos) << patches[0].body;

  // Signed out at first, then progress at each page the flow moved to, and
  // the window closed at the end.
  std::vector<std::string> sent;
  for (const auto& method : log->methods()) {
    if (method.rfind("signal ", 0) == 0) sent.push_back(method);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"signal 1", "signal 4", "signal 4", "signal 4", "signal 4", "signal 4",
                                            "signal 4", "signal 5"}));
  // Every page was pulled after it was told, and no pull went back.
  std::uint64_t last = 0;
  for (const auto& one : pulling->pulled()) {
    EXPECT_GE(one.revision, one.told);
    EXPECT_GE(one.revision, last);
    last = one.revision;
  }
  // The hotkey and the trust prompt ran on main; so did the key watch.
  for (const auto& call : log->calls()) {
    const bool onMain = call.method.rfind("sessionChanged", 0) == 0 || call.method.rfind("pause", 0) == 0 ||
                        call.method == "request" || call.method == "start" || call.method == "listen" ||
                        call.method == "finished" || call.method == "observeActivations";
    if (onMain) {
      EXPECT_EQ(call.thread, main.id()) << call.method;
    }
  }
}

// The microphone page's rows are the setup window's input list: it watches
// the inputs, and changes told from several threads at once all reach it.
TEST_F(ServedSetup, TheMicrophoneRowsFollowInputChangesToldFromSeveralThreads) {
  const auto core = served();
  ASSERT_TRUE(core);
  const auto inputs = std::make_shared<WatchedInputs>(log);
  auto rowsPorts = screens.microphone();
  rowsPorts.inputs = inputs;
  const auto rows = core->microphoneInputsScreen(MicrophoneInputsHost::setup, rowsPorts);
  ASSERT_TRUE(rows);
  auto bundle = ports();
  bundle.rows = *rows;
  const auto screen = desktopSetup(*core, bundle);
  ASSERT_TRUE(screen);
  const auto pulling = pulledFrom(screen);
  walkToMicrophone(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());
  allowMicrophone(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) {
    const auto* page = std::get_if<SetupPage::microphone>(&state.page.value);
    return page && page->page.rows;
  })) << described(pulling->pulled().back().state);
  ASSERT_TRUE(log->waitFor("inputs.start"));
  const auto listener = inputs->listeners.latest();
  ASSERT_TRUE(listener);

  const auto titled = [&](const std::string& title) {
    const auto options = (*rows)->state().options;
    return std::any_of(options.begin(), options.end(), [&](const MicrophonePickerOption& option) {
      return option.title.find(title) != std::string::npos;
    });
  };
  const auto seen = observed(*rows);
  inputs->setInputs(MicrophoneInputList{{MicrophoneInputInfo{"built-in", "Built-in Microphone", true},
                                         MicrophoneInputInfo{"usb-1", "Desk Microphone", false}},
                                        "built-in"});
  {
    std::vector<std::jthread> telling;
    for (int i = 0; i < 4; ++i) telling.emplace_back([&] { listener->changed(); });
  }
  EXPECT_TRUE(seen->waitUntil([&] { return titled("Desk Microphone"); }));
}

}  // namespace
}  // namespace VelunorCore::testing::screens::setup_road
