// The first-run setup screen as the setup window's store uses it: states
// pulled after each change, intents sent back as the page's controls carry
// them, the key-recording sheet, the completion the screen reads through the
// core's own stored setup values, and the shell's setup ports called on the
// threads the application runs them on.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorCore/generated/settings_and_setup_screens_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorCore/load_check.hpp"
#include "core/main_thread.hpp"
#include "held_ports.hpp"
#include "screen_ports/pulling_observers.hpp"
#include "screen_ports/setup_ports.hpp"
#include "screens/screen_fixture.hpp"
#include "screens/setup_fixture.hpp"
#include "test_buffers.hpp"

namespace VelunorCore::testing::screens::setup_screen {
namespace {

struct SetupScreenShell : ScreenCore {
  // The application's ports: the core's own stored setup values over the
  // key-value store, and the hold key, key testing and trust prompt on main.
  SetupScreenPorts ports() {
    auto bundle = screens.setup(identity);
    bundle.local = preferences->setupLocal();
    bundle.hotkey = hotkey;
    bundle.keys = keys;
    bundle.trust = trust;
    return bundle;
  }

  std::shared_ptr<SetupScreen> made(const std::shared_ptr<Core>& core) { return desktopSetup(*core, ports()); }

  MainThread main;
  std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
  std::shared_ptr<DevicePreferences> preferences =
      DevicePreferences::new_(PreferenceKeys::mac, store, std::nullopt, std::nullopt);
  std::shared_ptr<MainSetupHotkey> hotkey = std::make_shared<MainSetupHotkey>(main.queue, screens.log);
  std::shared_ptr<MainSetupKeys> keys = std::make_shared<MainSetupKeys>(main.queue, screens.log);
  std::shared_ptr<MainTrustPrompt> trust = std::make_shared<MainTrustPrompt>(main.queue, screens.log);
};

TEST_F(SetupScreenShell, EveryChangeIsPulledAsAStateAtLeastAsNewAsItsRevision) {
  const auto core = full();
  ASSERT_TRUE(core);
  const auto screen = made(core);
  ASSERT_TRUE(screen);
  const auto pulling = pulledFrom(screen);

  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) { return !showing<SetupPage::blank>(state); }));
  const auto pulled = pulling->pulled();
  ASSERT_FALSE(pulled.empty());
  std::uint64_t last = 0;
  for (const auto& one : pulled) {
    EXPECT_GE(one.revision, one.told);
    EXPECT_GE(one.revision, last);
    last = one.revision;
  }
  EXPECT_GE(screen->revision(), last);
  // Nothing recorded a key yet, and nothing is set up.
  EXPECT_FALSE(screen->recordingSheet().has_value());
  EXPECT_FALSE(screen->setupCompleted());
}

// The store sends what a control carries, unchanged: the sign-in page's
// e-mail choice opens the address field.
TEST_F(SetupScreenShell, AControlsIntentSentBackMovesThePage) {
  identity->answerInline(VelunorShellSupport::IdentityState::signedOut);
  const auto core = full();
  ASSERT_TRUE(core);
  const auto screen = made(core);
  ASSERT_TRUE(screen);
  const auto pulling = pulledFrom(screen);
  const SetupScreenIntent email{SetupScreenIntent::signIn{SetupSignInIntent{SetupSignInIntent::chooseEmail{}}}};
  const auto offers = [&](const SetupScreenState& state) {
    const auto* page = std::get_if<SetupPage::signIn>(&state.page.value);
    if (!page) return false;
    for (const auto& control : page->page.controls) {
      if (control.intent == email) return true;
    }
    return false;
  };
  ASSERT_TRUE(pulling->waitUntil(offers));
  const auto shown = pulling->pulled().back().state;
  std::optional<SetupScreenIntent> carried;
  for (const auto& control : std::get<SetupPage::signIn>(shown.page.value).page.controls) {
    if (control.intent == email) carried = control.intent;
  }
  ASSERT_TRUE(carried);
  screen->send(*carried);
  EXPECT_TRUE(pulling->waitUntil([](const SetupScreenState& state) {
    const auto* page = std::get_if<SetupPage::signIn>(&state.page.value);
    return page && page->page.address.has_value();
  }));
}

// The core's own stored values cross as a clone of the core's object, so
// the shell's table of setup values stays as it was, and completion reads
// what the device preferences hold.
TEST_F(SetupScreenShell, CompletionReadsTheStoredValuesThroughTheCoresOwnObject) {
  const auto core = full();
  ASSERT_TRUE(core);
  const auto before = held<SetupLocal>();
  const auto screen = made(core);
  ASSERT_TRUE(screen);
  EXPECT_EQ(held<SetupLocal>(), before);

  EXPECT_FALSE(screen->setupCompleted());
  preferences->setFlag(PreferenceFlag::setupCompleted, true);
  // The desktop plan asks for a hold key as well.
  EXPECT_FALSE(screen->setupCompleted());
  preferences->setHoldKey(HoldKey::fn);
  EXPECT_TRUE(screen->setupCompleted());
  EXPECT_TRUE(preferences->setupLocal()->read().setupCompleted);
}

