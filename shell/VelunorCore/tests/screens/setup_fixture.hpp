#pragma once

// A setup screen as the application makes it, over a core of the testing
// library whose client talks to a scripted control API on loopback: the
// core's own stored setup values, the e-mail code sign-in service, the
// permissions as the system reports them, and the shell's setup ports on
// a main thread of the test's. Helpers read a page's controls and send the
// intent a control carries.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorCore/generated/settings_and_setup_screens_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "core/main_thread.hpp"
#include "screen_ports/pulling_observers.hpp"
#include "screen_ports/setup_ports.hpp"
#include "screens/screen_fixture.hpp"
#include "support/bootstrap_samples.hpp"
#include "velunor/client/testing/scripted_control_api.hpp"
#include "velunor/client/testing/test_http_server.hpp"

namespace VelunorCore::testing::screens {

namespace served_samples = ::velunor::client::testing::bootstrap_samples;

// Every control a page offers, wherever the page keeps it.
inline std::vector<SetupScreenControl> controlsOf(const SetupScreenState& state) {
  std::vector<SetupScreenControl> all;
  const auto add = [&](const std::optional<SetupScreenControl>& control) {
    if (control) all.push_back(*control);
  };
  const auto addNotice = [&](const std::optional<SetupScreenNotice>& notice) {
    if (notice) add(notice->action);
  };
  const auto addAll = [&](const std::vector<SetupScreenControl>& controls) {
    all.insert(all.end(), controls.begin(), controls.end());
  };
  std::visit(
      [&](const auto& page) {
        using Page = std::decay_t<decltype(page)>;
        if constexpr (std::is_same_v<Page, SetupPage::signIn>) {
          addAll(page.page.controls);
          add(page.page.privacyNotice);
          add(page.page.termsLink);
          addNotice(page.page.notice);
        } else if constexpr (std::is_same_v<Page, SetupPage::profession>) {
          addAll(page.page.options);
          addAll(page.page.controls);
          addNotice(page.page.notice);
        } else if constexpr (std::is_same_v<Page, SetupPage::microphone> ||
                             std::is_same_v<Page, SetupPage::accessibility> ||
                             std::is_same_v<Page, SetupPage::privacy>) {
          addAll(page.page.controls);
          addNotice(page.page.notice);
        } else if constexpr (std::is_same_v<Page, SetupPage::shortcut>) {
          addAll(page.page.keys);
          add(page.page.openSettings);
          addNotice(page.page.openFailed);
          add(page.page.next);
        } else if constexpr (std::is_same_v<Page, SetupPage::done>) {
          addAll(page.page.controls);
          addAll(page.page.signInControls);
          addNotice(page.page.hotkeyNotice);
          addNotice(page.page.signInNotice);
        } else if constexpr (std::is_same_v<Page, SetupPage::keyboard>) {
          addAll(page.page.controls);
          add(page.page.fullAccess.voice);
          addNotice(page.page.notice);
        }
      },
      state.page.value);
  return all;
}

// The enabled control with this id, if the page offers one.
inline std::optional<SetupScreenControl> offered(const SetupScreenState& state, const std::string& id) {
  for (auto& control : controlsOf(state)) {
    if (control.id == id && control.enabled) return control;
  }
  return std::nullopt;
}

inline const SignInPage* signInPage(const SetupScreenState& state) {
  const auto* page = std::get_if<SetupPage::signIn>(&state.page.value);
  return page ? &page->page : nullptr;
}

inline const ShortcutPage* shortcutPage(const SetupScreenState& state) {
  const auto* page = std::get_if<SetupPage::shortcut>(&state.page.value);
  return page ? &page->page : nullptr;
}

// The accessibility page waits for the user to come back from the system's
// settings.
inline bool waitingForTrust(const SetupScreenState& state) {
  const auto* page = std::get_if<SetupPage::accessibility>(&state.page.value);
  return page != nullptr && page->page.screen == SetupAccessibilityScreen::waiting;
}

template <typename Page>
bool showing(const SetupScreenState& state) {
  return std::holds_alternative<Page>(state.page.value);
}

// The page's case and the ids of its controls, for a failure's message.
inline std::string described(const SetupScreenState& state) {
  std::string text = "page " + std::to_string(state.page.value.index()) + ":";
  for (const auto& control : controlsOf(state)) text += " " + control.id + (control.enabled ? "" : "(off)");
  return text;
}

using SetupStore = PullingObserver<SetupScreen>;

// The desktop plan's setup screen over `ports`; none is a failure.
inline std::shared_ptr<SetupScreen> desktopSetup(const Core& core, const SetupScreenPorts& ports) {
  auto screen = core.setupScreen(setupStepsMac(), ports);
  if (!screen) {
    ADD_FAILURE() << "no setup screen";
    return nullptr;
  }
  return std::move(*screen);
}

// A store that pulls inside each `changed`.
inline std::shared_ptr<SetupStore> pulledFrom(const std::shared_ptr<SetupScreen>& screen) {
  auto pulling = std::make_shared<SetupStore>(screen);
  screen->observe(pulling);
  return pulling;
}

// A test core whose client speaks to a scripted control API on loopback,
// over the screen core `Base` (its session, screens and test clock). The
// API answers as an account with this computer enrolled as its first device.
template <class Base>
struct ControlApiCore : Base {
  using Reply = ::velunor::client::testing::HttpReply;

