#pragma once

// The platform-support coordinator, the caching and platform control clients
// and the device credentials over the real pipeline to a scripted loopback
// control API, the real snapshot cache in a temporary directory, and the
// real application policy state and access.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "client_test_support.hpp"
#include "policy/application_policy_inner.hpp"
#include "policy/platform_support_inner.hpp"
#include "support/bootstrap_samples.hpp"
#include "support/cache_harness.hpp"
#include "support/control_fixture.hpp"
#include "support/gate.hpp"
#include "velunor/client/testing/scripted_control_api.hpp"
#include "velunor/client/caching_control/caching_control.hpp"
#include "velunor/client/caching_control/platform_control.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/policy/platform_support.hpp"

namespace velunor::client::testing {

struct PlatformHarness : ControlHarness {
  using State = policy::PlatformSupportCoordinator::Inner::State;
  static constexpr std::string_view kBootstrap = "/v1/bootstrap";
  static constexpr std::string_view kPreferences = "/v1/preferences";

  static snapshots::PolicyClientMetadata metadata() {
    return *snapshots::PolicyClientMetadata::make(
        *protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.2.3")),
        protocol::generated::Platform::macos, 1);
  }

  // This device as a bootstrap lists it.
  std::string self_device(std::string_view platform = "macos", std::string_view status = "active") const {
    std::string json = bootstrap_samples::device(device_id().text(), platform);
    if (status == "revoked") {
      json.replace(json.find(R"("active")"), 8, R"("revoked")");
      json.insert(json.size() - 1, R"(,"revokedAt":"2024-05-02T09:30:00Z")");
    }
    return json;
  }
  // A platform-form answer listing this device, with preferences at revision
  // 7 and the capabilities given.
  std::string platform_answer(std::string_view capabilities = bootstrap_samples::kCapabilities,
                              std::string_view device = {}) const {
    const std::string listed = device.empty() ? self_device() : std::string(device);
    return bootstrap_samples::body("[" + listed + "]",
                                   R"(,"policyContract":"api-policy-2")" + std::string(capabilities));
  }
  std::string legacy_answer() const { return bootstrap_samples::body("[" + self_device() + "]"); }
  static HttpReply ok(std::string body) { return HttpReply::with_status(200, std::move(body)); }
  static HttpReply refused(std::string_view field, std::string_view rule = "format") {
    return HttpReply::with_status(422, R"({"_tag":"ValidationFailed","field":")" + std::string(field) +
                                           R"(","rule":")" + std::string(rule) + "\"}");
  }

  // A copy of the coordinator's state, without its discovery.
  State fields() {
    return support.inner()->with_state([](State& s) {
      State copy;
      copy.known_revision = s.known_revision;
      copy.recovery = s.recovery;
      copy.snapshot = s.snapshot;
      copy.identity = s.identity;
      copy.user_id = s.user_id;
      copy.generation = s.generation;
      copy.intents_refused = s.intents_refused;
      copy.request_writing_tone_presets = s.request_writing_tone_presets;
      copy.route = s.route;
      copy.support = s.support;
      return copy;
    });
  }
  // Waits until `readers` readers wait on the discovery in flight.
  void wait_for_readers(std::size_t readers) {
    wait_until([&] {
      return support.inner()->with_state([&](State& s) {
        // The state keeps a receiver of its own.
        return s.discovery && s.discovery->receiver.receiver_count() == readers + 1;
      });
    });
  }
  bool discovery_in_flight() {
    return support.inner()->with_state([](State& s) { return s.discovery.has_value(); });
  }

  // Answers every bootstrap with the managed platform answer.
  void answer_managed() {
    api.on("GET", kBootstrap, [this](const RecordedRequest&) { return ok(platform_answer()); });
  }

  using ControlHarness::run;
  void run(boost::asio::awaitable<void> task) { async::spawned(runtime->handle().executor(), std::move(task)).get(); }

  template <class T>
  T finished(boost::asio::awaitable<T> call) {
    return testing::run(held(std::move(call))).value();
  }

  // A managed discovery, then the bootstrap answers are counted afresh.
  void discover_managed() {
    answer_managed();
    const auto read = finished(support.read());
    ASSERT_TRUE(read) << read.error();
  }

  static void wait_until(const std::function<bool()>& condition) { testing::wait_until(condition); }

  TemporaryDirectory root;
  std::shared_ptr<cache::FileSnapshotStore> files =
      *cache::FileSnapshotStore::make(root.path(), "com.velunor.tests", std::make_shared<cache::BackupExclusion>());
  std::shared_ptr<WatchedStore> watched = std::make_shared<WatchedStore>(files);
  std::shared_ptr<async::TestWallClock> wall = std::make_shared<async::TestWallClock>(CacheHarness::kNow);
  std::shared_ptr<async::TestClock> monotonic = std::make_shared<async::TestClock>();
  std::shared_ptr<CountingKeys> keys = std::make_shared<CountingKeys>(store);
  std::shared_ptr<policy::ApplicationPolicyAccess> access = policy::ApplicationPolicyAccess::make(wall);
  cache::SnapshotCache cache = [this] {
    auto builder = cache::SnapshotCache::builder(watched, keys, runtime->handle());
    builder.clock(wall).monotonic(monotonic).witness(store);
    return std::move(builder).build();
  }();
  policy::ApplicationPolicyState state = policy::ApplicationPolicyState::make(policy::ApplicationPolicyState::Parts{
      .access = access,
      .origin = configuration().origin,
      .device_keys = keys,
      .witness_store = store,
      .cache = cache,
      .metadata = metadata(),
      .clock = wall,
      .runtime = runtime->handle(),
  });
  ScriptedControlApi api{server};
  policy::PlatformSupportCoordinator support =
      policy::PlatformSupportCoordinator::make(client, metadata(), provider, keys, state, runtime->handle());
  credentials::DeviceCredentials credentials = credentials::DeviceCredentials(keys, provider, cache)
                                                   .with_platform_support(support)
                                                   .with_application_policy(state);
  caching_control::CachingControlClient caching{client, cache, credentials};
  caching_control::PlatformControlClient platform{caching, support};
};

struct PlatformFixture : ::testing::Test, PlatformHarness {};

}  // namespace velunor::client::testing
