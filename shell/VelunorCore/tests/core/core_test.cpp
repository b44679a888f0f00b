// The core through the shell binding: construction, start and shutdown, the
// keyboard-key calls and the test clocks, against the testing core library.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "VelunorCore/boundary_runtime.hpp"
#include "VelunorCore/generated/keyboard_ports_objects.hpp"
#include "VelunorCore/generated/keyboard_values_converters.hpp"
#include "VelunorCore/generated/protocol_values_converters.hpp"
#include "VelunorCore/generated/screen_ports_converters.hpp"
#include "VelunorCore/generated/screen_ports_objects.hpp"
#include "VelunorCore/generated/testing_devices_objects.hpp"
#include "VelunorCore/load_check.hpp"
#include "core/core_fixture.hpp"
#include "held_ports.hpp"
#include "run_awaitable.hpp"

namespace VelunorCore::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A phone keyboard key whose public half cannot be read.
class UnreadableKeyboardKey final : public KeyboardKeySigner {
 public:
  std::expected<Bytes, BoundaryError<KeyboardKeyFailure>> publicKey() override {
    return std::unexpected(KeyboardKeyFailure::Locked);
  }
  std::expected<Bytes, BoundaryError<KeyboardKeyFailure>> sign(const Bytes&) override {
    return std::unexpected(KeyboardKeyFailure::Locked);
  }
};

// What a raw entry reported: its code and message.
struct Reported {
  std::int8_t code = 0;
  std::string message;
};

Reported reported(CoreCallStatus status) {
  return {status.code, status.code == 0 ? std::string() : liftString(status.error_buf)};
}

// ---- Construction ----

struct Refused {
  const char* name;
  std::optional<std::string> origin;
  std::optional<std::uint16_t> loopback;
  std::string bundle;
  bool relative_caches;
};

TEST_F(CoreFixture, RefusesAConfigurationThatCannotBuildAClient) {
  const Refused cases[] = {
      {"origin with a path", "https://api.velunor.test/", {}, "com.velunor.tests", false},
      {"plain http origin", "http://api.velunor.test", {}, "com.velunor.tests", false},
      {"upper-case origin", "https://API.velunor.test", {}, "com.velunor.tests", false},
      {"loopback port 0", std::nullopt, 0, "com.velunor.tests", false},
      {"bundle ../x", kOrigin, {}, "../x", false},
      {"bundle .hidden", kOrigin, {}, ".hidden", false},
      {"bundle a/b", kOrigin, {}, "a/b", false},
      {"relative caches", kOrigin, {}, "com.velunor.tests", true},
  };
  for (const auto& refused : cases) {
    auto configuration = config(refused.origin);
    if (refused.loopback) configuration.testing = loopback(*refused.loopback);
    configuration.bundleIdentifier = refused.bundle;
    if (refused.relative_caches) configuration.cachesDirectory = "relative/caches";
    const auto made = Core::new_(configuration, ports());
    ASSERT_FALSE(made) << refused.name;
    ASSERT_NE(made.error().typed(), nullptr) << refused.name;
    EXPECT_EQ(*made.error().typed(), CoreStartError::Configuration) << refused.name;
  }
  // Every port lent to a refused core came back.
  EXPECT_EQ(held<KeySigner>(), 0U);
  EXPECT_EQ(held<SecureStore>(), 0U);
  EXPECT_EQ(held<IdentityProvider>(), 0U);
  EXPECT_EQ(held<BackupExclusion>(), 0U);
}

TEST_F(CoreFixture, BuildsAClientWithAnOriginOrATestBlocksLoopbackPort) {
  struct Case {
    const char* name;
    std::optional<std::string> origin;
    std::optional<std::uint16_t> loopback;
    bool client;
  } const cases[] = {
      {"origin", kOrigin, {}, true},
      {"no origin, no test block", std::nullopt, {}, false},
      {"loopback port", std::nullopt, 8, true},
      {"origin and port 0", kOrigin, 0, true},
  };
  for (const auto& c : cases) {
    auto configuration = config(c.origin);
    if (c.loopback) configuration.testing = loopback(*c.loopback);
    const auto core = built(configuration);
    ASSERT_TRUE(core) << c.name;
    EXPECT_EQ(core->hasClient(), c.client) << c.name;
    run(core->shutdownCompleted());
  }
}