  ControlApiCore() {
    const auto device = served_samples::device(served_samples::kFirstDevice);
    api.answer_in_turn("POST", "/v1/devices/enroll", {Reply::with_status(201, device)});
    const std::string members =
        std::string(R"(,"policyContract":"api-policy-2")") + std::string(served_samples::kCapabilities);
    api.answer_in_turn("GET", "/v1/bootstrap",
                       {Reply::with_status(200, served_samples::body("[" + device + "]", members))});
    api.answer_in_turn("GET", "/v1/preferences", {Reply::with_status(200, served_samples::preferences())});
    const auto chosen = served_samples::preferences(8);
    const auto vet = R"({"profession":"vet",)" + chosen.substr(1);
    api.answer_in_turn("PATCH", "/v1/preferences", {Reply::with_status(200, vet)});
  }

  // The core of `platform` signs in through `identity`; the screen services
  // read `permissions` when given.
  std::shared_ptr<Core> servedWith(std::shared_ptr<IdentityProvider> identity,
                                   std::optional<std::shared_ptr<PermissionStatus>> permissions,
                                   CopyPlatform platform = CopyPlatform::macos) {
    auto block = this->testing();
    block.loopbackPort = http.port();
    auto configured = this->config(std::nullopt, block);
    configured.platform = platform;
    configured.build = BuildFacts{"1.2.3", "42", "14.5"};
    auto services = this->screens.services();
    if (permissions) services.permissions = std::move(permissions);
    auto core = Core::new_(configured, PlatformPorts{this->signer, this->store, std::move(identity), this->exclusion,
                                                     this->shell.ports(), services});
    if (!core) {
      ADD_FAILURE() << "the core was refused";
      return nullptr;
    }
    return this->kept(std::move(*core));
  }

  // The scripted server first: the API answers on its threads.
  ::velunor::client::testing::TestHttpServer http;
  ::velunor::client::testing::ScriptedControlApi api{http};
};

struct ServedSetup : ControlApiCore<ScreenCore> {
  // Signing in by e-mail code, with the switchable permissions.
  std::shared_ptr<Core> served() { return servedWith(signIn, permissions); }

  // The application's setup ports, every optional one present but the rows
  // and the reliability switch.
  SetupScreenPorts ports() {
    auto bundle = screens.setup(signIn);
    bundle.local = preferences->setupLocal();
    bundle.signals = signals;
    bundle.thisDevice = facts;
    bundle.microphone = microphone;
    bundle.hotkey = hotkey;
    bundle.keys = keys;
    bundle.keyboard = keyboard;
    bundle.trust = trust;
    return bundle;
  }

  std::shared_ptr<SetupScreen> made(const std::shared_ptr<Core>& core) { return desktopSetup(*core, ports()); }

  // Waits until the latest state offers the control, then sends its intent
  // as it reads; false when it was never offered.
  static bool press(const SetupScreen& screen, const SetupStore& store, const std::string& id) {
    if (!store.waitUntil([&](const SetupScreenState& state) { return offered(state, id).has_value(); })) {
      ADD_FAILURE() << "never offered " << id << "; " << described(store.pulled().back().state);
      return false;
    }
    screen.send(offered(store.pulled().back().state, id)->intent);
    return true;
  }

  // From the welcome page to the microphone page: the e-mail code, this computer
  // enrolled, the profession stored.
  void walkToMicrophone(const SetupScreen& screen, const SetupStore& store) {
    // Welcome: the e-mail choice opens the address field.
    ASSERT_TRUE(press(screen, store, "setup.signIn.email"));
    ASSERT_TRUE(store.waitUntil([](const SetupScreenState& state) {
      const auto* page = signInPage(state);
      return page && page->address;
    })) << described(store.pulled().back().state);
    screen.send(SetupScreenIntent{SetupScreenIntent::address{"ada@example.com"}});
    ASSERT_TRUE(press(screen, store, "setup.signIn.sendCode"));
    ASSERT_TRUE(log->waitFor("identity.startEmailCode"));
    EXPECT_EQ(signIn->addresses(), std::vector<std::string>{"ada@example.com"});
    signIn->sendCode();

    // The code page; the sixth digit submits the code.
    ASSERT_TRUE(store.waitUntil([](const SetupScreenState& state) {
      const auto* page = signInPage(state);
      return page && page->code && page->code->enabled;
    })) << described(store.pulled().back().state);
    screen.send(SetupScreenIntent{SetupScreenIntent::code{"123456"}});
    ASSERT_TRUE(log->waitFor("identity.verifyEmailCode"));
    EXPECT_EQ(signIn->codes(), std::vector<std::string>{"123456"});
    ASSERT_EQ(signIn->handedBack().size(), 1U);
    EXPECT_EQ(signIn->handedBack()[0], signIn->challenges().at(0)) << "the shell's own challenge came back";
    signIn->acceptCode();

    // Signed in, this computer is offered for approval; adding it enrols the
    // device and reads the account.
    ASSERT_TRUE(press(screen, store, "setup.signIn.addThisMac"));

    // The profession, stored on the server.
    ASSERT_TRUE(press(screen, store, "setup.profession.vet"));
    ASSERT_TRUE(press(screen, store, "setup.profession.continue"));
    ASSERT_TRUE(api.count("POST", "/v1/devices/enroll") == 1U);
  }

