// The bundles the application hands the core at launch: the client's ports
// for a device-key address the core forms (or none), the dictation's ports
// around long-lived adapters, and the observer carrying the core's events
// to the main thread.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"
#include "VelunorCore/generated/core_events_converters.hpp"
#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorPlatform/Simulated/memory_secret_store.hpp"
#include "VelunorPlatform/Simulated/real_files.hpp"
#include "VelunorPlatform/Simulated/scripted_host.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPorts/keyring_secure_store.hpp"
#include "VelunorPorts/sealed_key_signer.hpp"
#include "VelunorPorts/desktop_client_ports.hpp"
#include "VelunorPorts/desktop_dictation_ports.hpp"
#include "VelunorPorts/desktop_local_prefs.hpp"
#include "VelunorPorts/desktop_reliability_ports.hpp"
#include "VelunorShellPorts/caches_backup_exclusion.hpp"
#include "core/core_fixture.hpp"
#include "core_thread.hpp"
#include "port_handle.hpp"
#include "target_desktop.hpp"

namespace VelunorPorts::port_bundles_test {

using namespace VelunorCore;
using testing::portHandle;
using VelunorShellSupport::LocalFailure;

// Nobody is signed in; no request is expected of it here.
class NobodySignedIn final : public VelunorShellSupport::IdentityClient {
 public:
  using Token = VelunorShellSupport::IdentityResult<VelunorShellSupport::RedactedAuthToken>;
  using Done = VelunorShellSupport::IdentityResult<void>;
  boost::asio::awaitable<Token> accessToken() override { co_return std::unexpected(signedOut()); }
  boost::asio::awaitable<Token> refreshedAccessToken() override { co_return std::unexpected(signedOut()); }
  boost::asio::awaitable<VelunorShellSupport::IdentityState> state() override {
    co_return VelunorShellSupport::IdentityState::signedOut;
  }
  boost::asio::awaitable<Done> signIn(VelunorShellSupport::SignInRoute) override {
    co_return std::unexpected(signedOut());
  }
  boost::asio::awaitable<VelunorShellSupport::IdentityResult<VelunorShellSupport::EmailCodeChallenge>> startEmailCode(
      VelunorShellSupport::EmailAddressInput) override {
    co_return std::unexpected(signedOut());
  }
  boost::asio::awaitable<Done> verifyEmailCode(VelunorShellSupport::EmailCode,
                                               VelunorShellSupport::EmailCodeChallenge) override {
    co_return std::unexpected(signedOut());
  }
  boost::asio::awaitable<Done> resendEmailCode(VelunorShellSupport::EmailCodeChallenge) override {
    co_return std::unexpected(signedOut());
  }
  boost::asio::awaitable<Done> signOut() override { co_return Done{}; }

 private:
  static VelunorShellSupport::IdentityError signedOut() { return VelunorShellSupport::IdentityFailure::signedOut; }
};

struct ClientPorts : ::testing::Test {
  std::expected<PlatformPorts, LocalFailure> live(const std::string& bundleIdentifier,
                                                  std::optional<VelunorShellPorts::BackupMark> backupMark = {}) {
    return DesktopClientPorts::live(bundleIdentifier, origin, std::make_shared<NobodySignedIn>(), {},
                                    {secrets, files, queue, std::move(backupMark)});
  }
  std::optional<std::vector<std::uint8_t>> mark(std::string_view attribute) {
    return files.extendedAttribute(caches.path().string(), attribute,
                                   VelunorPlatform::ExtendedAttributeOption::noFollow);
  }