TEST_F(CoreFixture, AClientLessCoreAnswersWithoutAskingItsPorts) {
  const auto core = built(config(std::nullopt));
  ASSERT_TRUE(core);
  core->start();
  EXPECT_FALSE(run(core->deviceEnrolled()));
  const auto registered = run(core->registerKeyboardKey(std::make_shared<UnreadableKeyboardKey>()));
  ASSERT_FALSE(registered);
  ASSERT_NE(registered.error().typed(), nullptr);
  EXPECT_TRUE(std::holds_alternative<KeyboardKeyRegistrationError::Unavailable>(registered.error().typed()->value));
  const auto revoked = run(core->revokeKeyboardKey());
  ASSERT_FALSE(revoked);
  EXPECT_TRUE(std::holds_alternative<KeyboardKeyRegistrationError::Unavailable>(revoked.error().typed()->value));
  run(core->shutdownCompleted());
  EXPECT_EQ(identity->stateRequests(), 0U);
  EXPECT_TRUE(signer->calls().empty());
  EXPECT_TRUE(store->calls().empty());
}

TEST_F(CoreFixture, AConfigurationThatDoesNotLiftIsNamedAndNothingIsBuilt) {
  ensureBoundaryInitialized();
  // The configuration's bytes, field by field, with the three refusals.
  const auto bytes = [&](std::uint8_t origin_tag, std::string_view agent_version, std::int32_t platform, bool surplus) {
    BoundaryWriter out;
    out.writeInt<std::uint8_t>(origin_tag);
    if (origin_tag == 1) out.writeString(kOrigin);
    out.writeString(agent_version);
    out.writeString(caches.path().string());
    out.writeString("com.velunor.tests");
    out.writeInt<std::int32_t>(platform);
    for (int absent = 0; absent < 3; ++absent) out.writeTag(false);
    BoundaryConverter<CoreLinks>::write(CoreLinks{}, out);
    out.writeTag(false);
    out.writeTag(false);
    if (surplus) out.writeInt<std::uint8_t>(0);
    return out.bytes();
  };
  struct Case {
    const char* name;
    Bytes config;
  } const cases[] = {
      {"surplus byte", bytes(0, "1.2.3", 1, true)},
      {"option tag 2", bytes(2, "1.2.3", 1, false)},
      {"platform tag 4", bytes(0, "1.2.3", 4, false)},
      {"agent version 1.2", bytes(0, "1.2", 1, false)},
  };
  for (const auto& c : cases) {
    CoreCallStatus status{0, {0, 0, nullptr}};
    const auto handle = velunor_ffi_fn_constructor_core_new(coreBufferFrom(c.config), lowerBuffer(ports()), &status);
    EXPECT_EQ(handle, 0U) << c.name;
    const auto outcome = reported(status);
    EXPECT_EQ(outcome.code, 2) << c.name;
    EXPECT_TRUE(outcome.message.starts_with("Failed to convert arg 'config':")) << c.name << ": " << outcome.message;
    EXPECT_EQ(held<KeySigner>(), 0U) << c.name;
    EXPECT_EQ(held<IdentityProvider>(), 0U) << c.name;
  }
  // The well-formed bytes build.
  CoreCallStatus status{0, {0, 0, nullptr}};
  const auto handle =
      velunor_ffi_fn_constructor_core_new(coreBufferFrom(bytes(0, "1.2.3", 1, false)), lowerBuffer(ports()), &status);
  ASSERT_EQ(status.code, 0) << reported(status).message;
  run(Core::unsafeFromHandle(handle)->shutdownCompleted());
}

