// The settings window, its key recording sheet and the first-run setup as the
// shell holds them: the core's listeners and replies reach the test as
// handles it calls back through their exports, and the screens run over the
// core's own device preferences and the manual test clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velunor/async/spawned.hpp"
#include "support/bootstrap_samples.hpp"
#include "velunor/client/testing/scripted_control_api.hpp"
#include "values/client_core_ports.hpp"
#include "values/settings_and_setup_shell.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/client/testing/test_http_server.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/generated/settings_and_setup_screens_converters.hpp"
#include "velunor/ffi/generated/settings_screen_converters.hpp"
#include "velunor/ffi/generated/setup_screen_converters.hpp"
#include "velunor/ffi/screens/service/service_screen.hpp"
#include "velunor/ffi/screens/settings/settings_ports.hpp"
#include "velunor/ffi/screens/settings/settings_screen.hpp"
#include "velunor/ffi/screens/setup/setup_screen.hpp"

namespace velunor::ffi::screens::settings_and_setup_test {

// The screen's state once `done` holds of it, read after each revision the
// shell's observer was told.
template <class Screen, class Done>
auto until(const std::shared_ptr<Screen>& screen, std::uint64_t observer, Done done) {
  for (std::uint64_t revision = 1;; ++revision) {
    shell->wait_told(observer, revision);
    auto state = screen->state();
    if (done(state)) return state;
  }
}

TEST_F(Screens, TheSettingsWindowRecordsAKeyIntoTheDevicePreferencesAndFollowsTheUpdater) {
  preferences_->local_settings()->write(fgen::LocalSettingChange{fgen::LocalSettingChange::holdKeys{{K::rightOption}}});
  shell_.log.clear();
  auto host = features::settings::host::SettingsHost::spawn(
      runtime_->handle(),
      {clock_, std::make_shared<async::FixedWallClock>(1'700'000'000'000), nullptr, fgen::SettingsPane::shortcuts},
      settings::bridged_ports(settings_ports(preferences_->local_settings()), nullptr), parts_.ports(),
      *parts_.context);
  const auto screen = settings::SettingsScreen::over(std::move(host));
  const auto handle = Converter<std::shared_ptr<settings::SettingsScreen>>::lower(screen);
  CoreCallStatus status{};
  velunor_ffi_fn_method_settingsscreen_observe(velunor_ffi_fn_clone_settingsscreen(handle, &status), kObserver,
                                               &status);
  const auto sheet_of = [&] {
    CoreCallStatus asked{};
    const auto bytes = received(velunor_ffi_fn_method_settingsscreen_recording_sheet(
        velunor_ffi_fn_clone_settingsscreen(handle, &asked), &asked));
    EXPECT_EQ(outcome(asked), "0");
    return bytes;
  };
  const auto send = [&](const fgen::SettingsIntent& intent) {
    CoreCallStatus sent{};
    velunor_ffi_fn_method_settingsscreen_send(velunor_ffi_fn_clone_settingsscreen(handle, &sent),
                                              shell_buffer(lowered(intent)), &sent);
    return outcome(sent);
  };
  EXPECT_EQ(sheet_of(), Bytes{0}) << "no sheet before one is asked for";
  status = {};
  velunor_ffi_fn_method_settingsscreen_send(velunor_ffi_fn_clone_settingsscreen(handle, &status), shell_buffer(tag(99)),
                                            &status);
  const auto refused = outcome(status);
  EXPECT_TRUE(refused.starts_with("2 Failed to convert arg 'intent':")) << refused;
  status = {};
  EXPECT_EQ(screen->revision(), 1U) << "an intent that cannot be read changes nothing";

  // The sheet opens and the shell is handed its sink.
  ASSERT_EQ(send(fgen::SettingsIntent{fgen::SettingsIntent::change{}}), "0");
  until(screen, kObserver, [](const auto& state) { return state.shortcuts.recording; });
  const auto sink = shell_.object("KeyRecordingSink");
  const auto opened = screen->recording_sheet();
  ASSERT_TRUE(opened);
  const Bytes listed = sheet_of();
  ASSERT_EQ(listed.size(), 9U) << "present, and the sheet's handle";
  EXPECT_EQ(listed[0], 1);
  std::uint64_t sheet_handle = 0;
  for (std::size_t i = 1; i < 9; ++i) sheet_handle = sheet_handle << 8 | listed[i];
  velunor_ffi_fn_method_keyrecordingscreen_observe(velunor_ffi_fn_clone_keyrecordingscreen(sheet_handle, &status),
                                                   kSheetObserver, &status);

  // F20 held for a second through the sink: the sheet captures it.
  const auto key = [&](std::int32_t phase) {
    velunor_ffi_fn_method_keyrecordingsink_key(velunor_ffi_fn_clone_keyrecordingsink(sink, &status),
                                               shell_buffer(ffi::testing::bytes({tag(1), tag(32), tag(phase)})),
                                               &status);
  };
  key(1);
  shell_.wait_for("keyboard.conflict");
  clock_->advance(async::Duration::from_seconds(1));
  key(2);
  until(*opened, kSheetObserver, [](const auto& state) {
    return std::any_of(state.controls.begin(), state.controls.end(),
                       [](const auto& control) { return control.intent == fgen::KeyRecordingIntent::use; });
  });
  velunor_ffi_fn_method_keyrecordingscreen_send(velunor_ffi_fn_clone_keyrecordingscreen(sheet_handle, &status),
                                                shell_buffer(lowered(fgen::KeyRecordingIntent::use)), &status);
  EXPECT_EQ(outcome(status), "0");

  // The chosen key lands in the device preferences, and the sheet is gone.
  shell_.wait_for("preferences.hold_keys_changed");
  EXPECT_EQ(preferences_->hold_keys(), std::vector<K>{K::f20});
  EXPECT_EQ(shell_.count("keys.finished key"), 1U);
  until(screen, kObserver, [](const auto& state) { return !state.shortcuts.recording; });
  EXPECT_EQ(sheet_of(), Bytes{0});
  velunor_ffi_fn_free_keyrecordingscreen(sheet_handle, &status);

  // An updater change told through the changes object republishes.
  const auto before = screen->state().update;
  const auto revision = screen->revision();
  velunor_ffi_fn_method_updaterchanges_changed(
      velunor_ffi_fn_clone_updaterchanges(shell_.object("UpdaterChanges"), &status),
      shell_buffer(lowered(fgen::UpdaterState{fgen::UpdaterState::checking{}})), &status);
  EXPECT_EQ(outcome(status), "0");
  shell_.wait_told(kObserver, revision + 1);
  EXPECT_NE(screen->state().update, before);
  EXPECT_EQ(screen->state().update.state, (fgen::UpdaterState{fgen::UpdaterState::checking{}}));
  velunor_ffi_fn_free_settingsscreen(handle, &status);
}

// The practice dictation of a core with a dictation handle.
struct Practice final : session::PracticeDictation {
  void start(std::shared_ptr<session::practice::PracticeReport>) override {}
  void stop() override {}
};

// A microphone list as the setup page shows rows of.
struct Rows final : gen::MicrophoneInputsScreen {
  fgen::MicrophoneInputsState state() override { return {}; }
  std::uint64_t revision() override { return 1; }
  void send(const fgen::MicrophoneInputsIntent&) override {}
  void observe(const std::shared_ptr<gen::ScreenObserver>&) override {}
};

// Which of the setup flow's ports are present, in the bundle's order.
std::vector<std::string> present(const features::setup::SetupPorts& ports) {
  std::vector<std::string> out;
  const auto note = [&](const char* name, const auto& port) {
    if (port) out.emplace_back(name);
  };
  note("sign_in", ports.sign_in);
  note("session_end", ports.session_end);
  note("local", ports.local);
  note("signals", ports.signals);
  note("platform", ports.platform);
  note("device_gate", ports.device_gate);
  note("hotkey", ports.hotkey);
  note("keys", ports.keys);
  note("keyboard", ports.keyboard);
  note("trust", ports.trust);
  note("microphone", ports.microphone);
  note("microphone_rows", ports.microphone_rows);
  note("practice", ports.practice);
  note("context_preference", ports.context_preference);
  note("profession_preference", ports.profession_preference);
  note("reliability", ports.reliability);
  note("adoption", ports.adoption);
  return out;
}

class SetupScreens : public Screens {
 protected:
  void TearDown() override {
    if (core_) {
      asio_run(core_->shutdown_completed());
    }
    Screens::TearDown();
    std::error_code ignored;
    if (!caches_.empty()) std::filesystem::remove_all(caches_, ignored);
  }
  template <class Work>
  static void asio_run(Work work) {
    async::spawned(work.runtime.executor(), std::move(work.work)).get();
  }