  const std::string origin = "https://api.velunor.test";
  VelunorCore::testing::TemporaryDirectory caches;
  VelunorPlatform::MainQueue queue;
  VelunorPlatform::Simulated::MemorySecretStore secrets;
  VelunorPlatform::Simulated::RealFiles files;
};

TEST_F(ClientPorts, ABundleIdentifierWithNoDeviceKeyAddressGivesNoPorts) {
  for (const auto& identifier :
       std::vector<std::string>{"com.velunor app", ".com.velunor", "", std::string(256, 'a')}) {
    SCOPED_TRACE(identifier.substr(0, 20));
    ASSERT_FALSE(deviceKeyAddress(identifier, origin)) << "the core forms no address from it";
    const auto ports = live(identifier);
    ASSERT_FALSE(ports);
    EXPECT_EQ(ports.error(), LocalFailure::configuration);
  }
  EXPECT_TRUE(secrets.calls().empty()) << "the signer made first was dropped untouched";
}

TEST_F(ClientPorts, LivePortsKeepTheKeyAtTheCoresAddressAndLeaveSessionAndScreensToTheCaller) {
  const auto ports = live("com.velunor.tests");
  ASSERT_TRUE(ports);
  EXPECT_NE(std::dynamic_pointer_cast<SealedKeySigner>(ports->keySigner), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<VelunorShellPorts::IdentityPort>(ports->identity), nullptr);
  EXPECT_FALSE(ports->session);
  EXPECT_FALSE(ports->screens);

  // The store writes its one item under the service and account the core
  // derives, from the calling thread.
  ASSERT_TRUE(ports->secureStore->add({1, 2, 3}));
  const auto address = deviceKeyAddress("com.velunor.tests", origin);
  ASSERT_TRUE(address);
  const auto items = secrets.secrets();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].address, (VelunorShellSupport::SecretAddress{address->service, address->account, false, false}));

  EXPECT_TRUE(ports->backupExclusion->excludeFromBackup(caches.path().string()));
  EXPECT_TRUE(ports->keySigner->isAvailable());
}

TEST_F(ClientPorts, TheCachesGetTheBackupMarkOfTheDesktopThatNamesOne) {
  const VelunorShellPorts::BackupMark own{"user.desktop.backup", {'n', 'o'}};
  const auto ports = live("com.velunor.tests", own);
  ASSERT_TRUE(ports);
  EXPECT_TRUE(ports->backupExclusion->excludeFromBackup(caches.path().string()));
  EXPECT_EQ(mark(own.attribute), own.value);
  EXPECT_EQ(mark(VelunorShellPorts::CachesBackupExclusion::attributeName), std::nullopt);
  // Without one, the desktops' shared one.
  ASSERT_TRUE(live("com.velunor.tests")->backupExclusion->excludeFromBackup(caches.path().string()));
  EXPECT_EQ(mark(VelunorShellPorts::CachesBackupExclusion::attributeName),
            (std::vector<std::uint8_t>{'f', 'a', 'l', 's', 'e'}));
}

// The simulated desktop the dictation's adapters are made over; the test's
// thread is the main thread.
struct DictationBundle : ::testing::Test {
  DictationBundle() { queue.poll(); }
  DesktopDictationPorts make() {
    return DesktopDictationPorts(
        preferences, [](std::string_view, const std::set<VelunorAgent::ApplicationPolicyOperation>&) { return true; },
        [](const VelunorAgent::ClipboardReport&) {}, nullptr, nullptr,
        DictationDesktop{VelunorAgent::Simulated::desktopBackends(world), world.workspace(), world.pasteboard(),
                         world.clock(), host, queue});
  }

  VelunorPlatform::MainQueue queue;
  VelunorPlatform::Simulated::World world{queue};
  VelunorPlatform::Simulated::ScriptedHost host;
  std::shared_ptr<VelunorAgent::testing::MemoryLocalPreferences> preferences =
      std::make_shared<VelunorAgent::testing::MemoryLocalPreferences>();
};

TEST_F(DictationBundle, EachSetOfPortsSharesTheLongLivedAdaptersAndCarriesTheReliabilitySetupGiven) {
  const auto bundle = make();
  const auto first = bundle.ports(std::nullopt);
  EXPECT_FALSE(first.reliability);
  for (const bool present :
       {first.microphone != nullptr, first.clock != nullptr, first.permission != nullptr, first.inputs != nullptr,
        first.targets != nullptr, first.inserter != nullptr, first.trigger != nullptr, first.prefs != nullptr,
        first.disruptions != nullptr, first.copying != nullptr, first.observer != nullptr})
    EXPECT_TRUE(present);

  const ReliabilitySetup setup{
      "1.2.3", "45", "stable", 15, std::make_shared<DesktopReliabilityInputs>(preferences, queue), std::nullopt};
  const auto second = bundle.ports(setup);
  EXPECT_EQ(second.reliability, setup);
  // The process's adapters, the same in every set.
  EXPECT_EQ(second.microphone, bundle.microphone());
  EXPECT_EQ(second.inputs, bundle.inputs());
  EXPECT_EQ(second.targets, bundle.targets());
  EXPECT_EQ(second.inserter, bundle.inserter());
  EXPECT_EQ(second.trigger, bundle.trigger());
  EXPECT_EQ(second.disruptions, bundle.disruptions());
  EXPECT_EQ(second.observer, bundle.observer());
  EXPECT_EQ(first.microphone, second.microphone);
  // Made anew for each set.
  EXPECT_NE(first.clock, second.clock);
  EXPECT_NE(first.permission, second.permission);
  EXPECT_NE(first.prefs, second.prefs);
  EXPECT_NE(first.copying, second.copying);
}

