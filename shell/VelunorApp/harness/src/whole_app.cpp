#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"
#include "VelunorApp/harness/whole_app.hpp"
#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/virtual_key.hpp"
#include "VelunorAgent/System/package_installation.hpp"
#include "VelunorIntegrations/auth_service_backend.hpp"
#include "VelunorPlatform/Events/modifier_flags.hpp"
#include "VelunorPlatform/Simulated/audio_system.hpp"
#include "VelunorPlatform/Simulated/settable_locale.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorPorts/desktop_local_preferences.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/app_windows.hpp"
#include "VelunorPlatform/Views/Hosting/hosting_view.hpp"
#include "VelunorShellPorts/user_defaults_store.hpp"
#include "support/bootstrap_samples.hpp"
#include "velunor/async/changes.hpp"
#include "velunor/client/testing/dictation_peer.hpp"

namespace VelunorApp::harness {

namespace asio = boost::asio;
using VelunorCore::CoreEvent;
using VelunorPlatform::PreferenceValue;
namespace samples = velunor::client::testing::bootstrap_samples;
using Reply = velunor::client::testing::HttpReply;

namespace {

void tell() { velunor::async::test_changes().notify(); }

// A fresh folder of this run's own under the system's temporary folder.
std::filesystem::path madeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velunor-whole-app-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  return pattern;
}

// An application policy for this platform and version that denies nothing.
std::string allowingPolicy() {
  return R"(,"applicationPolicy":{"revision":1,"sourceDigest":")" + std::string(64, 'a') +
         R"(","scope":{"platform":"macos","agentVersion":")" + std::string(WholeApp::kShortVersion) +
         R"("},"rules":[]})";
}

constexpr std::int64_t kNowMs = 1'766'000'000'000;

// 1 once the account signed in, 2 when it did not.
asio::awaitable<void> signedIn(VelunorPlatform::Simulated::AuthenticationClient& client,
                               std::shared_ptr<std::atomic<int>> outcome) {
  const auto signedIn = co_await client.hostedSignIn(false);
  *outcome = signedIn.has_value() ? 1 : 2;
  tell();
}

}  // namespace

std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> EventTrail::onEvent(const CoreEvent& event) {
  // Handed on first: whatever the shell queues on main for the event is
  // queued before a wait that sees it stops serving the queue.
  auto handed =
      inner_ ? inner_->onEvent(event) : std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>>{};
  {
    const std::scoped_lock guard(mutex_);
    events_.push_back(event);
  }
  tell();
  return handed;
}

std::vector<CoreEvent> EventTrail::events() const {
  const std::scoped_lock guard(mutex_);
  return events_;
}

WholeApp::WholeApp(Timing timing, std::vector<float> sample, double sampleRate)
    : timing_(timing),
      folder_(madeFolder()),
      coreClock_(timing == Timing::manual ? VelunorCore::TestClock::new_() : nullptr),
      editor_(world_.addApplication({"com.example.editor", "Editor", 501, {}})),
      field_(editor_.window("Document").addTextField("body", u"")),
      terminal_(world_.addApplication({"com.apple.Terminal", "Terminal", 801, {}})),
      prompt_(terminal_.window("shell").addTextField("prompt", u"$ ").role(VelunorPlatform::Simulated::Role::textArea)),
      microphone_(world_.audio().addDevice({"builtin-mic-uid", "Built-in Audio Analog Stereo",
                                            VelunorPlatform::Simulated::AudioTransport::builtIn, sampleRate, 1})) {
  queue_.poll();  // this thread is the main thread
  // A window shown or closed is told: the application opens and closes its
  // windows on main jobs of their own, after whatever change led to them.
  windows_.setEventObserver(tell);
  application_.setCachesDirectories({(folder_ / "Caches").string()});
  application_.setApplicationSupportDirectories({(folder_ / "Application Support").string()});
  host_.setOperatingSystemVersion({14, 5, 0});

  world_.audio().setDefaultInput("builtin-mic-uid");
  world_.audio().setAccess(VelunorPlatform::RecordingAccess::allowed);
  microphone_.play(std::move(sample));
  // fn is free for the hold: the session sees the key and keeps no use of it.
  world_.setSeesFnKey(true);
  focusOn(field_);

  // This computer enrolled as the account's first device; a bootstrap that lists
  // it, under the platform contract, with a policy that allows every
  // application; the server's preferences.
  const auto device = samples::device(samples::kFirstDevice, "macos", kShortVersion);
  api_.answer_in_turn("POST", "/v1/devices/enroll", {Reply::with_status(201, device)});
  // The answer names the policy contract the request asked for.
  api_.on("GET", "/v1/bootstrap", [device](const velunor::client::testing::RecordedRequest& request) {
    const auto contract =
        velunor::client::testing::ScriptedControlApi::query_value(request, "contract").value_or("api-policy-2");
    const std::string members =
        R"(,"policyContract":")" + contract + "\"" + std::string(samples::kCapabilities) + allowingPolicy();
    return Reply::with_status(200, samples::body("[" + device + "]", members));
  });
  api_.answer_in_turn("GET", "/v1/preferences", {Reply::with_status(200, samples::preferences())});
}