  // A core with a server client on loopback whose shell identity is
  // `identity`; nothing is enrolled.
  const std::optional<core::ClientParts>& client(
      std::shared_ptr<gen::IdentityProvider> identity = std::make_shared<ffi::testing::SignedInIdentity>()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velunor-ffi-setup-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    caches_ = pattern;
    auto made = core::Core::with_seams(
        ffi::testing::loopback_config(server_.port(), caches_.string()),
        gen::PlatformPorts{std::make_shared<ffi::testing::TestKeys>(), std::make_shared<ffi::testing::MemoryStore>(),
                           std::move(identity), std::make_shared<ffi::testing::KeepAll>(), std::nullopt, std::nullopt},
        {});
    EXPECT_TRUE(made);
    core_ = *made;
    return core_->client_parts();
  }

  gen::SetupScreenPorts bare_ports() {
    return {identity_,
            preferences_->setup_local(),
            from_shell<gen::SetupSignals>(kSignals),
            from_shell<gen::PlatformSettings>(kPlatform),
            from_shell<gen::ThisDeviceFacts>(kFacts),
            from_shell<gen::MicrophonePermission>(kPermission),
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt};
  }

  std::shared_ptr<ffi::testing::SignedInIdentity> identity_ = std::make_shared<ffi::testing::SignedInIdentity>();
  client::testing::TestHttpServer server_;
  std::filesystem::path caches_;
  std::shared_ptr<core::Core> core_;
};

TEST_F(SetupScreens, TheBundleHoldsEachOptionalPortExactlyWhenItsSourceIsThere) {
  auto full = bare_ports();
  full.rows = std::make_shared<Rows>();
  full.hotkey = from_shell<gen::SetupHotkey>(kHotkey);
  full.keys = from_shell<gen::SetupKeys>(kSetupKeys);
  full.keyboard = from_shell<gen::KeyboardReadings>(kKeyboard);
  full.trust = from_shell<gen::TrustPrompt>(kTrust);
  full.reliability = from_shell<gen::ReliabilitySwitch>(kReliability);
  const setup::SetupContext bare{runtime_->handle(), parts_, std::nullopt, nullptr, nullptr};
  EXPECT_EQ(present(setup::setup_ports(bare, bare_ports())),
            (std::vector<std::string>{"sign_in", "session_end", "local", "signals", "platform", "microphone"}));

  const auto& parts = client();
  ASSERT_TRUE(parts);
  const auto banner = ServiceScreen::spawn(runtime_->handle(), parts_);
  auto account = content::AccountScreen::spawn(runtime_->handle(), parts, parts_, banner->link());
  const setup::SetupContext rich{runtime_->handle(), parts_, parts, std::make_shared<Practice>(), account};
  EXPECT_EQ(present(setup::setup_ports(rich, full)),
            (std::vector<std::string>{"sign_in", "session_end", "local", "signals", "platform", "device_gate", "hotkey",
                                      "keys", "keyboard", "trust", "microphone", "microphone_rows", "practice",
                                      "context_preference", "profession_preference", "reliability", "adoption"}));
}

TEST_F(SetupScreens, WithoutAServerClientSetupStartsAndSigningOutSignsOnlyTheIdentityOut) {
  auto core = std::make_shared<LoggedCore>();
  ASSERT_TRUE(parts_.session_ends->set(core));
  const setup::SetupContext context{runtime_->handle(), parts_, std::nullopt, nullptr, nullptr};
  const auto screen = setup::SetupScreen::spawn(context, bare_ports());
  const auto handle = Converter<std::shared_ptr<setup::SetupScreen>>::lower(screen);
  CoreCallStatus status{};
  velunor_ffi_fn_method_setupscreen_observe(velunor_ffi_fn_clone_setupscreen(handle, &status), kObserver, &status);
  // The signed-in user is past the sign-in page once the identity answered.
  until(screen, kObserver,
        [](const auto& state) { return !std::holds_alternative<fgen::SetupPage::blank>(state.page.value); });
  status = {};
  velunor_ffi_fn_method_setupscreen_send(velunor_ffi_fn_clone_setupscreen(handle, &status), shell_buffer(tag(99)),
                                         &status);
  const auto refused = outcome(status);
  EXPECT_TRUE(refused.starts_with("2 Failed to convert arg 'intent':")) << refused;
  status = {};
  status = {};
  EXPECT_EQ(
      velunor_ffi_fn_method_setupscreen_setup_completed(velunor_ffi_fn_clone_setupscreen(handle, &status), &status), 0);

  const auto ports = setup::setup_ports(context, bare_ports());
  std::optional<std::expected<void, client::error::ClientError>> done;
  async::spawned(runtime_->handle().executor(), async::kept_in(done, ports.session_end->sign_out())).get();
  EXPECT_TRUE(*done);
  EXPECT_EQ(identity_->sign_outs.load(), 1);
  EXPECT_EQ(shell_.count("core.signed_out"), 1U);
  velunor_ffi_fn_free_setupscreen(handle, &status);
}

// The shell's identity of a user who signs in with a code sent by e-mail:
// signed out until the right code is verified with the challenge it handed
// out for the address. Its calls join the shell's log.
class EmailIdentity final : public gen::IdentityProvider {
 public:
  static constexpr std::string_view kCode = "123456";
  struct Challenge final : gen::IdentityChallenge {};
  const std::shared_ptr<gen::IdentityChallenge> challenge = std::make_shared<Challenge>();