  // The microphone allowed; the page stays until the user goes on.
  void allowMicrophone(const SetupScreen& screen, const SetupStore& store) {
    // The microphone: the system's prompt answers later, from its own thread.
    ASSERT_TRUE(press(screen, store, "setup.microphone.allow"));
    ASSERT_TRUE(log->waitFor("microphone.request"));
    const auto asked = microphone->replies.latest();
    ASSERT_TRUE(asked);
    EXPECT_FALSE(asked->isCancelled()) << "the page waits for the answer";
    microphone->answer(MicrophoneAuthorization::authorized);
    permissions->microphone = MicrophoneAuthorization::authorized;
    // Answered, the core no longer waits; a second answer changes nothing.
    EXPECT_TRUE(asked->isCancelled());
    asked->finish(MicrophoneAuthorization::denied);
  }

  // From the welcome page to the accessibility page, waiting for the
  // application's return.
  void walkToAccessibility(const SetupScreen& screen, const SetupStore& store) {
    walkToMicrophone(screen, store);
    if (::testing::Test::HasFatalFailure()) return;
    allowMicrophone(screen, store);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(press(screen, store, "setup.microphone.continue"));

    // Accessibility: the prompt on main leaves the application untrusted
    // (the user grants access in the system's settings), so the flow keeps
    // observing activations until the user comes back. A prompt that
    // answered trusted would end the step, and its observation, at once.
    trust->trusted = false;
    ASSERT_TRUE(press(screen, store, "setup.accessibility.openSettings"));
    ASSERT_TRUE(log->waitFor("request"));
    ASSERT_TRUE(log->waitFor("observeActivations"));
    ASSERT_TRUE(store.waitUntil([](const SetupScreenState& state) { return waitingForTrust(state); }))
        << described(store.pulled().back().state);
  }

  // The user comes back from System Settings with the application trusted:
  // the flow moves on to the shortcut page.
  void comeBackTrusted(const SetupStore& store) {
    permissions->accessibility = AccessibilityTrust::trusted;
    EXPECT_TRUE(main.run([&] { return trust->activate(); }));
    ASSERT_TRUE(store.waitUntil([](const SetupScreenState& state) {
      const auto* page = shortcutPage(state);
      return page && page->next && !page->keys.empty();
    })) << described(store.pulled().back().state);
    ASSERT_TRUE(log->waitFor("stopActivations"));
  }

  void TearDown() override {
    ScreenCore::TearDown();
    // What the ports queued to main runs before they go.
    main.run([] {});
  }

  std::shared_ptr<CallLog> log = screens.log;
  MainThread main;
  std::shared_ptr<EmailCodeIdentity> signIn = std::make_shared<EmailCodeIdentity>(log);
  std::shared_ptr<SwitchablePermissions> permissions = std::make_shared<SwitchablePermissions>();
  std::shared_ptr<PromptingMicrophone> microphone = std::make_shared<PromptingMicrophone>(log);
  std::shared_ptr<RecordingSignals> signals = std::make_shared<RecordingSignals>(log);
  std::shared_ptr<FixedDeviceFacts> facts = std::make_shared<FixedDeviceFacts>();
  std::shared_ptr<MemoryKeyValueStore> values = std::make_shared<MemoryKeyValueStore>();
  std::shared_ptr<DevicePreferences> preferences =
      DevicePreferences::new_(PreferenceKeys::mac, values, std::nullopt, std::nullopt);
  std::shared_ptr<MainSetupHotkey> hotkey = std::make_shared<MainSetupHotkey>(main.queue, log);
  std::shared_ptr<MainSetupKeys> keys = std::make_shared<MainSetupKeys>(main.queue, log);
  std::shared_ptr<NoConflicts> keyboard = std::make_shared<NoConflicts>();
  std::shared_ptr<MainTrustPrompt> trust = std::make_shared<MainTrustPrompt>(main.queue, log);
};

}  // namespace VelunorCore::testing::screens
