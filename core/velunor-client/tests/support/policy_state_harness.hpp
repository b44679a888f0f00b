#pragma once

// The application policy state over the real snapshot cache (a file store in
// a temporary directory) and the sealed key store over the in-memory ports,
// as both device key store and witness store. A restart is a new access,
// key store, cache and state over the same ports and directory.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "policy/application_policy_inner.hpp"
#include "support/cache_harness.hpp"
#include "velunor/client/policy/application_policy_state.hpp"

namespace velunor::client::testing {

struct PolicyStateHarness : CacheHarness {
  using Operation = protocol::generated::ApplicationPolicyOperation;
  using Verdict = policy::ApplicationPolicyAccess::Verdict;
  using Inner = policy::ApplicationPolicyState::Inner;

  static inline const std::vector<Operation> kInsert{Operation::directInsert};
  static inline const std::vector<Operation> kReplace{Operation::replaceSelection};
  static inline const std::vector<Operation> kPaste{Operation::clipboardPaste};
  static inline const std::string kEditor = "com.example.editor";

  struct Instance {
    std::shared_ptr<policy::ApplicationPolicyAccess> access;
    std::shared_ptr<identity::SealedDeviceKeyStore> keys;
    cache::SnapshotCache cache;
    policy::ApplicationPolicyState state;

    Inner& inner() const { return *state.inner(); }
    Inner::State fields() const {
      return inner().with_state([](Inner::State& s) {
        Inner::State copy;
        copy.reset_pending = s.reset_pending;
        copy.known_witness = s.known_witness;
        copy.record = s.record;
        copy.identity = s.identity;
        copy.adopted_policy = s.adopted_policy;
        copy.restored = s.restored;
        copy.restrictive = s.restrictive;
        copy.closed = s.closed;
        return copy;
      });
    }
    Verdict verdict(const std::string& application, const std::vector<Operation>& operations = kInsert) const {
      return access->verdict(std::u16string(application.begin(), application.end()), operations);
    }
  };

  static snapshots::PolicyClientMetadata metadata(
      std::string_view agent = "1.4.0", protocol::generated::Platform platform = protocol::generated::Platform::macos) {
    return *snapshots::PolicyClientMetadata::make(
        *protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text(agent)), platform, 1);
  }

  Instance make_instance(std::string_view origin = "https://api.velunor.test") {
    auto access = policy::ApplicationPolicyAccess::make(wall);
    auto keys = fresh_store();
    auto snapshot_cache = [&] {
      auto builder = cache::SnapshotCache::builder(watched, keys, runtime->handle());
      builder.clock(wall).monotonic(monotonic).witness(keys);
      return std::move(builder).build();
    }();
    auto state = policy::ApplicationPolicyState::make(policy::ApplicationPolicyState::Parts{
        .access = access,
        .origin = *config::ApiOrigin::https(origin),
        .device_keys = keys,
        .witness_store = keys,
        .cache = snapshot_cache,
        .metadata = metadata(),
        .clock = wall,
        .runtime = runtime->handle(),
    });
    return Instance{access, keys, snapshot_cache, state};
  }

  // A macOS policy of the client's scope.
  static protocol::generated::ApplicationPolicy policy(std::int64_t revision, const std::vector<std::string>& rules,
                                                       char digest = 'a', std::string_view agent = "1.4.0") {
    return cache_samples::decoded<protocol::generated::ApplicationPolicy>(
        R"({"revision":)" + std::to_string(revision) + R"(,"sourceDigest":")" + std::string(64, digest) +
        R"(","scope":{"platform":"macos","agentVersion":")" + std::string(agent) + R"("},"rules":)" +
        cache_samples::joined(rules) + "}");
  }
  static std::string deny(std::string_view bundle_id, std::string_view operations = R"(["directInsert"])") {
    return cache_samples::denial(cache_samples::mac(bundle_id), operations);
  }
  static protocol::generated::ApplicationPolicy editor_policy(std::int64_t revision = 1, char digest = 'a') {
    return policy(revision, {deny(kEditor)}, digest);
  }

  void start(const Instance& instance) { run(instance.state.start()); }
  void accept(
      const Instance& instance, std::optional<protocol::generated::ApplicationPolicy> given,
      std::function<bool()> authority = [] { return true; }) {
    run(instance.state.accept_authorized(cache_samples::user(), std::move(given), std::move(authority)));
  }
  std::optional<error::ClientError> reset(const Instance& instance, bool retain_witness = true,
                                          std::optional<error::ClientError> teardown_failure = std::nullopt) {
    return run(instance.state.reset(
        [teardown_failure]() -> boost::asio::awaitable<std::expected<void, error::ClientError>> {
          if (teardown_failure) co_return std::unexpected(*teardown_failure);
          co_return std::expected<void, error::ClientError>();
        },
        retain_witness));
  }

  std::optional<identity::ApplicationPolicyWitness> stored_witness() {
    auto read = run(fresh_store()->policy_witness());
    EXPECT_TRUE(read);
    return read ? *read : std::nullopt;
  }
  std::optional<cache::ApplicationPolicyRecord> stored_record() {
    auto bytes = file_content();
    if (!bytes) return std::nullopt;
    auto envelope = cache::SnapshotEnvelope::decode(*bytes);
    if (!envelope) return std::nullopt;
    return envelope->application_policy;
  }
};

struct PolicyStateFixture : ::testing::Test, PolicyStateHarness {};

}  // namespace velunor::client::testing