TEST_F(CoreFixture, TheStartUpRecordsCrossAsLaidOut) {
  // Every optional field absent: the origin's tag, three strings, the
  // platform, three absent tags, four absent links, the build's tag and the
  // service authority's.
  auto configuration = config(std::nullopt);
  configuration.agentVersion = "1";
  configuration.cachesDirectory = "/c";
  configuration.bundleIdentifier = "b";
  BoundaryWriter out;
  BoundaryConverter<CoreConfig>::write(configuration, out);
  const Bytes expected = {0, 0,   0, 0, 1, '1', 0, 0, 0, 2, '/', 'c', 0, 0, 0,
                          1, 'b', 0, 0, 0, 1,   0, 0, 0, 0, 0,   0,   0, 0, 0};
  EXPECT_EQ(out.bytes(), expected);
  // A test block without its options: the port and six absent tags.
  BoundaryWriter testing;
  BoundaryConverter<CoreTesting>::write(loopback(0x1234), testing);
  EXPECT_EQ(testing.bytes(), (Bytes{0x12, 0x34, 0, 0, 0, 0, 0, 0}));
  // A start error of tag 3 is no case.
  const auto unexpectedCase = [](const Bytes& bytes, auto type) {
    try {
      (void)liftBuffer<decltype(type)>(coreBufferFrom(bytes));
    } catch (const BoundaryInternalError& error) {
      return error.kind() == BoundaryInternalError::Kind::unexpectedEnumCase;
    }
    return false;
  };
  EXPECT_TRUE(unexpectedCase({0, 0, 0, 3}, CoreStartError::Runtime));
  EXPECT_EQ(describe(CoreStartError::Runtime), "VelunorCore.CoreStartError.Runtime");
}

TEST_F(CoreFixture, WithoutClientBuildsAScreensOnlyCore) {
  struct NoFormatter final : Formatter {
    std::string integer(std::int64_t value) override { return std::to_string(value); }
    std::string date(std::int64_t, const DateStyle&) override { return {}; }
    std::int32_t year(std::int64_t) override { return 2026; }
    std::string elapsed(std::uint64_t) override { return {}; }
    std::vector<std::uint32_t> order(const std::vector<std::string>&, const Collation&) override { return {}; }
  };
  struct NoNavigator final : Navigator {
    void navigate(const ShellDestination&) override {}
  };
  struct NoLinks final : LinkOpener {
    void openLink(const std::string&) override {}
  };
  const ScreenPorts screens{std::make_shared<NoFormatter>(), std::make_shared<NoNavigator>(),
                            std::make_shared<NoLinks>(), std::nullopt};
  const auto made = Core::withoutClient(CopyPlatform::ios, CoreLinks{}, std::nullopt, screens);
  ASSERT_TRUE(made);
  EXPECT_FALSE((*made)->hasClient());
  EXPECT_FALSE(run((*made)->deviceEnrolled()));
  run((*made)->shutdownCompleted());
}

// ---- Lifecycle ----

TEST_F(CoreFixture, StartAsksTheIdentityEachTimeAndNothingAfterShutdown) {
  const auto core = built(config(kOrigin));
  ASSERT_TRUE(core);
  core->start();
  identity->waitForStateRequests(1);
  core->start();
  identity->waitForStateRequests(2);
  core->shutdown();
  core->start();
  run(core->shutdownCompleted());
  EXPECT_EQ(identity->stateRequests(), 2U);
}

TEST_F(CoreFixture, StartingTwiceRestoresThePolicyOnceUnlessTheKeyWasLocked) {
  // A restore reads the policy's witness beside the device key ("load"),
  // then the device's identity, which makes the key and stores it.
  struct Case {
    const char* name;
    bool locked;
    std::vector<std::string> calls;
  } const cases[] = {
      {"signed in", false, {"load", "load", "add"}},
      // A locked key leaves the policy unstarted: the next start restores.
      {"witness locked at first", true, {"load", "load", "load", "add"}},
  };
  for (const auto& c : cases) {
    signer = std::make_shared<P256KeySigner>();
    store = std::make_shared<MemorySecureStore>();
    identity = std::make_shared<ScriptedIdentity>();
    if (c.locked) store->failNext("load", SecureStoreFailure::Locked);
    const auto core = built(config(kOrigin));
    ASSERT_TRUE(core) << c.name;
    core->start();
    identity->waitForStateRequests(1);
    if (c.locked) {
      store->waitForCalls("load", 1);
    } else {
      store->waitForCalls("add", 1);
    }
    // The policy state runs its steps in order: a second restore would
    // follow the first one.
    core->start();
    identity->waitForStateRequests(2);
    if (c.locked) store->waitForCalls("add", 1);
    run(core->shutdownCompleted());
    EXPECT_EQ(identity->stateRequests(), 2U) << c.name;
    EXPECT_EQ(store->calls(), c.calls) << c.name;
  }
}