// The hold-key registration and the trust prompt run on main while the
// calling thread waits.
TEST_F(SetupScreenShell, TheHotkeyAndTheTrustPromptAnswerOnMain) {
  ensureBoundaryInitialized();
  CoreCallStatus status{};
  velunor_ffi_fn_method_setuphotkey_session_changed(BoundaryConverter<std::shared_ptr<SetupHotkey>>::lower(hotkey), 1,
                                                    &status);
  EXPECT_EQ(status.code, 0);
  for (const bool trusted : {true, false}) {
    trust->trusted = trusted;
    CoreCallStatus asked{};
    EXPECT_EQ(velunor_ffi_fn_method_trustprompt_request(BoundaryConverter<std::shared_ptr<TrustPrompt>>::lower(trust),
                                                        &asked),
              trusted ? 1 : 0);
    EXPECT_EQ(asked.code, 0);
  }
  const auto calls = screens.log->calls();
  ASSERT_EQ(calls.size(), 3U);
  EXPECT_EQ(calls[0].method, "sessionChanged 1");
  EXPECT_EQ(calls[1].method, "request");
  EXPECT_EQ(calls[2].method, "request");
  for (const auto& call : calls) EXPECT_EQ(call.thread, main.id()) << call.method;
}

// A stand-in for the setup window's model overrides what it is asked and is
// dropped without a core call: a release of handle 0 would stop the process.
TEST(SetupScreenDouble, ADoubleWithoutAHandleNeverReachesTheCore) {
  struct Double final : SetupScreen {
    Double() : SetupScreen(NoHandle{}) {}
    void observe(const std::shared_ptr<ScreenObserver>&) const override {}
    std::optional<std::shared_ptr<KeyRecordingScreen>> recordingSheet() const override { return std::nullopt; }
    std::uint64_t revision() const override { return 3; }
    void send(const SetupScreenIntent&) const override {}
    bool setupCompleted() const override { return true; }
    SetupScreenState state() const override { return SetupScreenState{SetupPage{SetupPage::blank{}}, std::nullopt}; }
  };
  std::shared_ptr<const SetupScreenProtocol> standIn = std::make_shared<Double>();
  EXPECT_EQ(standIn->revision(), 3U);
  EXPECT_TRUE(standIn->setupCompleted());
  standIn.reset();
}

// This computer's name crosses as an optional string: a tag byte, then the
// byte count and the bytes when there is one.
TEST_F(SetupScreenShell, TheHostNameIsAnsweredPresentOrAbsent) {
  ensureBoundaryInitialized();
  const struct {
    std::optional<std::string> name;
    Bytes wire;
  } cases[] = {
      {std::nullopt, Bytes{0}},
      {"Desk", Bytes{1, 0, 0, 0, 4, 'D', 'e', 's', 'k'}},
  };
  for (const auto& c : cases) {
    const auto facts = std::make_shared<FixedDeviceFacts>();
    facts->name = c.name;
    CoreCallStatus status{};
    const auto answered = taken(velunor_ffi_fn_method_thisdevicefacts_host_name(
        BoundaryConverter<std::shared_ptr<ThisDeviceFacts>>::lower(facts), &status));
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(answered, c.wire) << c.name.value_or("(none)");
  }
}

// Once the screen and the core are gone, the core let go of every shell
// port the screen was handed.
TEST_F(SetupScreenShell, EveryPortTableIsEmptiedWhenTheScreenAndTheCoreGo) {
  const auto counts = [] {
    return std::vector<std::size_t>{held<SetupHotkey>(),  held<SetupKeys>(),       held<TrustPrompt>(),
                                    held<SetupSignals>(), held<ThisDeviceFacts>(), held<SetupLocal>()};
  };
  const auto before = counts();
  {
    auto core = full();
    ASSERT_TRUE(core);
    auto screen = made(core);
    ASSERT_TRUE(screen);
    const auto during = counts();
    // One each for the five shell ports; the stored values are the core's.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(during[i], before[i] + 1) << i;
    EXPECT_EQ(during[5], before[5]);
    screen.reset();
    core.reset();
    if (velunor_test_join_cores != nullptr) velunor_test_join_cores();
  }
  EXPECT_TRUE(screens.releases->waitUntil([&] { return counts() == before; }));
}

}  // namespace
}  // namespace VelunorCore::testing::screens::setup_screen