WholeApp::~WholeApp() {
  end();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void WholeApp::scriptDictation(std::string_view partial, std::string_view final, std::string_view planned,
                               std::optional<std::string> templateOutcome) {
  peer_.push(velunor::client::testing::DictationScript::whole(
                 partial, final, planned, velunor::client::testing::kPlannedAction, std::move(templateOutcome))
                 .script());
}

void WholeApp::completeSetup() {
  VelunorPorts::DesktopLocalPreferences preferences(std::make_shared<VelunorShellPorts::UserDefaultsStore>(defaults_),
                                                    queue_);
  preferences.setSetupCompleted(true);
  preferences.setHoldToTalkKey(VelunorAgent::HoldToTalkKey::fromRawValue("fn"));
  preferences.setPrivacySeen(true);
  preferences.setReliabilityDiagnostics(true);
  preferences.setClipboardFallbackConsent(true);
}

bool WholeApp::signIn() {
  VelunorPlatform::Simulated::AuthenticationClient earlier(service_, secrets_);
  earlier.configure(kPublishableKey,
                    VelunorIntegrations::AuthServiceBackend::options(std::nullopt, std::string(kBundle)));
  service_.scriptBrowser(VelunorPlatform::Simulated::AuthenticationService::BrowserOutcome::signedIn(kAccount));
  const auto outcome = std::make_shared<std::atomic<int>>(0);
  asio::co_spawn(VelunorPlatform::mainExecutor(queue_), signedIn(earlier, outcome), asio::detached);
  return serveUntil([&] { return outcome->load() != 0; }) && outcome->load() == 1;
}

void WholeApp::signOutAtService() {
  if (const auto session = library_.currentSession()) {
    service_.setSessionStatus(session->id, VelunorPlatform::SessionStatus::ended);
  }
}

void WholeApp::launch() {
  application_.setInfo(VelunorPlatform::ApplicationInformation(VelunorPlatform::PreferenceTable{
      {"CFBundleIdentifier", PreferenceValue::text(std::string(kBundle))},
      {"CFBundleShortVersionString", PreferenceValue::text(std::string(kShortVersion))},
      {"CFBundleVersion", PreferenceValue::text(std::string("140"))},
      {"VelunorAPIOrigin", PreferenceValue::text(std::string(kOrigin))},
      {"VelunorClerkPublishableKey", PreferenceValue::text(std::string(kPublishableKey))}}));

  // The product's constructors but for the test block: no origin of the
  // configuration's own, the peer's loopback port instead, and the clock.
  auto product = CoreMaking::product();
  CoreMaking making{[this, product](const VelunorCore::CoreConfig& config,
                                    const VelunorCore::PlatformPorts& ports) -> CoreMaking::Made {
                      auto tested = config;
                      tested.origin = std::nullopt;
                      std::optional<VelunorCore::TestClockMode> clock;
                      std::optional<std::int64_t> wall;
                      if (coreClock_) {
                        clock = VelunorCore::TestClockMode{VelunorCore::TestClockMode::manual{coreClock_}};
                        wall = kNowMs;
                      }
                      tested.testing = VelunorCore::CoreTesting{peer_.port(), clock, wall, {}, {}, {}, {}};
                      auto watched = ports;
                      if (watched.session) {
                        trail_->wrap(watched.session->observer);
                        watched.session->observer = trail_;
                      }
                      return product.withClient(tested, watched);
                    },
                    [product](const VelunorCore::CopyPlatform& platform, const VelunorCore::CoreLinks& links,
                              const std::optional<VelunorCore::BuildFacts>& build,
                              const VelunorCore::ScreenPorts& screens) -> CoreMaking::Made {
                      return product.withoutClient(platform, links, build, screens);
                    }};

  // On manual time each wait the chain starts is told, from whichever
  // thread starts it, to whoever waits for a change, who then moves it on.
  if (timing_ == Timing::manual) world_.clock().setSleepsObserver(tell);
  auto& clock = timing_ == Timing::manual ? static_cast<VelunorPlatform::HostClock&>(world_.clock())
                                          : static_cast<VelunorPlatform::HostClock&>(realClock_);
  delegate_ = std::make_shared<AppDelegate>(
      AppPlatform{application_,
                  defaults_,
                  notifications_,
                  log_,
                  std::make_shared<VelunorPlatform::Simulated::SettableLocale>(),
                  library_,
                  urlLoading_,
                  std::make_shared<VelunorShellSupport::DisabledUpdates>(),
                  VelunorPorts::DictationDesktop{VelunorAgent::Simulated::desktopBackends(world_), world_.workspace(),
                                                 world_.pasteboard(), clock, host_, queue_},
                  {secrets_, files_, queue_},
                  windows_,
                  world_.ownAccessibility(),
                  announcer_,
                  sounds_,
                  autostart_,
                  statusTray_,
                  symbols_,
                  [] { return std::make_shared<VelunorAgent::PackageInstallation>(); }},
      std::move(making));
  app_.emplace(application_, delegate_, fonts_, VelunorDesignTokens::ResourceCandidates{});
  application_.finishLaunching();
  queue_.poll();
}

bool WholeApp::addThisMac() {
  if (!delegate_ || !delegate_->setup() || !delegate_->windows()) return false;
  followSetup();
  // The application opens its setup window itself: at a first launch, or
  // when the setup flow finds this computer not yet added to the account.
  const bool open = serveUntil([&] {
    bool shown = false;
    queue_.dispatchSync([&] { shown = shownSetupViews() != nullptr; });
    return shown;
  });
  if (!open) return false;
  queue_.dispatchSync([&] {
    setupViews_ = shownSetupViews();
    if (setupViews_ != nullptr) setupProbe_ = std::make_unique<VelunorPlatform::Views::Probe>(queue_, *setupViews_);
  });
  if (!setupProbe_) return false;
  setupProbe_->settle();
  if (!setupShows("setup.signIn.addThisMac") || !setupProbe_->press("setup.signIn.addThisMac")) return false;
  return setupShows("setup.done.startUsing") && await(armed()).has_value();
}

bool WholeApp::startUsing() {
  if (!setupProbe_ || !setupShows("setup.done.startUsing")) return false;
  // Pressed without the probe's settling: the window owner closes the
  // window once the setup flow asks for it.
  if (!setupViews_->press(setupProbe_->find("setup.done.startUsing").identity)) return false;
  const bool closed = serveUntil([&] {
    bool open = true;
    queue_.dispatchSync([&] { open = delegate_->windows()->setupOpen(); });
    return !open;
  });
  setupProbe_.reset();
  setupViews_ = nullptr;
  if (!closed) return false;
  // The closing page's practice ends with its window; the next hold is the
  // session's own once the setup screen has left it and the core lets go
  // of it. What setup made the core tell is behind the user then.
  const auto practising = [&] {
    bool held = false;
    queue_.dispatchSync([&] {
      const auto state = delegate_->setup()->state();
      const auto* done = std::get_if<VelunorCore::SetupPage::done>(&state.page.value);
      held = done != nullptr && done->page.practice.has_value();
    });
    return held;
  };
  if (!serveUntil([&] { return !practising(); })) return false;
  const auto dictation = delegate_->core() ? delegate_->core()->dictation() : std::nullopt;
  if (!dictation || !*dictation) return false;
  if (!serveUntil([&] { return !(*dictation)->isBusy(); })) return false;
  // The flow lifts its pause of the hold key after it has stopped the
  // practice; a hold from then on reaches the session after that stop.
  const auto registered = [&] {
    bool held = false;
    queue_.dispatchSync([&] {
      held = std::holds_alternative<VelunorAgent::RegistrationStatus::registered>(delegate_->hotkey()->status().value);
    });
    return held;
  };
  if (!serveUntil(registered)) return false;
  settle();
  cursor_ = trail_->events().size();
  return true;
}

bool WholeApp::setupShows(const std::string& identifier) {
  return serveUntil([&] {
    bool shown = false;
    queue_.dispatchSync([&] {
      if (setupProbe_ == nullptr || !setupProbe_->exists(identifier)) return;
      const auto* element = setupViews_->find(setupProbe_->find(identifier).identity);
      shown = element != nullptr && element->environment.enabled;
    });
    return shown;
  });
}

// The views of the window owner's setup window while it shows; none before
// the owner made it, or while it is closed or hidden. Main thread.
VelunorPlatform::Views::ViewWindow* WholeApp::shownSetupViews() const {
  const auto& windows = delegate_ ? delegate_->windows() : nullptr;
  if (!windows || !windows->setupOpen()) return nullptr;
  const auto* window = windows->window(VelunorPresentation::AppWindowKind::setup);
  if (window == nullptr || !window->isVisible()) return nullptr;
  auto* host = dynamic_cast<VelunorPlatform::Views::HostedContent*>(window->contentView().get());
  return host == nullptr ? nullptr : &host->content();
}

// Each change of the setup screen is told.
void WholeApp::followSetup() {
  if (followingSetup_) return;
  followingSetup_ = true;
  auto& store = *delegate_->setup()->store;
  store.onChange = [own = store.onChange](const VelunorCore::SetupScreenState& state) {
    if (own) own(state);
    tell();
  };
}

void WholeApp::pressFn() {
  world_.user().modifierChanged(VelunorAgent::VirtualKey::function, VelunorPlatform::ModifierFlag::function);
  queue_.poll();
}

void WholeApp::releaseFn() {
  world_.user().modifierChanged(VelunorAgent::VirtualKey::function, 0);
  queue_.poll();
}

void WholeApp::focusOn(VelunorPlatform::Simulated::Element& element) {
  world_.user().focus(element.application());
  world_.user().click(element);
  queue_.poll();
}

bool WholeApp::serveUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  bool held = false;
  {
    std::jthread waiter([&] {
      held = velunor::async::test_changes().wait_until_for(done, limit);
      queue_.post([this] { queue_.stop(); });
    });
    queue_.run();
  }
  return held;
}

void WholeApp::serveFor(std::chrono::nanoseconds span) {
  asio::steady_timer timer(VelunorPlatform::mainExecutor(queue_), span);
  timer.async_wait([this](const boost::system::error_code&) { queue_.stop(); });
  queue_.run();
}

std::optional<CoreEvent> WholeApp::await(const Matches& matches) {
  std::optional<std::size_t> found;
  const auto seen = [&] {
    const auto events = trail_->events();
    for (auto i = cursor_; i < events.size(); ++i) {
      if (matches(events[i])) {
        found = i;
        return true;
      }
    }
    return false;
  };
  if (!serveUntil(seen)) return std::nullopt;
  cursor_ = *found + 1;
  return trail_->events()[*found];
}

std::optional<CoreEvent> WholeApp::awaitMovingTime(const Matches& matches) {
  using namespace std::chrono_literals;
  // Bounded only so that a chain that never ends fails.
  for (int step = 0; step < 1000; ++step) {
    std::optional<std::size_t> found;
    const bool served = serveUntil([&] {
      const auto events = trail_->events();
      for (auto i = cursor_; i < events.size(); ++i) {
        if (matches(events[i])) {
          found = i;
          return true;
        }
      }
      return world_.clock().pendingSleeps() > 0;
    });
    if (!served) return std::nullopt;
    if (found) {
      cursor_ = *found + 1;
      return trail_->events()[*found];
    }
    world_.clock().advance(10ms);
  }
  return std::nullopt;
}