TEST_F(CoreFixture, ShutdownCompletesForEveryWaiterBeforeAndAfterShutdown) {
  const auto core = built(config(kOrigin));
  ASSERT_TRUE(core);
  boost::asio::io_context context;
  std::vector<std::future<void>> waiters;
  for (int task = 0; task < 3; ++task) {
    waiters.push_back(boost::asio::co_spawn(context, core->shutdownCompleted(), boost::asio::use_future));
  }
  context.run();
  for (auto& waiter : waiters) waiter.get();
  core->shutdown();
  core->shutdown();
  run(core->shutdownCompleted());
  EXPECT_FALSE(run(core->deviceEnrolled()));
}

TEST_F(CoreFixture, IdentityRepliesAnsweredLaterDroppedOrTooLate) {
  identity->holdAnswers();
  const auto core = built(config(kOrigin));
  ASSERT_TRUE(core);
  // Answered later, from another thread.
  core->start();
  identity->waitForStateRequests(1);
  auto first = identity->takeHeld();
  ASSERT_EQ(first.size(), 1U);
  EXPECT_FALSE(first[0]->isCancelled());
  std::thread([reply = first[0]] { reply->finish(VelunorShellSupport::IdentityState::signedIn); }).join();
  EXPECT_TRUE(first[0]->isCancelled());
  first.clear();
  // Dropped unanswered: the core reads it as signed out.
  core->start();
  identity->waitForStateRequests(2);
  identity->takeHeld().clear();
  // Kept until the core stopped waiting: the answer no longer counts.
  core->start();
  identity->waitForStateRequests(3);
  auto late = identity->takeHeld();
  ASSERT_EQ(late.size(), 1U);
  run(core->shutdownCompleted());
  late[0]->finish(VelunorShellSupport::IdentityState::signedIn);
  EXPECT_TRUE(late[0]->isCancelled());
}

TEST_F(CoreFixture, RegistrationChangedRefusesAByteThatIsNoBoolean) {
  const auto core = built(config(kOrigin));
  ASSERT_TRUE(core);
  CoreCallStatus status{0, {0, 0, nullptr}};
  velunor_ffi_fn_method_core_registration_changed(core->boundaryCloneHandle(), 2, &status);
  const auto outcome = reported(status);
  EXPECT_EQ(outcome.code, 2);
  EXPECT_TRUE(outcome.message.starts_with("Failed to convert arg 'signed_out':")) << outcome.message;
  core->registrationChanged(true);
  core->signedOut();
  run(core->shutdownCompleted());
}

TEST_F(CoreFixture, PortsLentToTheCoreComeBackWhenItGoes) {
  {
    const auto core = built(config(kOrigin));
    ASSERT_TRUE(core);
    EXPECT_EQ(held<KeySigner>(), 1U);
    EXPECT_EQ(held<SecureStore>(), 1U);
    EXPECT_EQ(held<IdentityProvider>(), 1U);
    EXPECT_EQ(held<BackupExclusion>(), 1U);
    run(core->shutdownCompleted());
  }
  EXPECT_EQ(held<KeySigner>(), 0U);
  EXPECT_EQ(held<SecureStore>(), 0U);
  EXPECT_EQ(held<IdentityProvider>(), 0U);
  EXPECT_EQ(held<BackupExclusion>(), 0U);
}

