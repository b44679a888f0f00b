// The first-run setup running on the screen runtime over logged ports: the
// questions its host answers off the screen, the identity wait on the test
// clock, and the shortcut page's recording sheet.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screen_fixture.hpp"
#include "support/bootstrap_samples.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/features/setup/setup_host.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/features/testing/recording_ports.hpp"
#include "velunor/features/testing/setup_ports.hpp"

namespace velunor::features::setup::host_test {

namespace g = generated;
using K = context::HoldKey;
using Offer = SignInProvider::SocialOffer;

constexpr std::size_t kSignInPage = 1, kShortcutPage = 5, kDonePage = 7;

g::SetupLocalValues stored(bool completed, std::optional<K> key, bool privacy_seen = true) {
  g::SetupLocalValues values;
  values.setup_completed = completed;
  values.hold_key = key;
  if (key) values.hold_keys = {*key};
  values.privacy_seen = privacy_seen;
  return values;
}

class SetupHostTest : public testing::ScreenTest {
 protected:
  void TearDown() override {
    keyboard_->release_all();
    ScreenTest::TearDown();
  }

  SetupPorts ports(g::SetupLocalValues values, bool keys = true) {
    SetupPorts p;
    p.sign_in = sign_in_;
    p.session_end = std::make_shared<testing::ScriptedSessionEnd>(log_);
    p.local = local_ = std::make_shared<testing::MemorySetupLocal>(log_, std::move(values));
    p.signals = std::make_shared<testing::LoggedSetupSignals>(log_);
    p.platform = std::make_shared<testing::LoggedPlatformSettings>(log_);
    p.device_gate = gate_;
    p.hotkey = std::make_shared<testing::LoggedSetupHotkey>(log_);
    if (keys) p.keys = keys_;
    p.keyboard = keyboard_;
    return p;
  }

  void spawn(SetupPorts p, const context::AppContext& context) {
    host_ = SetupHost::spawn(runtime_->handle(), std::move(p), {formatter_, navigator_, opener_, permissions_}, clock_,
                             context);
    observer_ = observe_with(*host_);
  }

  g::SetupScreenState until(const std::function<bool(const g::SetupScreenState&)>& holds) {
    for (;;) {
      const auto revision = host_->revision();
      auto state = host_->state();
      if (holds(state)) return state;
      EXPECT_TRUE(observer_->wait_for(revision + 1));
      if (::testing::Test::HasFailure()) return state;
    }
  }

  // The completion is stored by a job queued with the done page, so the page
  // can show before the store holds it.
  void until_completion_stored() {
    for (std::size_t n = 1;; ++n) {
      const auto writes = local_->writes.wait_for(n);
      ASSERT_GE(writes.size(), n) << "setup was never stored as completed";
      if (std::any_of(writes.begin(), writes.end(), [](const auto& change) {
            return std::holds_alternative<g::SetupLocalChange::setupCompleted>(change.value);
          })) {
        return;
      }
      n = writes.size();
    }
  }

  static const g::ShortcutPage* shortcut(const g::SetupScreenState& state) {
    const auto* page = std::get_if<g::SetupPage::shortcut>(&state.page.value);
    return page ? &page->page : nullptr;
  }
  static bool listing_keys(const g::SetupScreenState& state) {
    const auto* page = shortcut(state);
    return page && !page->recording && !page->keys.empty() && page->next;
  }

  // A signed-in, enrolled user with every permission and no key: the walk
  // ends on the shortcut page.
  void to_shortcut_page(bool keys = true, const std::function<void(SetupPorts&)>& more = {}) {
    sign_in_->states.answer_inline(SignInProvider::State::signedIn);
    sign_in_->offers.answer_inline(Offer{});
    gate_->checks.answer_inline(DeviceAddition{DeviceAddition::Enrolled{}});
    auto p = ports(stored(false, std::nullopt), keys);
    if (more) more(p);
    spawn(std::move(p), context_);
    until(listing_keys);
  }

