// The phone's first run through this binding: a test core built for the
// phone over the scripted control API, the phone plan's setup screen, and
// its keyboard and practice pages, which the desktop never shows, read
// field by field from the states the core publishes while the flow is
// driven from sign-in to done.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "screen_ports/settings_ports.hpp"
#include "screens/setup_fixture.hpp"

namespace VelunorCore::testing::screens::setup_phone_road {
namespace {

const KeyboardPage* keyboardPage(const SetupScreenState& state) {
  const auto* page = std::get_if<SetupPage::keyboard>(&state.page.value);
  return page ? &page->page : nullptr;
}

const KeyboardPracticePage* practicePage(const SetupScreenState& state) {
  const auto* page = std::get_if<SetupPage::practice>(&state.page.value);
  return page ? &page->page : nullptr;
}

bool nonEmpty(const std::vector<std::string>& texts) {
  return std::all_of(texts.begin(), texts.end(), [](const std::string& text) { return !text.empty(); });
}

struct PhoneSetup : ServedSetup {
  // The phone enrols under the platform contract and is listed as a phone.
  PhoneSetup() {
    const auto device = served_samples::device(served_samples::kFirstDevice, "ios");
    const std::string contract = R"(,"policyContract":"api-policy-2")";
    api.answer_in_turn("POST", "/v1/devices/enroll",
                       {Reply::with_status(201, R"({"device":)" + device + contract + "}")});
    api.answer_in_turn(
        "GET", "/v1/bootstrap",
        {Reply::with_status(
            200, served_samples::body("[" + device + "]", contract + std::string(served_samples::kCapabilities)))});
  }

  // The phone's own stored values, in its store; every write is logged.
  SetupScreenPorts phonePorts() {
    auto bundle = ports();
    bundle.local = phone->setupLocal();
    return bundle;
  }

  std::shared_ptr<RecordingKeyValueStore> phoneValues =
      std::make_shared<RecordingKeyValueStore>(log, caches.path() / "phone-defaults");
  std::shared_ptr<DevicePreferences> phone =
      DevicePreferences::new_(PreferenceKeys::iphone, phoneValues, std::nullopt, std::nullopt);
};

TEST_F(PhoneSetup, ThePhonePlanReadsItsKeyboardAndPracticePagesOnTheWayToDone) {
  const auto core = servedWith(signIn, permissions, CopyPlatform::ios);
  ASSERT_TRUE(core);
  auto made = core->setupScreen(setupStepsIphone(), phonePorts());
  ASSERT_TRUE(made);
  const auto screen = std::move(*made);
  const auto pulling = pulledFrom(screen);

  walkToMicrophone(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());
  allowMicrophone(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());

  // On the phone the allowed microphone leads straight on to the keyboard
  // page. Every field is read: three steps, two pictured switches, the
  // explainer's four points, and the one control.
  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) { return keyboardPage(state) != nullptr; }))
      << described(pulling->pulled().back().state);
  const auto page = *keyboardPage(pulling->pulled().back().state);
  EXPECT_FALSE(page.heading.empty());
  EXPECT_FALSE(page.body.empty());
  EXPECT_EQ(page.steps.size(), 3U);
  EXPECT_TRUE(nonEmpty(page.steps));
  EXPECT_TRUE(page.caption && !page.caption->empty());
  ASSERT_EQ(page.switches.size(), 2U);
  EXPECT_NE(page.switches[0].label, page.switches[1].label);
  EXPECT_FALSE(page.fullAccess.heading.empty());
  ASSERT_EQ(page.fullAccess.lines.size(), 4U);
  EXPECT_EQ(std::count_if(page.fullAccess.lines.begin(), page.fullAccess.lines.end(),
                          [](const PermissionLine& line) { return line.allows; }),
            2);
  EXPECT_FALSE(page.notice);
  ASSERT_EQ(page.controls.size(), 1U);
  EXPECT_EQ(page.controls[0].id, "setup.keyboard.openSettings");
  EXPECT_EQ(page.controls[0].intent,
            (SetupScreenIntent{SetupScreenIntent::keyboard{SetupKeyboardIntent::openSettings}}));

  // The user goes to the system's settings, which opened: the trip is
  // stored. Back in the application the keyboard reports itself added.
  ASSERT_TRUE(press(*screen, *pulling, "setup.keyboard.openSettings"));
  ASSERT_TRUE(log->waitFor("store.setBool keyboardTrip"));
  screen->send(SetupScreenIntent{SetupScreenIntent::resigned{}});
  screen->send(SetupScreenIntent{SetupScreenIntent::keyboardPresence{KeyboardPresence::added}});

  // The practice page, then done once the user dictated there.
  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) { return practicePage(state) != nullptr; }))
      << described(pulling->pulled().back().state);
  ASSERT_TRUE(log->waitFor("store.setBool keyboardStepPassed"));
  const auto practice = *practicePage(pulling->pulled().back().state);
  EXPECT_TRUE(nonEmpty({practice.heading, practice.body, practice.fieldLabel, practice.fullAccess}));
  screen->send(SetupScreenIntent{SetupScreenIntent::practice{SetupPracticeIntent::dictated}});
  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) { return showing<SetupPage::done>(state); }))
      << described(pulling->pulled().back().state);
  ASSERT_TRUE(log->waitFor("store.setBool setupCompleted"));
  EXPECT_TRUE(screen->setupCompleted());
  const auto stored = phone->setupLocal()->read();
  EXPECT_TRUE(stored.keyboardStepPassed);
  EXPECT_FALSE(stored.keyboardTrip) << "the trip ended with the step";
  EXPECT_TRUE(stored.setupCompleted);
}

}  // namespace
}  // namespace VelunorCore::testing::screens::setup_phone_road