// A task waiting on the shell keeps what it was lent until it is aborted,
// on a core thread: letting go of the core's last handle returns only once
// that has happened.
TEST_F(CoreFixture, LettingGoOfTheLastHandleReturnsOnceTheCoresTasksReleasedTheShellsPorts) {
  identity->holdAnswers();
  auto core = built(config(kOrigin));
  ASSERT_TRUE(core);
  core->start();
  identity->waitForStateRequests(1);
  // Kept unanswered: the identity request's task waits on, holding the port.
  const auto unanswered = identity->takeHeld();
  ASSERT_EQ(unanswered.size(), 1U);
  ASSERT_EQ(held<IdentityProvider>(), 1U);
  core.reset();
  EXPECT_EQ(held<IdentityProvider>(), 0U);
  EXPECT_EQ(held<SecureStore>(), 0U);
  EXPECT_EQ(held<KeySigner>(), 0U);
  EXPECT_EQ(held<BackupExclusion>(), 0U);
  EXPECT_TRUE(unanswered[0]->isCancelled());
}

// Let go of on one of its own threads, from inside a call it makes to the
// shell, the core cannot wait for that thread: the call returns, and the
// shell's objects are released all the same once the threads have ended.
TEST_F(CoreFixture, LettingGoOfTheLastHandleOnACoreThreadReturnsAndReleasesThePortsLater) {
  // Set as the identity, the last of what the core holds of this test,
  // goes.
  struct Released {
    std::promise<void> gone;
    ~Released() { gone.set_value(); }
  };
  auto released = std::make_shared<Released>();
  auto identityGone = released->gone.get_future();
  std::promise<void> started;
  std::promise<void> letGo;
  auto letGoReturned = letGo.get_future();
  std::shared_ptr<Core> last;
  identity->holdAnswers();
  identity->onStateRequest([&last, &letGo, released, startReturned = started.get_future().share()] {
    // Not while the test is still inside the core's start.
    startReturned.wait();
    last.reset();
    letGo.set_value();
  });
  released.reset();
  last = built(config(kOrigin));
  ASSERT_TRUE(last);
  identity.reset();
  last->start();
  started.set_value();
  letGoReturned.get();
  identityGone.get();
}