  void access_token(const std::shared_ptr<gen::TokenReply>& reply) override { reply->finish("token-1"); }
  void refreshed_access_token(const std::shared_ptr<gen::TokenReply>& reply) override { reply->finish("token-2"); }
  void state(const std::shared_ptr<gen::IdentityStateReply>& reply) override {
    reply->finish(signed_in_ ? client::signer::IdentityState::signedIn : client::signer::IdentityState::signedOut);
  }
  void sign_out(const std::shared_ptr<gen::DoneReply>& reply) override {
    signed_in_ = false;
    reply->finish();
  }
  void account_email(const std::shared_ptr<gen::EmailReply>& reply) override {
    reply->finish(signed_in_ ? std::optional<std::string>("ada@example.com") : std::nullopt);
  }
  void sign_in(const fgen::BrowserRoute&, const std::shared_ptr<gen::DoneReply>&) override {
    shell->add("identity.sign_in");
  }
  void start_email_code(const std::string& address, const std::shared_ptr<gen::ChallengeReply>& reply) override {
    shell->add("identity.start_email_code " + address);
    reply->finish(challenge);
  }
  void verify_email_code(const std::string& code, const std::shared_ptr<gen::IdentityChallenge>& with,
                         const std::shared_ptr<gen::DoneReply>& reply) override {
    const bool own = with == challenge;
    shell->add("identity.verify_email_code " + code + (own ? " with its challenge" : " with another challenge"));
    if (!own || code != kCode) {
      reply->fail(client::error::IdentityFailure::codeIncorrect);
      return;
    }
    signed_in_ = true;
    reply->finish();
  }
  void resend_email_code(const std::shared_ptr<gen::IdentityChallenge>&,
                         const std::shared_ptr<gen::DoneReply>& reply) override {
    shell->add("identity.resend_email_code");
    reply->finish();
  }
  void social_providers(const std::shared_ptr<gen::SocialReply>&) override {}