std::size_t WholeApp::audioFrames() const {
  std::size_t frames = 0;
  for (const auto& session : peer_.sessions()) {
    frames += session.of_kind(velunor::client::testing::ClientMessageKind::AudioFrame).size();
  }
  return frames;
}

bool WholeApp::audioEnded() const {
  for (const auto& session : peer_.sessions()) {
    if (!session.of_kind(velunor::client::testing::ClientMessageKind::AudioEnd).empty()) return true;
  }
  return false;
}

bool WholeApp::actionReported() const {
  for (const auto& session : peer_.sessions()) {
    if (!session.of_kind(velunor::client::testing::ClientMessageKind::ActionResult).empty()) return true;
  }
  return false;
}

void WholeApp::end() {
  microphone_.runInRealTime(false);
  setupProbe_.reset();
  setupViews_ = nullptr;
  if (delegate_ && delegate_->core() && !application_.isTerminated()) {
    application_.raiseTerminateRequest();
    // The application's end stops the queue.
    queue_.run();
  }
  app_.reset();
  // Letting go of the core waits for its threads, which release the shell's
  // ports before the desktop and the queue the ports run on go.
  delegate_.reset();
  settle();
}

void WholeApp::settle() {
  // Work the core's threads hand back as they let go of the shell's ports
  // comes through the main queue and its background thread: only a few
  // quiet rounds in a row leave nothing in flight.
  for (int quiet = 0; quiet < 3;) {
    std::size_t ran = 0;
    while (const auto count = queue_.poll()) ran += count;
    std::promise<void> drained;
    queue_.postBackground([&] { drained.set_value(); });
    drained.get_future().wait();
    while (const auto count = queue_.poll()) ran += count;
    quiet = ran == 0 ? quiet + 1 : 0;
  }
}

WholeApp::Matches WholeApp::armed() {
  return [](const CoreEvent& event) {
    return event == CoreEvent{CoreEvent::phase{VelunorCore::DictationPhase{VelunorCore::DictationPhase::idle{true}}}};
  };
}

}  // namespace VelunorApp::harness