TEST_F(CoreFixture, TheBackupExclusionMarksOnlyDirectoriesUnderItsRoot) {
  ensureBoundaryInitialized();
  // The core's call of the port, which reaches the shell through its proxy.
  const auto excludes = [&](const std::filesystem::path& directory) {
    return coreCall(
        [&](CoreCallStatus* status) {
          return velunor_ffi_fn_method_backupexclusion_exclude_from_backup(
              BoundaryConverter<std::shared_ptr<BackupExclusion>>::lower(exclusion), lowerString(directory.string()),
              status);
        },
        [](std::int8_t raw) { return raw != 0; });
  };
  const TemporaryDirectory elsewhere;
  const auto snapshots = caches.path() / "com.velunor.tests";
  std::filesystem::create_directory(snapshots);
  std::filesystem::create_directory(elsewhere.path() / "snapshots");
  std::ofstream(caches.path() / "file") << "x";
  struct Case {
    const char* name;
    std::filesystem::path directory;
    bool excluded;
  } const cases[] = {
      {"a directory under the root", snapshots, true},
      {"the root itself", caches.path(), true},
      {"a missing directory", caches.path() / "missing", false},
      {"a file", caches.path() / "file", false},
      {"a directory elsewhere", elsewhere.path() / "snapshots", false},
      {"out of the root by dot-dot", snapshots / ".." / ".." / elsewhere.path().filename() / "snapshots", false},
      {"a relative path", "com.velunor.tests", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(excludes(c.directory), c.excluded) << c.name;
    EXPECT_EQ(exclusion->isExcluded(c.directory), c.excluded) << c.name;
  }
  // Marked once each, by the resolved path; the proxies are gone.
  EXPECT_EQ(excludes(caches.path() / "com.velunor.tests" / ".."), true);
  EXPECT_EQ(exclusion->excluded().size(), 2U);
  EXPECT_EQ(held<BackupExclusion>(), 0U);
}

// ---- The keyboard key ----

TEST_F(CoreFixture, KeyboardKeyCallsReportTheKeyAndRefuseOnceShutDown) {
  const auto core = built(config(std::nullopt, loopback(9)));
  ASSERT_TRUE(core);
  const auto unreadable = run(core->registerKeyboardKey(std::make_shared<UnreadableKeyboardKey>()));
  ASSERT_FALSE(unreadable);
  ASSERT_NE(unreadable.error().typed(), nullptr);
  EXPECT_TRUE(std::holds_alternative<KeyboardKeyRegistrationError::Key>(unreadable.error().typed()->value))
      << describe(*unreadable.error().typed());
  // The keyboard key lent for the call came back.
  EXPECT_EQ(held<KeyboardKeySigner>(), 0U);

  core->shutdown();
  const auto cancelled = [](const KeyboardKeyRegistrationError& error) {
    const auto* client = std::get_if<KeyboardKeyRegistrationError::Client>(&error.value);
    return client != nullptr && std::holds_alternative<ClientError::Cancelled>(client->error.value);
  };
  const auto registered = run(core->registerKeyboardKey(std::make_shared<UnreadableKeyboardKey>()));
  ASSERT_FALSE(registered);
  EXPECT_TRUE(cancelled(*registered.error().typed())) << describe(*registered.error().typed());
  const auto revoked = run(core->revokeKeyboardKey());
  ASSERT_FALSE(revoked);
  EXPECT_TRUE(cancelled(*revoked.error().typed())) << describe(*revoked.error().typed());
}

TEST_F(CoreFixture, TheShellsKeyAndStoreServeTheCoresKeyStoreThroughTheBoundary) {
  using VelunorShellSupport::LocalFailure;
  struct Case {
    const char* name;
    std::optional<KeyFailure> create;
    std::optional<SecureStoreFailure> load;
    LocalFailure expected;
  } const cases[] = {
      {"a new key, not enrolled", std::nullopt, std::nullopt, LocalFailure::notEnrolled},
      {"key locked", KeyFailure::Locked, std::nullopt, LocalFailure::deviceKeyLocked},
      {"no key hardware", KeyFailure::Unavailable, std::nullopt, LocalFailure::deviceKeyUnavailable},
      {"store locked", std::nullopt, SecureStoreFailure::Locked, LocalFailure::deviceKeyLocked},
  };
  for (const auto& c : cases) {
    signer = std::make_shared<P256KeySigner>();
    store = std::make_shared<MemorySecureStore>();
    if (c.create) signer->failNext("create", *c.create);
    if (c.load) store->failNext("load", *c.load);
    const auto core = built(config(std::nullopt, loopback(9)));
    ASSERT_TRUE(core) << c.name;
    // Revoking needs the device proof: the key store makes the key first.
    const auto revoked = run(core->revokeKeyboardKey());
    ASSERT_FALSE(revoked) << c.name;
    const auto* client = std::get_if<KeyboardKeyRegistrationError::Client>(&revoked.error().typed()->value);
    ASSERT_NE(client, nullptr) << c.name << ": " << describe(*revoked.error().typed());
    const auto* local = std::get_if<ClientError::Local>(&client->error.value);
    ASSERT_NE(local, nullptr) << c.name << ": " << describe(*revoked.error().typed());
    EXPECT_EQ(local->failure, c.expected) << c.name;
    if (!c.create && !c.load) {
      // The key store's order: read the item, make a key and check its
      // signature (the core verifies what the shell signed), store it.
      EXPECT_EQ(store->calls(), (std::vector<std::string>{"load", "add"}));
      EXPECT_EQ(signer->calls(), (std::vector<std::string>{"isAvailable", "create", "sign"}));
    }
    run(core->shutdownCompleted());
  }
  // The last core made its key and kept it: the store holds the sealed
  // record, and the signer restores the key it made.
  ASSERT_EQ(store->calls().front(), "load");
  const auto made = signer->create();
  ASSERT_TRUE(made);
  EXPECT_EQ(signer->restore(made->sealed).value(), made->publicKeyX963);
  const Bytes message = {'p', 'r', 'o', 'o', 'f'};
  EXPECT_TRUE(verifiesP256(made->publicKeyX963, message, signer->sign(made->sealed, message).value()));
  EXPECT_FALSE(
      verifiesP256(made->publicKeyX963, {'o', 't', 'h', 'e', 'r'}, signer->sign(made->sealed, message).value()));
}

TEST_F(CoreFixture, AKeyboardKeyThatAnswersReachesTheDeviceProofFirst) {
  const auto core = built(config(std::nullopt, loopback(9)));
  ASSERT_TRUE(core);
  const auto registered = run(core->registerKeyboardKey(std::make_shared<P256KeyboardKey>()));
  ASSERT_FALSE(registered);
  const auto* client = std::get_if<KeyboardKeyRegistrationError::Client>(&registered.error().typed()->value);
  ASSERT_NE(client, nullptr) << describe(*registered.error().typed());
  const auto* local = std::get_if<ClientError::Local>(&client->error.value);
  ASSERT_NE(local, nullptr) << describe(*registered.error().typed());
  EXPECT_EQ(local->failure, VelunorShellSupport::LocalFailure::notEnrolled);
  const auto calls = signer->calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "create"), calls.end());
  EXPECT_TRUE(store->item().has_value());
  run(core->shutdownCompleted());
}