  void set_your_own() {
    host_->send(state::screen_intent(g::SetupShortcutIntent{g::SetupShortcutIntent::setYourOwn{}}));
  }

  // Holds `key` for a second through the sheet's sink, then uses it.
  void record_key(const settings::recording::KeyRecordingHost& sheet,
                  const std::shared_ptr<const settings::KeySink>& sink, K key) {
    auto sheet_observer = std::make_shared<testing::RecordingObserver>();
    sheet.observe(sheet_observer);
    sink->key({{g::RecordedKey::hold{key}}, g::KeyPhase::down});
    ASSERT_TRUE(sheet_observer->wait_for(2));
    clock_->advance(async::Duration::from_seconds(1));
    sink->key({{g::RecordedKey::hold{key}}, g::KeyPhase::up});
    ASSERT_TRUE(sheet_observer->wait_for(3));
    sheet.send(g::KeyRecordingIntent::use);
  }

  testing::SharedLog log_ = std::make_shared<testing::CallLog>();
  std::shared_ptr<testing::ScriptedSignIn> sign_in_ = std::make_shared<testing::ScriptedSignIn>(log_);
  std::shared_ptr<testing::ScriptedDeviceGate> gate_ = std::make_shared<testing::ScriptedDeviceGate>(log_);
  std::shared_ptr<testing::LoggedSetupKeys> keys_ = std::make_shared<testing::LoggedSetupKeys>(log_);
  std::shared_ptr<testing::ScriptedKeyboard> keyboard_ = std::make_shared<testing::ScriptedKeyboard>();
  std::shared_ptr<testing::MemorySetupLocal> local_;
  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
  std::shared_ptr<testing::GroupingFormatter> formatter_ = std::make_shared<testing::GroupingFormatter>();
  std::shared_ptr<testing::RecordingNavigator> navigator_ = std::make_shared<testing::RecordingNavigator>();
  std::shared_ptr<testing::RecordingLinkOpener> opener_ = std::make_shared<testing::RecordingLinkOpener>();
  std::shared_ptr<testing::FixedPermissions> permissions_ = std::make_shared<testing::FixedPermissions>(
      audio::microphone::MicrophoneAuthorization::Authorized, ports::AccessibilityTrust::trusted);
  context::AppContext phone_context_{protocol::generated::Platform::ios, links::Links{}};
  std::optional<SetupHost> host_;
  std::shared_ptr<testing::RecordingObserver> observer_;
};

TEST_F(SetupHostTest, SetupCountsAsCompletedWithTheKeyItsPlanNeeds) {
  struct Row {
    const char* what;
    bool phone;
    g::SetupLocalValues values;
    bool completed;
  };
  const Row rows[] = {
      {"Mac, completed with a key", false, stored(true, K::rightCommand), true},
      {"Mac, completed without a key", false, stored(true, std::nullopt), false},
      {"Mac, a key but not completed", false, stored(false, K::rightCommand), false},
      {"phone, completed without a key", true, stored(true, std::nullopt), true},
      {"phone, not completed", true, stored(false, std::nullopt), false},
  };
  for (const auto& row : rows) {
    spawn(ports(row.values), row.phone ? phone_context_ : context_);
    EXPECT_EQ(host_->setup_completed(), row.completed) << row.what;
    EXPECT_FALSE(host_->recording_sheet()) << row.what;
  }
}

TEST_F(SetupHostTest, ProvidersThatNeverAnswerAreGivenUpAfterFiveSeconds) {
  sign_in_->states.answer_inline(SignInProvider::State::signedOut);
  spawn(ports(stored(false, std::nullopt)), context_);
  ASSERT_TRUE(sign_in_->offers.wait_for_calls(1));
  const auto waiting = host_->state();
  EXPECT_EQ(waiting.page.value.index(), kSignInPage);

  clock_->wait_for_sleepers(1);
  clock_->advance(async::Duration::from_seconds(5));
  // The signed-out page is shown, offering no social sign-in.
  const auto shown = until([&](const auto& state) { return state != waiting; });
  EXPECT_EQ(shown.page.value.index(), kSignInPage);
  EXPECT_EQ(log_->count("DeviceGate::check"), 0U);
}

TEST_F(SetupHostTest, ASignedInUserGoesOnBeforeTheProvidersAnswer) {
  sign_in_->states.answer_inline(SignInProvider::State::signedIn);
  spawn(ports(stored(false, std::nullopt)), context_);
  // The device check follows the identity check without any time passing.
  ASSERT_TRUE(gate_->checks.wait_for_calls(1));
  ASSERT_TRUE(sign_in_->offers.wait_for_calls(1));
  EXPECT_TRUE(sign_in_->offers.answer(Offer{true, true}));
  EXPECT_TRUE(gate_->checks.answer(DeviceAddition{DeviceAddition::Enrolled{}}));
  until(listing_keys);
}

TEST_F(SetupHostTest, WithoutTheShellsKeysSetYourOwnReturnsToTheList) {
  to_shortcut_page(false);
  const auto before = host_->revision();
  set_your_own();
  ASSERT_TRUE(observer_->wait_for(before + 2));
  const auto state = until(listing_keys);
  EXPECT_TRUE(shortcut(state)->next->enabled);
  EXPECT_FALSE(host_->recording_sheet());
}

TEST_F(SetupHostTest, ASecondRecordingReplacesTheFirstAndItsKeyIsSelected) {
  to_shortcut_page();
  const auto recording = [](const auto& state) { return shortcut(state) && shortcut(state)->recording; };
  set_your_own();
  // The page says a recording is open only once its sheet is in place.
  until(recording);
  (void)keys_->sinks.wait_for(1);
  const auto first = host_->recording_sheet();
  ASSERT_TRUE(first);

  first->send(g::KeyRecordingIntent::cancel);
  EXPECT_EQ(keys_->finishes.wait_for(1), (std::vector<std::optional<K>>{std::nullopt}));
  until(listing_keys);

  set_your_own();
  until(recording);
  const auto sinks = keys_->sinks.wait_for(2);
  ASSERT_EQ(sinks.size(), 2U);
  const auto second = host_->recording_sheet();
  ASSERT_TRUE(second);
  EXPECT_TRUE(first->state().finished);
  EXPECT_FALSE(second->state().finished);

  ASSERT_NO_FATAL_FAILURE(record_key(*second, sinks[1], K::f5));

  EXPECT_EQ(keys_->finishes.wait_for(2).back(), K::f5);
  for (std::size_t n = 1;; ++n) {
    const auto keys = keys_->selected.wait_for(n);
    ASSERT_GE(keys.size(), n) << "the recorded key was never selected";
    if (std::find(keys.begin(), keys.end(), K::f5) != keys.end()) break;
    n = keys.size();
  }
  until(listing_keys);
}

TEST_F(SetupHostTest, TheProfessionDeadlineEndsAReadThatStillRuns) {
  sign_in_->states.answer_inline(SignInProvider::State::signedIn);
  sign_in_->offers.answer_inline(Offer{});
  gate_->checks.answer_inline(DeviceAddition{DeviceAddition::Enrolled{}});
  auto profession = std::make_shared<testing::HeldProfession>(log_);
  auto p = ports(stored(false, std::nullopt));
  p.profession_preference = profession;
  spawn(std::move(p), context_);
  ASSERT_TRUE(profession->reads.wait_for_calls(1));
  EXPECT_NE(host_->state().page.value.index(), kShortcutPage);

  // The read never answers; three seconds on, the walk goes on without it.
  clock_->wait_for_sleepers(1);
  clock_->advance(async::Duration::from_seconds(3));
  until(listing_keys);
}

TEST_F(SetupHostTest, ContinuingStoresTheKeyAndPractisesOnTheDonePage) {
  auto practice = std::make_shared<testing::ThreadedPractice>(log_);
  to_shortcut_page(true, [&](SetupPorts& p) { p.practice = practice; });
  host_->send({g::SetupScreenIntent::windowBecameKey{}});
  host_->send(state::screen_intent(g::SetupShortcutIntent{g::SetupShortcutIntent::continueSetup{}}));
  until([](const auto& state) { return state.page.value.index() == kDonePage; });
  until_completion_stored();
  EXPECT_TRUE(host_->setup_completed());
  const auto stored_key = local_->read().hold_key;
  ASSERT_TRUE(stored_key);
  EXPECT_EQ(keys_->selected.values().back(), *stored_key);

  ASSERT_TRUE(log_->wait_for_call("PracticeDictation::start"));
  const auto before = host_->state();
  ASSERT_TRUE(practice->report({session::practice::PracticeProgress::Listening{}}));
  until([&](const auto& state) { return state != before; });
  // Every port call of the screen ran off the test's thread: one at a time
  // on the screen's queue, but for the practice's start and stop on the
  // screen's own task, and the completion check's read.
  for (const auto& call : log_->calls()) {
    if (call.name != "SetupLocal::read") {
      EXPECT_NE(call.thread, std::this_thread::get_id()) << call.name;
    }
  }
}

template <class Alternative>
const auto* page_of(const g::SetupScreenState& state) {
  const auto* page = std::get_if<Alternative>(&state.page.value);
  return page ? &page->page : nullptr;
}

// A hotkey port whose refresh keeps the screen's port queue busy until the
// test lets it go, as a slow call into the shell would.
class HeldRefreshHotkey final : public SetupHotkey {
 public:
  void session_changed(bool) override {}
  void pause(bool) override {}
  void refresh() override { gate_.enter(); }
  void retry() override {}
  void wait_entered() { gate_.wait_entered(); }
  void release() { gate_.release(); }

 private:
  features::testing::Gate gate_;
};

// A hold the user makes once the done page shows its practice gone (or
// back) must reach the session after the practice stopped (or started):
// the page is published only once the session was told, even while the
// screen's port queue is stuck in a slow shell call.
TEST_F(SetupHostTest, ThePracticeStopsAndStartsBeforeTheDonePageShowsIt) {
  auto practice = std::make_shared<testing::ThreadedPractice>(log_);
  auto hotkey = std::make_shared<HeldRefreshHotkey>();
  // Let go however the test ends: the runtime's end waits for the queue.
  const std::shared_ptr<void> let_go(nullptr, [hotkey](void*) { hotkey->release(); });
  to_shortcut_page(true, [&](SetupPorts& p) {
    p.practice = practice;
    p.hotkey = hotkey;
  });
  host_->send({g::SetupScreenIntent::windowBecameKey{}});
  host_->send(state::screen_intent(g::SetupShortcutIntent{g::SetupShortcutIntent::continueSetup{}}));
  until([](const auto& state) { return state.page.value.index() == kDonePage; });
  ASSERT_TRUE(log_->wait_for_call("PracticeDictation::start"));
  // The application coming forward refreshes the hotkey: the queue is
  // held from here on.
  host_->send({g::SetupScreenIntent::activated{}});
  hotkey->wait_entered();

  const auto field = [](const g::SetupScreenState& state) -> std::optional<std::uint64_t> {
    const auto* done = page_of<g::SetupPage::done>(state);
    if (!done || !done->practice) return std::nullopt;
    return done->practice->field_generation;
  };
  struct Row {
    const char* what;
    g::SetupScreenIntent intent;
    std::size_t starts, stops;
  };
  const Row rows[] = {
      {"the window resigns key: the practice stops", {g::SetupScreenIntent::windowResignedKey{}}, 1, 1},
      {"the window is key again: the practice starts", {g::SetupScreenIntent::windowBecameKey{}}, 2, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto before = field(host_->state());
    ASSERT_TRUE(before);
    host_->send(row.intent);
    until([&](const auto& state) { return field(state) != before; });
    EXPECT_EQ(log_->count("PracticeDictation::start"), row.starts);
    EXPECT_EQ(log_->count("PracticeDictation::stop"), row.stops);
  }
}

// The sign-in page showing `screen`.
auto signing_in(g::SetupSignInScreen screen) {
  return [screen](const g::SetupScreenState& state) {
    const auto* page = page_of<g::SetupPage::signIn>(state);
    return page && page->screen == screen && !page->spinner;
  };
}

client::snapshots::BootstrapSnapshot approved_bootstrap() {
  auto answer = protocol::runtime::schema::decode_canonical<protocol::generated::BootstrapResponse>(
      client::testing::bootstrap_samples::legacy());
  EXPECT_TRUE(answer);
  auto snapshot = client::snapshots::BootstrapSnapshot::from_legacy(std::move(answer).value());
  EXPECT_TRUE(snapshot);
  return std::move(snapshot).value();
}

// A first run from the welcome page to the done page: an e-mail code, this
// Mac approved, the microphone and accessibility granted on the way, a key
// recorded through the sheet, the privacy page's nearby text turned off and
// a practice dictation reporting progress. Every answer comes from the
// ports, most of them asynchronously.
TEST_F(SetupHostTest, AFirstRunWalksFromTheWelcomePageToAPractice) {
  using SI = g::SetupScreenIntent;
  using In = g::SetupSignInIntent;
  using Mic = audio::microphone::MicrophoneAuthorization;
  sign_in_->states.answer_inline(SignInProvider::State::signedOut);
  sign_in_->offers.answer_inline(Offer{});
  sign_in_->attempts.answer_inline(email::EmailAttempt{"attempt-1"});
  sign_in_->verifies.answer_inline(SignInProvider::Done{});
  gate_->checks.answer_inline(DeviceAddition{DeviceAddition::NeedsApproval{{"Ada's Mac", "M3", "macOS 15"}}});
  gate_->approvals.answer_inline(DeviceApproval{approved_bootstrap(), u"device-1"});
  permissions_->set_microphone(Mic::NotDetermined);
  permissions_->set_accessibility(ports::AccessibilityTrust::untrusted);
  auto trust = std::make_shared<testing::LoggedTrustPrompt>(log_, true);
  auto microphone = std::make_shared<testing::HeldMicrophoneRequest>(log_);
  auto nearby = std::make_shared<testing::HeldContext>(log_);
  nearby->reads.answer_inline(settings::readings::ContextReading{4, true, true});
  nearby->writes.answer_inline(settings::readings::ContextReading{5, false, true});
  auto adoption = std::make_shared<testing::LoggedAdoption>(log_);
  auto practice = std::make_shared<testing::ThreadedPractice>(log_);
  auto p = ports(stored(false, std::nullopt, false));
  p.trust = trust;
  p.microphone = microphone;
  p.context_preference = nearby;
  p.adoption = adoption;
  p.practice = practice;
  spawn(std::move(p), context_);

  // Signing in with a code sent by e-mail, then adding this Mac.
  until(signing_in(g::SetupSignInScreen::welcome));
  host_->send(state::screen_intent(In{In::chooseEmail{}}));
  until(signing_in(g::SetupSignInScreen::emailEntry));
  host_->send({SI::address{"ada@example.com"}});
  host_->send({SI::submitAddress{}});
  until(signing_in(g::SetupSignInScreen::code));
  host_->send({SI::code{"123456"}});
  const auto approval = until(signing_in(g::SetupSignInScreen::approval));
  EXPECT_EQ(page_of<g::SetupPage::signIn>(approval)->body,
            "Ada's Mac (M3, macOS 15). You can remove it later on the Velunor website.");
  host_->send(state::screen_intent(In{In::addThisDevice{}}));

  // The microphone: the system's prompt answers later.
  until([](const auto& state) { return page_of<g::SetupPage::microphone>(state) != nullptr; });
  EXPECT_EQ(adoption->adopted.wait_for(1).size(), 1U);
  host_->send(state::screen_intent(g::SetupMicrophoneIntent::allow));
  ASSERT_TRUE(microphone->answers.wait_for_calls(1));
  permissions_->set_microphone(Mic::Authorized);
  ASSERT_TRUE(microphone->answers.answer(Mic::Authorized));
  until([](const auto& state) {
    const auto* page = page_of<g::SetupPage::microphone>(state);
    return page && page->screen == g::SetupMicrophoneScreen::granted;
  });
  host_->send(state::screen_intent(g::SetupMicrophoneIntent::continueSetup));

  // Accessibility: the prompt is shown and the user grants it.
  until([](const auto& state) { return page_of<g::SetupPage::accessibility>(state) != nullptr; });
  ASSERT_TRUE(log_->wait_for_call("TrustPrompt::observe_activations"));
  permissions_->set_accessibility(ports::AccessibilityTrust::trusted);
  host_->send(state::screen_intent(g::SetupAccessibilityIntent::openSettings));

  // The shortcut: a key recorded through the sheet joins the list.
  until(listing_keys);
  set_your_own();
  until([](const auto& state) { return shortcut(state) && shortcut(state)->recording; });
  const auto sinks = keys_->sinks.wait_for(1);
  ASSERT_EQ(sinks.size(), 1U);
  const auto sheet = host_->recording_sheet();
  ASSERT_TRUE(sheet);
  ASSERT_NO_FATAL_FAILURE(record_key(*sheet, sinks[0], K::f5));
  EXPECT_EQ(keys_->finishes.wait_for(1), (std::vector<std::optional<K>>{K::f5}));
  until(listing_keys);
  EXPECT_FALSE(host_->recording_sheet()) << "the ended sheet is still handed out";
  for (std::size_t n = 1;; ++n) {
    const auto keys = keys_->selected.wait_for(n);
    ASSERT_GE(keys.size(), n) << "the recorded key was never selected";
    if (keys.back() == K::f5) break;
  }
  host_->send({g::SetupScreenIntent::windowBecameKey{}});
  host_->send(state::screen_intent(g::SetupShortcutIntent{g::SetupShortcutIntent::continueSetup{}}));

  // Privacy: the account's nearby text is read, turned off and finished.
  const auto privacy = until([](const auto& state) {
    const auto* page = page_of<g::SetupPage::privacy>(state);
    return page && !page->toggles.empty() && page->toggles[0].enabled;
  });
  EXPECT_TRUE(page_of<g::SetupPage::privacy>(privacy)->toggles[0].on);
  host_->send(state::screen_intent(g::SetupPrivacyIntent{g::SetupPrivacyIntent::setContext{false}}));
  until([](const auto& state) {
    const auto* page = page_of<g::SetupPage::privacy>(state);
    return page && !page->toggles[0].on && !page->toggles[0].busy;
  });
  host_->send(state::screen_intent(g::SetupPrivacyIntent{g::SetupPrivacyIntent::finish{}}));

  // Done, with the practice reporting from the session's thread.
  until([](const auto& state) { return state.page.value.index() == kDonePage; });
  ASSERT_TRUE(log_->wait_for_call("PracticeDictation::start"));
  const auto before = host_->state();
  ASSERT_TRUE(practice->report({session::practice::PracticeProgress::Listening{}}));
  until([&](const auto& state) { return state != before; });

  EXPECT_EQ(sign_in_->addresses.values(), std::vector<std::string>{"ada@example.com"});
  EXPECT_EQ(sign_in_->codes.values(), std::vector<std::string>{"123456"});
  EXPECT_EQ(nearby->updates.values(), (std::vector<testing::HeldContext::Update>{{false, 4}}));
  EXPECT_EQ(log_->count("TrustPrompt::request"), 1U);
  until_completion_stored();
  EXPECT_EQ(local_->read().hold_key, K::f5);
  EXPECT_TRUE(host_->setup_completed());
}

// The sign-in page's links open only when configured. The privacy notice's
// job queues behind whatever the terms asked for, so its opening shows that
// nothing came before it.
TEST_F(SetupHostTest, TheSignInLinksOpenOnlyWhatIsConfigured) {
  constexpr std::string_view kPrivacy = "https://velunor.example/privacy";
  constexpr std::string_view kTerms = "https://velunor.example/terms";
  struct Row {
    const char* what;
    std::optional<std::string_view> terms;
    std::vector<std::string> opened;
  };
  const Row rows[] = {
      {"terms configured", kTerms, {std::string(kTerms), std::string(kPrivacy)}},
      {"no terms", std::nullopt, {std::string(kPrivacy)}},
  };
  using In = g::SetupSignInIntent;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    opener_ = std::make_shared<testing::RecordingLinkOpener>();
    const context::AppContext context{
        protocol::generated::Platform::macos,
        links::Links::checked(std::nullopt, kPrivacy, std::nullopt).with_terms(row.terms)};
    sign_in_->states.answer_inline(SignInProvider::State::signedOut);
    sign_in_->offers.answer_inline(Offer{});
    spawn(ports(stored(false, std::nullopt)), context);
    const auto welcome = until(signing_in(g::SetupSignInScreen::welcome));
    EXPECT_EQ(page_of<g::SetupPage::signIn>(welcome)->terms_link.has_value(), row.terms.has_value());
    host_->send(state::screen_intent(In{In::terms{}}));
    host_->send(state::screen_intent(In{In::privacyNotice{}}));
    EXPECT_EQ(opener_->opened.wait_for(row.opened.size()), row.opened);
    host_.reset();
  }
}

// Leaving the shortcut page while it marks a recording open, before the
// host's answer that no sheet could open arrives, closes nothing: the page
// is left for sign-in and no sheet is ever handed out.
TEST_F(SetupHostTest, LeavingARecordingThatHasNoSheetClosesNothing) {
  // The shell's keys without its keyboard readings: no sheet can open.
  to_shortcut_page(true, [](SetupPorts& p) { p.keyboard = nullptr; });
  auto gate = std::make_shared<testing::GateObserver>();
  host_->observe(gate);
  // The screen's task stops in the publish of the held key, so the request
  // and the sign-in demand queue before the host answers it.
  const auto listeners = keys_->listeners.wait_for(1);
  ASSERT_EQ(listeners.size(), 1U);
  gate->arm();
  listeners[0]->held(true);
  gate->wait_entered();
  set_your_own();
  host_->send({g::SetupScreenIntent::requireReauthentication{}});
  gate->release();
  until(signing_in(g::SetupSignInScreen::signedOut));
  EXPECT_FALSE(host_->recording_sheet());
  EXPECT_TRUE(keys_->finishes.values().empty());
}

// Intents, completion checks and sheet reads from several threads while
// sheets open and close: the sanitizers watch, and the page always comes
// back to its key list.
TEST_F(SetupHostTest, SendsAndSheetReadsFromSeveralThreads) {
  to_shortcut_page();
  constexpr int kRounds = 200;
  std::thread sender([&] {
    for (int i = 0; i < kRounds; ++i) set_your_own();
  });
  std::thread canceller([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (auto sheet = host_->recording_sheet()) sheet->send(g::KeyRecordingIntent::cancel);
    }
  });
  std::thread reader([&] {
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_FALSE(host_->setup_completed());
      (void)host_->state();
    }
  });
  sender.join();
  canceller.join();
  reader.join();
  for (;;) {
    const auto revision = host_->revision();
    const auto state = host_->state();
    if (listing_keys(state)) break;
    if (shortcut(state) && shortcut(state)->recording) {
      if (auto sheet = host_->recording_sheet()) sheet->send(g::KeyRecordingIntent::cancel);
    }
    ASSERT_TRUE(observer_->wait_for(revision + 1));
  }
  for (const auto& key : keys_->finishes.values()) EXPECT_FALSE(key.has_value());
}

}  // namespace velunor::features::setup::host_test
