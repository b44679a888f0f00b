#include "launched_app.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"
#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"
#include "VelunorCore/generated/content_screens_objects.hpp"
#include "VelunorCore/generated/dictation_handle_objects.hpp"
#include "VelunorCore/generated/reliability_objects.hpp"
#include "VelunorCore/generated/screen_objects_objects.hpp"
#include "VelunorCore/generated/settings_and_setup_screens_objects.hpp"
#include "VelunorCore/generated/testing_devices_objects.hpp"
#include "VelunorIntegrations/auth_service_backend.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorPorts/desktop_local_preferences.hpp"
#include "VelunorShellPorts/user_defaults_store.hpp"

namespace VelunorApp::testing {

using namespace VelunorCore;
using VelunorPlatform::PreferenceTable;
using VelunorPlatform::PreferenceValue;

WatchedCore::Told WatchedCore::told() const {
  const std::scoped_lock guard(mutex_);
  return told_;
}

std::optional<std::shared_ptr<CoreAccount>> WatchedCore::account() const { return inner_->account(); }
std::optional<std::shared_ptr<AccountScreen>> WatchedCore::accountScreen() const { return inner_->accountScreen(); }
std::optional<std::shared_ptr<CoreApplicationPolicy>> WatchedCore::applicationPolicy() const {
  return inner_->applicationPolicy();
}
std::optional<std::shared_ptr<BarScreen>> WatchedCore::barScreen(const BarScreenPorts& ports) const {
  tell([](Told& told) { ++told.barScreens; });
  if (outcomes_->noBarScreen) return std::nullopt;
  return inner_->barScreen(ports);
}
boost::asio::awaitable<bool> WatchedCore::deviceEnrolled() const { return inner_->deviceEnrolled(); }
std::optional<std::shared_ptr<CoreDictation>> WatchedCore::dictation() const { return inner_->dictation(); }
std::optional<std::shared_ptr<CoreDictionary>> WatchedCore::dictionary() const { return inner_->dictionary(); }
std::optional<std::shared_ptr<DictionaryScreen>> WatchedCore::dictionaryScreen() const {
  return inner_->dictionaryScreen();
}
bool WatchedCore::hasClient() const { return inner_->hasClient(); }
std::optional<std::shared_ptr<HomeScreen>> WatchedCore::homeScreen() const { return inner_->homeScreen(); }
std::optional<std::shared_ptr<KeyboardScreen>> WatchedCore::keyboardScreen(const KeyboardScreenPorts& ports,
                                                                           const KeyboardFacts& facts) const {
  return inner_->keyboardScreen(ports, facts);
}
void WatchedCore::localPreferencesChanged(const LocalPreferencesSnapshot& snapshot) const {
  tell([&](Told& told) { told.snapshots.push_back(snapshot); });
  inner_->localPreferencesChanged(snapshot);
}
void WatchedCore::localeChanged() const {
  tell([](Told& told) { ++told.localeChanges; });
  inner_->localeChanged();
}
std::optional<std::shared_ptr<MicrophoneInputsScreen>> WatchedCore::microphoneInputsScreen(
    const MicrophoneInputsHost& host, const MicrophoneInputsPorts& ports) const {
  return inner_->microphoneInputsScreen(host, ports);
}
std::optional<std::shared_ptr<CorePreferences>> WatchedCore::preferences() const { return inner_->preferences(); }
std::optional<std::shared_ptr<ProblemReportScreen>> WatchedCore::problemReportScreen() const {
  return inner_->problemReportScreen();
}
boost::asio::awaitable<std::expected<std::string, BoundaryError<KeyboardKeyRegistrationError>>>
WatchedCore::registerKeyboardKey(std::shared_ptr<KeyboardKeySigner> signer) const {
  return inner_->registerKeyboardKey(std::move(signer));
}
void WatchedCore::registrationChanged(bool signedOut) const {
  tell([&](Told& told) { told.registrations.push_back(signedOut); });
  inner_->registrationChanged(signedOut);
}
std::optional<std::shared_ptr<CoreReliability>> WatchedCore::reliability() const { return inner_->reliability(); }
boost::asio::awaitable<std::expected<void, BoundaryError<KeyboardKeyRegistrationError>>>
WatchedCore::revokeKeyboardKey() const {
  return inner_->revokeKeyboardKey();
}
std::optional<std::shared_ptr<ScratchScreen>> WatchedCore::scratchScreen(
    const std::shared_ptr<ScratchSheet>& sheet) const {
  return inner_->scratchScreen(sheet);
}
std::optional<std::shared_ptr<ServiceScreen>> WatchedCore::serviceScreen() const { return inner_->serviceScreen(); }
std::optional<std::shared_ptr<SettingsScreen>> WatchedCore::settingsScreen(
    const SettingsPorts& ports, const std::optional<std::shared_ptr<MicrophoneInputsScreen>>& microphone,
    const SettingsPane& selection) const {
  tell([&](Told& told) {
    told.settings.push_back({selection, microphone.has_value(), ChoicePorts{ports.chooser, ports.names}});
  });
  if (outcomes_->noSettingsScreen) return std::nullopt;
  auto screen = inner_->settingsScreen(ports, microphone, selection);
  if (!screen || !*screen) return screen;
  auto watched = std::make_shared<WatchedSettings>(std::move(*screen));
  tell([&](Told&) { settings_ = watched; });
  return watched;
}
std::optional<std::shared_ptr<SetupScreen>> WatchedCore::setupScreen(const std::vector<SetupStepKind>& steps,
                                                                     const SetupScreenPorts& ports) const {
  auto screen = inner_->setupScreen(steps, ports);
  if (!screen || !*screen) return screen;
  auto watched = std::make_shared<WatchedSetup>(std::move(*screen));
  tell([&](Told&) { setup_ = watched; });
  return watched;
}

std::shared_ptr<WatchedSetup> WatchedCore::setup() const {
  const std::scoped_lock guard(mutex_);
  return setup_;
}

std::shared_ptr<WatchedSettings> WatchedCore::settings() const {
  const std::scoped_lock guard(mutex_);
  return settings_;
}

void WatchedCore::shutdown() const {
  tell([](Told& told) { ++told.shutdowns; });
  inner_->shutdown();
}
boost::asio::awaitable<void> WatchedCore::shutdownCompleted() const { return inner_->shutdownCompleted(); }
void WatchedCore::signedOut() const { inner_->signedOut(); }
std::optional<std::shared_ptr<SnippetsScreen>> WatchedCore::snippetsScreen() const { return inner_->snippetsScreen(); }
void WatchedCore::start() const {
  tell([](Told& told) { ++told.starts; });
  inner_->start();
}
std::optional<std::shared_ptr<TemplatesScreen>> WatchedCore::templatesScreen(
    const std::shared_ptr<AppChooser>& chooser, const std::shared_ptr<AppNames>& names) const {
  tell([&](Told& told) { told.templates.push_back({chooser, names}); });
  if (outcomes_->noTemplatesScreen) return std::nullopt;
  return inner_->templatesScreen(chooser, names);
}
std::optional<std::shared_ptr<CoreTestingDevices>> WatchedCore::testingDevices() const {
  return inner_->testingDevices();
}
std::expected<ScreenVisibleEntry, BoundaryError<CatalogueError>> WatchedCore::testingMicrophoneVisible(
    const std::string& id, const MicrophoneInputsState& state) const {
  return inner_->testingMicrophoneVisible(id, state);
}
std::expected<ScreenCatalogue, BoundaryError<CatalogueError>> WatchedCore::testingScreenCatalogue(
    const ScreenName& screen, const std::vector<std::uint8_t>& fixture) const {
  return inner_->testingScreenCatalogue(screen, fixture);
}
std::expected<std::vector<ScreenVisibleEntry>, BoundaryError<CatalogueError>>
WatchedCore::testingScreenVisibleCatalogue(const ScreenName& screen, const std::vector<std::uint8_t>& fixture) const {
  return inner_->testingScreenVisibleCatalogue(screen, fixture);
}

namespace {

constexpr std::int64_t kNowMs = 1'766'000'000'000;

CoreMaking::Made watched(std::expected<std::shared_ptr<Core>, BoundaryError<CoreStartError>> made,
                         std::shared_ptr<const CoreOutcomes> outcomes) {
  if (!made) return std::unexpected(made.error());
  return std::make_shared<WatchedCore>(VelunorCore::testing::CoreFixture::kept(std::move(*made)), std::move(outcomes));
}

CoreMaking making(std::shared_ptr<CoreOutcomes> outcomes, std::shared_ptr<TestClock> clock) {
  return {[outcomes, clock](const CoreConfig& config, const PlatformPorts& ports) -> CoreMaking::Made {
            outcomes->configs.push_back(config);
            if (outcomes->failWithClient)
              return std::unexpected(BoundaryError<CoreStartError>{CoreStartError::Runtime});
            auto tested = config;
            // A closed loopback port: the client never hears an answer.
            tested.testing = CoreTesting{9, TestClockMode{TestClockMode::manual{clock}}, kNowMs, {}, {}, {}, {}};
            return watched(Core::new_(tested, ports), outcomes);
          },
          [outcomes](const CopyPlatform& platform, const CoreLinks& links, const std::optional<BuildFacts>& build,
                     const ScreenPorts& screens) -> CoreMaking::Made {
            ++outcomes->clientLessAttempts;
            if (outcomes->failWithoutClient) {
              return std::unexpected(BoundaryError<CoreStartError>{CoreStartError::Runtime});
            }
            return watched(Core::withoutClient(platform, links, build, screens), outcomes);
          }};
}

}  // namespace

LaunchedApp::LaunchedApp() {
  queue_.poll();  // this thread is the main thread
  application_.setCachesDirectories({caches_});
  application_.setApplicationSupportDirectories({support_});
  host_.setOperatingSystemVersion({14, 5, 1});
}

LaunchedApp::~LaunchedApp() {
  if (delegate_ && delegate_->core() && !application_.isTerminated()) quitAndWait();
  // The setup flow may have signed the registration's session in, which
  // watches activations and the key tap; both end here on main, since the
  // core's threads may be the ones to drop the registration.
  if (delegate_ && delegate_->hotkey()) delegate_->hotkey()->sessionChanged(false);
  // The core's threads let go of the shell's ports last: they end before
  // the queue the ports run on.
  app_.reset();
  delegate_.reset();
  if (velunor_test_join_cores != nullptr) {
    // A port call in flight may wait on main while the cores' threads end:
    // main serves until they have.
    std::thread joiner([this] {
      velunor_test_join_cores();
      queue_.post([this] { queue_.stop(); });
    });
    queue_.run();
    joiner.join();
  }
  settle();
}

PreferenceTable LaunchedApp::serverBundle() {
  return {{"CFBundleIdentifier", PreferenceValue::text(std::string(kBundle))},
          {"CFBundleShortVersionString", PreferenceValue::text(std::string("1.4.0"))},
          {"CFBundleVersion", PreferenceValue::text(std::string("140"))},
          {"VelunorAPIOrigin", PreferenceValue::text(std::string(kOrigin))},
          {"VelunorClerkPublishableKey", PreferenceValue::text(std::string(kPublishableKey))}};
}

void LaunchedApp::notInstalled() {
  placed_ = std::make_shared<VelunorAgent::testing::ScriptedInstallation>();
  placed_->where = VelunorAgent::InstallLocation::notInstalled;
}

void LaunchedApp::completeSetup() {
  VelunorPorts::DesktopLocalPreferences preferences(std::make_shared<VelunorShellPorts::UserDefaultsStore>(defaults_),
                                                    queue_);
  preferences.setSetupCompleted(true);
  preferences.setHoldToTalkKey(VelunorAgent::HoldToTalkKey::fromRawValue("fn"));
}

void LaunchedApp::signIn() {
  // A session left by an earlier run, kept in the secret store where the
  // application's identity client looks for it.
  VelunorPlatform::Simulated::AuthenticationClient earlier(service_, secrets_);
  earlier.configure(kPublishableKey,
                    VelunorIntegrations::AuthServiceBackend::options(std::nullopt, std::string(kBundle)));
  service_.scriptBrowser(
      VelunorPlatform::Simulated::AuthenticationService::BrowserOutcome::signedIn("ada@example.com"));
  bool done = false;
  boost::asio::co_spawn(
      VelunorPlatform::mainExecutor(queue_),
      [&]() -> boost::asio::awaitable<void> {
        const auto signedIn = co_await earlier.hostedSignIn(false);
        EXPECT_TRUE(signedIn.has_value());
        done = true;
      },
      boost::asio::detached);
  settle();
  ASSERT_TRUE(done);
}

void LaunchedApp::launch(PreferenceTable info) {
  application_.setInfo(VelunorPlatform::ApplicationInformation(std::move(info)));
  delegate_ = std::make_shared<AppDelegate>(
      AppPlatform{application_,
                  defaults_,
                  notifications_,
                  log_,
                  std::make_shared<VelunorPlatform::Simulated::SettableLocale>(),
                  library_,
                  urlLoading_,
                  updates_,
                  VelunorPorts::DictationDesktop{VelunorAgent::Simulated::desktopBackends(world_), world_.workspace(),
                                                 world_.pasteboard(), world_.clock(), host_, queue_},
                  {secrets_, files_, queue_},
                  windows_,
                  world_.ownAccessibility(),
                  announcer_,
                  sounds_,
                  autostart_,
                  statusTray_,
                  symbols_,
                  [this]() -> std::shared_ptr<VelunorAgent::ApplicationInstalling> {
                    if (placed_) return placed_;
                    return std::make_shared<VelunorAgent::PackageInstallation>();
                  }},
      making(outcomes_, coreClock_));
  app_.emplace(application_, delegate_, fonts_, resources_);
  application_.finishLaunching();
  settle();
}

void LaunchedApp::settle() {
  // The identity requests hop between main and a strand on the one
  // background thread. A strand that is handed work while it runs posts
  // itself again behind the drain's marker, so one quiet round can leave
  // work queued there: only a few quiet rounds in a row leave nothing in
  // flight.
  for (int quiet = 0; quiet < 3;) {
    std::size_t ran = 0;
    while (const auto count = queue_.poll()) ran += count;
    drainBackground();
    while (const auto count = queue_.poll()) ran += count;
    quiet = ran == 0 ? quiet + 1 : 0;
  }
}

void LaunchedApp::serveUntilBar(const std::function<bool(const BarState&)>& done) {
  ASSERT_TRUE(delegate_ && delegate_->bar());
  serveUntil(*delegate_->bar()->store(), done);
  EXPECT_TRUE(done(delegate_->bar()->store()->state())) << "the bar never reached the state";
}

void LaunchedApp::serveUntilSettings(const std::function<bool(const VelunorCore::SettingsState&)>& done) {
  ASSERT_TRUE(delegate_ && delegate_->settings());
  serveUntil(*delegate_->settings()->store, done);
  EXPECT_TRUE(done(delegate_->settings()->state())) << "the settings never reached the state";
}

void LaunchedApp::serveUntilSetup(const std::function<bool(const SetupScreenState&)>& done) {
  ASSERT_TRUE(delegate_ && delegate_->setup());
  serveUntil(*delegate_->setup()->store, done);
  EXPECT_TRUE(done(delegate_->setup()->state())) << "the setup never reached the state";
}

template <class Store, class State>
void LaunchedApp::serveUntil(Store& store, const std::function<bool(const State&)>& done) {
  if (done(store.state())) return;
  std::mutex mutex;
  std::condition_variable told;
  bool over = false;
  // The store's own hook first, then the check; the hook is given back
  // once the state passed.
  auto own = store.onChange;
  store.onChange = [&, own](const State& state) {
    own(state);
    if (!done(state)) return;
    {
      const std::scoped_lock guard(mutex);
      over = true;
    }
    told.notify_all();
    queue_.stop();
  };
  // The limit only ends a test that already failed.
  std::jthread limit([&] {
    std::unique_lock lock(mutex);
    if (!told.wait_for(lock, std::chrono::seconds(30), [&] { return over; })) queue_.post([this] { queue_.stop(); });
  });
  queue_.run();
  {
    const std::scoped_lock guard(mutex);
    over = true;
  }
  told.notify_all();
  limit.join();
  store.onChange = own;
}

void LaunchedApp::quitAndWait() {
  application_.raiseTerminateRequest();
  // The application's end stops the queue.
  queue_.run();
}

std::shared_ptr<WatchedCore> LaunchedApp::core() const {
  return delegate_ ? std::dynamic_pointer_cast<WatchedCore>(delegate_->core()) : nullptr;
}

void LaunchedApp::drainBackground() {
  std::promise<void> drained;
  queue_.postBackground([&] { drained.set_value(); });
  drained.get_future().wait();
}

}  // namespace VelunorApp::testing