// ---- The test clocks ----

TEST_F(CoreFixture, TestClocksAreDrivenThroughTheBoundaryAndServeATestCore) {
  const auto clock = TestClock::new_();
  EXPECT_EQ(clock->now(), 0.0);
  clock->advance(0.0);
  EXPECT_EQ(clock->now(), 0.0);
  clock->advance(1.5);
  EXPECT_EQ(clock->now(), 1.5);
  EXPECT_EQ(clock->pendingSleepers(), 0U);
  const auto wall = TestWallClock::new_(-5);
  wall->set(1'700'000'000'000);

  auto testing = loopback(9);
  testing.clock = TestClockMode{TestClockMode::manual{clock}};
  testing.wall = wall;
  testing.wallTimeMs = 1;
  testing.proofTimestamp = 1'700'000'000;
  const auto core = built(config(std::nullopt, testing));
  ASSERT_TRUE(core);
  EXPECT_TRUE(core->hasClient());
  run(core->shutdownCompleted());
}

// ---- Doubles ----

// What code that only calls the core sees of it: whether it can reach the
// server, and the phone keyboard's key once registered.
std::string keyboardKeyOf(const CoreProtocol& core, const std::shared_ptr<KeyboardKeySigner>& key) {
  if (!core.hasClient()) return "no client";
  const auto registered = run(core.registerKeyboardKey(key));
  return registered ? *registered : describe(*registered.error().typed());
}