TEST_F(DictationBundle, ThePrefsOfASetReadTheBundlesPreferencesFromACoreThread) {
  const auto bundle = make();
  EXPECT_EQ(bundle.preferences(), preferences);
  preferences->consent = false;
  preferences->fallback = false;
  const auto prefs = bundle.ports(std::nullopt).prefs;
  const auto read = testing::fromCoreThread(queue, [&] {
    return std::pair{prefs->clipboardFallbackConsent(), prefs->microphoneFallback()};
  });
  EXPECT_EQ(read, (std::pair{false, false}));
}

// A core event for each number: the attempt that started.
CoreEvent numbered(std::uint64_t n) {
  return {CoreEvent::started{DictationAttemptId{n}, DictationStart{RequestedOperation::insert, {}, {}, false}}};
}
std::uint64_t numberOf(const CoreEvent& event) {
  const auto* started = std::get_if<CoreEvent::started>(&event.value);
  return started == nullptr ? 0 : started->attempt.value;
}

// Sends the event through the core's entry of the observer's interface, as
// the core does.
void sendThroughTheCore(const std::shared_ptr<DesktopCoreObserver>& observer, const CoreEvent& event) {
  const std::shared_ptr<CoreObserver> port = observer;
  coreCall(
      [&](CoreCallStatus* s) { velunor_ffi_fn_method_coreobserver_on_event(portHandle(port), lowerBuffer(event), s); });
}

struct CoreObserverDelivery : ::testing::Test {
  void drain() {
    while (queue.poll() > 0) {
    }
  }
  VelunorPlatform::MainQueue queue;
  std::shared_ptr<DesktopCoreObserver> observer = std::make_shared<DesktopCoreObserver>(queue);
  std::vector<std::uint64_t> heard;
};

TEST_F(CoreObserverDelivery, AnEventWithoutAHandlerOrObserverOnMainIsDropped) {
  queue.poll();
  // From a core thread while main serves nothing: the call returns at once.
  std::jthread{[&] { sendThroughTheCore(observer, numbered(1)); }}.join();
  drain();
  observer->handler = [&](const CoreEvent& event) { heard.push_back(numberOf(event)); };
  std::jthread{[&] { sendThroughTheCore(observer, numbered(2)); }}.join();
  EXPECT_TRUE(heard.empty()) << "delivered later, on main";
  drain();
  EXPECT_EQ(heard, std::vector<std::uint64_t>{2});

  // Posted while the observer lived; gone by the time main runs it.
  std::jthread{[&] { sendThroughTheCore(observer, numbered(3)); }}.join();
  std::weak_ptr<DesktopCoreObserver> weak = observer;
  observer.reset();
  EXPECT_TRUE(weak.expired()) << "a posted event holds no observer";
  drain();
  EXPECT_EQ(heard, std::vector<std::uint64_t>{2});
}

TEST_F(CoreObserverDelivery, EventsFromSeveralCoreThreadsReachMainInTheirOrder) {
  queue.poll();
  std::atomic<int> offMain = 0;
  observer->handler = [&](const CoreEvent& event) {
    if (!queue.isMain()) ++offMain;
    heard.push_back(numberOf(event));
  };
  constexpr std::uint64_t threads = 4;
  constexpr std::uint64_t each = 50;
  {
    std::vector<std::jthread> senders;
    for (std::uint64_t t = 1; t <= threads; ++t)
      senders.emplace_back([&, t] {
        for (std::uint64_t i = 1; i <= each; ++i) sendThroughTheCore(observer, numbered(t * 1000 + i));
      });
  }
  // Every sender returned before main ran anything.
  EXPECT_TRUE(heard.empty());
  drain();
  ASSERT_EQ(heard.size(), threads * each);
  EXPECT_EQ(offMain.load(), 0);
  std::map<std::uint64_t, std::uint64_t> last;
  for (const auto n : heard) {
    EXPECT_EQ(n % 1000, last[n / 1000] + 1) << "thread " << n / 1000;
    last[n / 1000] = n % 1000;
  }
}

}  // namespace VelunorPorts::port_bundles_test