 private:
  std::atomic<bool> signed_in_ = false;
};

// The shell's description of this Mac, answered on the calling thread.
void register_this_device() {
  static const ThisDeviceFactsCallbackTable facts{
      slot_free, slot_clone,
      [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
        shell->add("facts.host_name");
        answer(result, ffi::testing::bytes({{1}, ffi::testing::text("Ada's Mac")}), status);
      },
      [](std::uint64_t, CoreBuffer name, CoreBuffer* result, CoreCallStatus* status) {
        const std::string asked = ffi::testing::text_of(name);
        shell->add("facts.describe " + asked);
        answer(result, lowered(fgen::ThisDevice{asked, "M4", "macOS 15.2"}), status);
      }};
  velunor_ffi_fn_init_callback_vtable_thisdevicefacts(&facts);
}

// The sign-in page of the state, if it shows one.
const auto* sign_in_page(const fgen::SetupScreenState& state) {
  const auto* page = std::get_if<fgen::SetupPage::signIn>(&state.page.value);
  return page ? &page->page : nullptr;
}
auto signing_in(fgen::SetupSignInScreen screen) {
  return [screen](const fgen::SetupScreenState& state) {
    const auto* page = sign_in_page(state);
    return page && page->screen == screen && !page->spinner;
  };
}

// The core's own setup values as the shell hands them back, whose reads wait
// while the test holds them. The flow moves from one step to the next only
// on fresh readings, so a held read keeps the next step, and what it reads
// from the account, from starting.
class HeldSetupLocal final : public gen::SetupLocal {
 public:
  explicit HeldSetupLocal(std::shared_ptr<gen::SetupLocal> values) : values_(std::move(values)) {}