// A stand-in written against the protocol alone.
class RegisteringCore final : public CoreProtocol {
 public:
  std::optional<std::shared_ptr<CoreAccount>> account() const override { return std::nullopt; }
  std::optional<std::shared_ptr<CoreApplicationPolicy>> applicationPolicy() const override { return std::nullopt; }
  std::optional<std::shared_ptr<CoreDictation>> dictation() const override { return std::nullopt; }
  std::optional<std::shared_ptr<CoreDictionary>> dictionary() const override { return std::nullopt; }
  std::optional<std::shared_ptr<CorePreferences>> preferences() const override { return std::nullopt; }
  std::optional<std::shared_ptr<CoreReliability>> reliability() const override { return std::nullopt; }
  boost::asio::awaitable<bool> deviceEnrolled() const override { co_return true; }
  bool hasClient() const override { return true; }
  boost::asio::awaitable<std::expected<std::string, BoundaryError<KeyboardKeyRegistrationError>>> registerKeyboardKey(
      std::shared_ptr<KeyboardKeySigner>) const override {
    co_return "SHA256:double";
  }
  void registrationChanged(bool) const override {}
  boost::asio::awaitable<std::expected<void, BoundaryError<KeyboardKeyRegistrationError>>> revokeKeyboardKey()
      const override {
    co_return std::expected<void, BoundaryError<KeyboardKeyRegistrationError>>();
  }
  void shutdown() const override {}
  boost::asio::awaitable<void> shutdownCompleted() const override { co_return; }
  void signedOut() const override {}
  void start() const override {}
  std::optional<std::shared_ptr<CoreTestingDevices>> testingDevices() const override { return std::nullopt; }
  // A core without screens.
  std::optional<std::shared_ptr<AccountScreen>> accountScreen() const override { return std::nullopt; }
  std::optional<std::shared_ptr<BarScreen>> barScreen(const BarScreenPorts&) const override { return std::nullopt; }
  std::optional<std::shared_ptr<DictionaryScreen>> dictionaryScreen() const override { return std::nullopt; }
  std::optional<std::shared_ptr<HomeScreen>> homeScreen() const override { return std::nullopt; }
  std::optional<std::shared_ptr<KeyboardScreen>> keyboardScreen(const KeyboardScreenPorts&,
                                                                const KeyboardFacts&) const override {
    return std::nullopt;
  }
  void localPreferencesChanged(const LocalPreferencesSnapshot&) const override {}
  void localeChanged() const override {}
  std::optional<std::shared_ptr<MicrophoneInputsScreen>> microphoneInputsScreen(
      const MicrophoneInputsHost&, const MicrophoneInputsPorts&) const override {
    return std::nullopt;
  }
  std::optional<std::shared_ptr<ProblemReportScreen>> problemReportScreen() const override { return std::nullopt; }
  std::optional<std::shared_ptr<ScratchScreen>> scratchScreen(const std::shared_ptr<ScratchSheet>&) const override {
    return std::nullopt;
  }
  std::optional<std::shared_ptr<ServiceScreen>> serviceScreen() const override { return std::nullopt; }
  std::optional<std::shared_ptr<SettingsScreen>> settingsScreen(
      const SettingsPorts&, const std::optional<std::shared_ptr<MicrophoneInputsScreen>>&,
      const SettingsPane&) const override {
    return std::nullopt;
  }
  std::optional<std::shared_ptr<SetupScreen>> setupScreen(const std::vector<SetupStepKind>&,
                                                          const SetupScreenPorts&) const override {
    return std::nullopt;
  }
  std::optional<std::shared_ptr<SnippetsScreen>> snippetsScreen() const override { return std::nullopt; }
  std::optional<std::shared_ptr<TemplatesScreen>> templatesScreen(const std::shared_ptr<AppChooser>&,
                                                                  const std::shared_ptr<AppNames>&) const override {
    return std::nullopt;
  }
  std::expected<ScreenCatalogue, BoundaryError<CatalogueError>> testingScreenCatalogue(
      const ScreenName&, const std::vector<std::uint8_t>&) const override {
    return std::unexpected(BoundaryError<CatalogueError>(CatalogueError::NotTesting));
  }
  std::expected<std::vector<ScreenVisibleEntry>, BoundaryError<CatalogueError>> testingScreenVisibleCatalogue(
      const ScreenName&, const std::vector<std::uint8_t>&) const override {
    return std::unexpected(BoundaryError<CatalogueError>(CatalogueError::NotTesting));
  }
  std::expected<ScreenVisibleEntry, BoundaryError<CatalogueError>> testingMicrophoneVisible(
      const std::string&, const MicrophoneInputsState&) const override {
    return std::unexpected(BoundaryError<CatalogueError>(CatalogueError::NotTesting));
  }
};

// A stand-in derived from the wrapper, without a core behind it: it
// replaces one operation.
class ClientLessCore final : public Core {
 public:
  ClientLessCore() : Core(NoHandle{}) {}
  bool hasClient() const override { return false; }
};

TEST_F(CoreFixture, DoublesStandInForTheCoreWhereverItsProtocolIsHeld) {
  const auto key = std::make_shared<UnreadableKeyboardKey>();
  EXPECT_EQ(keyboardKeyOf(RegisteringCore(), key), "SHA256:double");
  {
    // Released without a call to the core: it names no core object.
    const std::shared_ptr<CoreProtocol> stand_in = std::make_shared<ClientLessCore>();
    EXPECT_EQ(keyboardKeyOf(*stand_in, key), "no client");
  }
  // The wrapper held as its protocol calls the core.
  const auto core = built(config(std::nullopt, loopback(9)));
  ASSERT_TRUE(core);
  EXPECT_EQ(keyboardKeyOf(*core, key), "VelunorCore.KeyboardKeyRegistrationError.Key");
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing
