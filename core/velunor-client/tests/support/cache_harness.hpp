#pragma once

// A snapshot cache over a real file store in a fresh temporary directory, the
// sealed device key store over the in-memory shell ports, and test clocks.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "cache/turn.hpp"
#include "support/cache_samples.hpp"
#include "support/gate.hpp"
#include "support/identity_fixture.hpp"
#include "support/temporary_directory.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/client/cache/file_store.hpp"
#include "velunor/client/cache/snapshot_cache.hpp"

namespace velunor::client::testing {

// The real store, watched: it counts calls running at once, can change what
// a load reads, and can throw from the next save.
class WatchedStore final : public cache::SnapshotStore {
 public:
  explicit WatchedStore(std::shared_ptr<cache::SnapshotStore> real) : real_(std::move(real)) {}

  std::function<void(std::optional<std::string>&)> alter_load;
  // Runs after every save, whatever its result.
  std::function<void()> after_save;
  std::atomic<bool> throw_on_save{false};
  std::atomic<bool> fail_erase{false};
  std::atomic<int> most_at_once{0};

  std::expected<void, cache::SnapshotStoreFailure> prepare() override {
    return entered([&] { return real_->prepare(); });
  }
  std::expected<std::optional<std::string>, cache::SnapshotStoreFailure> load(std::uint64_t limit) override {
    return entered([&] {
      auto loaded = real_->load(limit);
      if (loaded && alter_load) alter_load(*loaded);
      return loaded;
    });
  }
  std::expected<void, cache::SnapshotStoreFailure> save(std::string_view bytes) override {
    return entered([&] {
      if (throw_on_save.exchange(false)) throw std::runtime_error("save broke");
      auto saved = real_->save(bytes);
      if (after_save) after_save();
      return saved;
    });
  }
  std::expected<void, cache::SnapshotStoreFailure> verify_policy_protection() override {
    return entered([&] { return real_->verify_policy_protection(); });
  }
  std::expected<void, cache::SnapshotStoreFailure> erase() override {
    return entered([&]() -> std::expected<void, cache::SnapshotStoreFailure> {
      if (fail_erase) return std::unexpected(cache::SnapshotStoreFailure::Storage);
      return real_->erase();
    });
  }
  void write_debug(std::ostream& out) const override { out << "WatchedStore"; }

 private:
  template <class F>
  std::invoke_result_t<F&> entered(F f) {
    struct Leave {
      std::atomic<int>& running;
      ~Leave() { running.fetch_sub(1); }
    };
    const int now = running_.fetch_add(1) + 1;
    Leave leave{running_};
    int seen = most_at_once.load();
    while (now > seen && !most_at_once.compare_exchange_weak(seen, now)) {
    }
    return f();
  }

  std::shared_ptr<cache::SnapshotStore> real_;
  std::atomic<int> running_{0};
};

// Counts the identity reads and key destructions of the device key store it
// stands in front of; a destruction can be made to fail, and a hook can run
// before a chosen identity read.
class CountingKeys final : public identity::DeviceKeyStore {
 public:
  explicit CountingKeys(std::shared_ptr<identity::DeviceKeyStore> real) : real_(std::move(real)) {}
  std::atomic<int> identity_reads{0};
  std::atomic<int> destroys{0};
  // Told of every destruction counted, for the tests that wait on them.
  Changes destroyed;

  // Every later destruction fails with this and destroys nothing.
  void fail_destroy(error::ClientError failure) {
    std::lock_guard lock(mutex_);
    destroy_failure_ = std::move(failure);
  }
  // Every later identity read fails with this, without reading.
  void fail_identity(error::ClientError failure) {
    std::lock_guard lock(mutex_);
    identity_failure_ = std::move(failure);
  }
  // Runs `hook` before every destruction.
  void before_destroy(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    destroy_hook_ = std::move(hook);
  }
  // Runs `hook` before the identity read numbered `read` (from 1).
  void before_identity_read(int read, std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_read_ = read;
    hook_ = std::move(hook);
  }

  boost::asio::awaitable<std::expected<identity::LocalDeviceIdentity, error::ClientError>> identity() override {
    const int read = ++identity_reads;
    std::function<void()> hook;
    std::optional<error::ClientError> failure;
    {
      std::lock_guard lock(mutex_);
      if (read == hook_read_) hook = std::move(hook_);
      failure = identity_failure_;
    }
    if (hook) hook();
    if (failure) co_return std::unexpected(*failure);
    auto reading = real_->identity();
    co_return co_await std::move(reading);
  }
  boost::asio::awaitable<std::expected<protocol::generated::DeviceProofSignature, error::ClientError>> sign(
      protocol::proof::DeviceProofRequest request) override {
    return real_->sign(std::move(request));
  }
  boost::asio::awaitable<std::expected<void, error::ClientError>> record_enrollment(
      protocol::generated::DeviceId device_id) override {
    return real_->record_enrollment(std::move(device_id));
  }
  boost::asio::awaitable<std::expected<void, error::ClientError>> destroy() override {
    std::optional<error::ClientError> failure;
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      failure = destroy_failure_;
      hook = destroy_hook_;
    }
    if (hook) hook();
    ++destroys;
    destroyed.notify();
    if (failure) co_return std::unexpected(*failure);
    auto destroying = real_->destroy();
    co_return co_await std::move(destroying);
  }

 private:
  std::shared_ptr<identity::DeviceKeyStore> real_;
  std::mutex mutex_;
  std::optional<error::ClientError> destroy_failure_;
  std::optional<error::ClientError> identity_failure_;
  std::function<void()> destroy_hook_;
  int hook_read_ = 0;
  std::function<void()> hook_;
};

struct CacheHarness : IdentityHarness {
  // 2024-05-18, inside the sample usage period of May 2024.
  static constexpr std::int64_t kNow = 1'716'000'000'000;

  TemporaryDirectory root;
  std::shared_ptr<cache::FileSnapshotStore> files =
      *cache::FileSnapshotStore::make(root.path(), "com.velunor.tests", std::make_shared<cache::BackupExclusion>());
  std::shared_ptr<WatchedStore> watched = std::make_shared<WatchedStore>(files);
  std::shared_ptr<async::TestWallClock> wall = std::make_shared<async::TestWallClock>(kNow);
  std::shared_ptr<async::TestClock> monotonic = std::make_shared<async::TestClock>();
  std::shared_ptr<CountingKeys> keys = std::make_shared<CountingKeys>(store);
  std::filesystem::path file = files->directory() / "snapshot-cache.v1.json";

  using IdentityHarness::run;
  void run(boost::asio::awaitable<void> task) { async::spawned(runtime->handle().executor(), std::move(task)).get(); }

  cache::SnapshotCache make_cache(std::shared_ptr<identity::DeviceKeyStore> device_keys = nullptr,
                                  bool with_witness = true) {
    auto builder = cache::SnapshotCache::builder(watched, device_keys ? device_keys : keys, runtime->handle());
    builder.clock(wall).monotonic(monotonic);
    if (with_witness) builder.witness(store);
    return std::move(builder).build();
  }

  void enroll(const protocol::generated::DeviceId& device_id = cache_samples::device()) {
    ASSERT_TRUE(run(store->record_enrollment(device_id)));
  }

  // A witness in the given state for the sample generation.
  void witness(identity::WitnessState state) {
    const std::string hash(64, 'c');
    const bool record = state == identity::WitnessState::pending || state == identity::WitnessState::committed;
    auto made = identity::ApplicationPolicyWitness::make(
        std::string(cache_samples::kGeneration), state,
        state == identity::WitnessState::inactive ? std::nullopt : std::optional<std::string>(hash),
        record ? std::optional<std::string>(hash) : std::nullopt);
    ASSERT_TRUE(made);
    auto current = run(store->policy_witness());
    ASSERT_TRUE(current);
    ASSERT_TRUE(run(store->write_policy_witness(*made, *current)));
  }

  // Writes the envelope as the cache file, owner-only.
  void write_envelope(const cache::SnapshotEnvelope& envelope) { ASSERT_TRUE(files->save(envelope.canonical_data())); }

  std::optional<std::string> file_content() const { return file_bytes(file); }
};

}  // namespace velunor::client::testing