  fgen::SetupLocalValues read() override {
    {
      std::unique_lock lock(mutex_);
      let_go_.wait(lock, [&] { return !held_; });
    }
    return values_->read();
  }
  void write(const fgen::SetupLocalChange& change) override { values_->write(change); }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    let_go_.notify_all();
  }

 private:
  std::shared_ptr<gen::SetupLocal> values_;
  std::mutex mutex_;
  std::condition_variable let_go_;
  bool held_ = false;
};

TEST_F(SetupScreens, ANewUserSignsInByMailAndApprovesThisMacAtTheServer) {
  namespace samples = client::testing::bootstrap_samples;
  using SI = fgen::SetupScreenIntent;
  using In = fgen::SetupSignInIntent;
  constexpr std::string_view kEnroll = "/v1/devices/enroll";
  constexpr std::string_view kBootstrap = "/v1/bootstrap";
  constexpr std::uint64_t kAccountObserver = 39;
  register_this_device();
  auto identity = std::make_shared<EmailIdentity>();
  const auto& parts = client(identity);
  ASSERT_TRUE(parts);
  client::testing::ScriptedControlApi api(server_);
  const auto device = samples::device(samples::kFirstDevice);
  api.answer_in_turn("POST", kEnroll, {client::testing::HttpReply::with_status(201, device)});
  api.answer_in_turn("GET", kBootstrap,
                     {client::testing::HttpReply::with_status(
                         200, samples::body("[" + device + "]", R"(,"policyContract":"api-policy-2")" +
                                                                    std::string(samples::kCapabilities)))});

  const auto banner = ServiceScreen::spawn(runtime_->handle(), parts_);
  const auto account = content::AccountScreen::spawn(runtime_->handle(), parts, parts_, banner->link());
  account->observe(from_shell<gen::ScreenObserver>(kAccountObserver));
  auto ports = bare_ports();
  ports.identity = identity;
  const auto local = std::make_shared<HeldSetupLocal>(ports.local);
  ports.local = local;
  const setup::SetupContext context{runtime_->handle(), parts_, parts, nullptr, account};
  const auto screen = setup::SetupScreen::spawn(context, ports);
  const auto handle = Converter<std::shared_ptr<setup::SetupScreen>>::lower(screen);
  CoreCallStatus status{};
  velunor_ffi_fn_method_setupscreen_observe(velunor_ffi_fn_clone_setupscreen(handle, &status), kObserver, &status);
  const auto send = [&](const fgen::SetupScreenIntent& intent) {
    CoreCallStatus sent{};
    velunor_ffi_fn_method_setupscreen_send(velunor_ffi_fn_clone_setupscreen(handle, &sent),
                                           shell_buffer(lowered(intent)), &sent);
    EXPECT_EQ(outcome(sent), "0");
  };

  // The code sent to the address is verified with the shell's own challenge.
  until(screen, kObserver, signing_in(fgen::SetupSignInScreen::welcome));
  send(features::setup::state::screen_intent(In{In::chooseEmail{}}));
  until(screen, kObserver, signing_in(fgen::SetupSignInScreen::emailEntry));
  send({SI::address{"ada@example.com"}});
  send({SI::submitAddress{}});
  until(screen, kObserver, signing_in(fgen::SetupSignInScreen::code));
  send({SI::code{std::string(EmailIdentity::kCode)}});

  // Nothing is enrolled, so the device check asks for approval without a
  // word to the server, describing this Mac by its host name.
  const auto approval = until(screen, kObserver, signing_in(fgen::SetupSignInScreen::approval));
  EXPECT_EQ(sign_in_page(approval)->body,
            "Ada's Mac (M4, macOS 15.2). You can remove it later on the Velunor website.");
  EXPECT_TRUE(api.requests().empty());
  // For a new user the step after the sign-in, the profession, reads the
  // account from the server itself. Holding the setup values the walk to it
  // asks for keeps that read back until the account pane's reads are counted.
  local->hold();
  // A check that ends the test early still lets the held read go before the
  // core stops.
  struct LetGo {
    HeldSetupLocal& values;
    ~LetGo() { values.release(); }
  } const let_go{*local};
  send(features::setup::state::screen_intent(In{In::addThisDevice{}}));

  // Approval enrols at the server and the account pane is handed the
  // snapshot it answered with.
  const auto shown = until(account, kAccountObserver, [](const fgen::AccountState& state) {
    return std::holds_alternative<fgen::AccountBody::account>(state.body.value) && state.subtitle;
  });
  EXPECT_EQ(shown.subtitle, std::optional<std::string>("ada@example.com"));
  EXPECT_EQ(api.count("POST", kEnroll), 1U);
  EXPECT_NE(api.requests("POST", kEnroll).at(0).body.find(R"("name":"Ada's Mac")"), std::string::npos);
  EXPECT_EQ(api.count("GET", kBootstrap), 1U) << "the account pane reads nothing again";
  // Let go, the flow walks on past the sign-in.
  local->release();
  until(screen, kObserver, [](const auto& state) { return sign_in_page(state) == nullptr; });
  // The approval names this Mac as the page showed it, without asking the
  // shell again.
  Log asked;
  {
    std::lock_guard lock(shell_.mutex);  // the flow's later signals may still arrive
    std::copy_if(shell_.log.begin(), shell_.log.end(), std::back_inserter(asked),
                 [](const std::string& call) { return call.starts_with("identity.") || call.starts_with("facts."); });
  }
  EXPECT_EQ(asked,
            (Log{"identity.start_email_code ada@example.com", "identity.verify_email_code 123456 with its challenge",
                 "facts.host_name", "facts.describe Ada's Mac"}));
  velunor_ffi_fn_free_setupscreen(handle, &status);
}

}  // namespace velunor::ffi::screens::settings_and_setup_test
