#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velunor/client/testing/test_p256_key.hpp"
#include "velunor/client/identity/key_signer.hpp"
#include "velunor/client/identity/secure_store.hpp"

namespace velunor::client::testing {

// The port calls of one test, in order, as "KeySigner::create" and the like.
using CallLog = std::shared_ptr<std::vector<std::string>>;

// A key signer over real OpenSSL P-256 keys. Blobs are "blob-1", "blob-2", ...
// Each operation can be made to fail (or throw) on its next calls.
class InMemoryKeySigner final : public identity::KeySigner {
 public:
  explicit InMemoryKeySigner(CallLog log) : log_(std::move(log)) {}

  bool available = true;
  bool needs_blob = false;
  // Signatures are made by this key instead of the blob's own.
  std::optional<TestP256Key> impostor;

  void fail_next(const std::string& operation, identity::KeyFailure failure) {
    failures_[operation].push_back(failure);
  }
  void throw_next(const std::string& operation) { throws_.insert(operation); }
  // The key inside the blob is lost: restore and sign give Unrecoverable.
  void lose(const protocol::Secret& blob) { keys_.erase(name_of(blob.bytes())); }
  bool holds(const protocol::Secret& blob) const { return keys_.contains(name_of(blob.bytes())); }
  std::size_t live_keys() const { return keys_.size(); }
  // The n-th blob this signer makes.
  static std::vector<std::uint8_t> blob_named(int number);

  bool is_available() override;
  std::expected<identity::SealedKey, identity::KeyFailure> create() override;
  std::expected<std::vector<std::uint8_t>, identity::KeyFailure> restore(std::span<const std::uint8_t> sealed) override;
  std::expected<std::vector<std::uint8_t>, identity::KeyFailure> sign(std::span<const std::uint8_t> sealed,
                                                                      std::span<const std::uint8_t> message) override;
  std::expected<void, identity::KeyFailure> discard(std::span<const std::uint8_t> sealed) override;
  bool discard_needs_blob() override;

 private:
  std::optional<identity::KeyFailure> enter(const std::string& operation);
  static std::string name_of(std::span<const std::uint8_t> blob) { return {blob.begin(), blob.end()}; }

  CallLog log_;
  int made_ = 0;
  // By blob, as text.
  std::map<std::string, TestP256Key> keys_;
  std::map<std::string, std::deque<identity::KeyFailure>> failures_;
  std::set<std::string> throws_;
};

// A secure store holding at most one item in memory.
class InMemorySecureStore final : public identity::SecureStore {
 public:
  explicit InMemorySecureStore(CallLog log) : log_(std::move(log)) {}

  std::optional<std::vector<std::uint8_t>> item;
  // `hook` runs before the named operation's next call (another writer, say).
  // Work a test left running may still call the store while the test sets or
  // clears hooks, so they are kept under a lock.
  void before(const std::string& operation, std::function<void()> hook);
  void clear_hooks();

  void fail_next(const std::string& operation, identity::SecureStoreFailure failure) {
    failures_[operation].push_back(failure);
  }
  std::string text() const { return item ? std::string(item->begin(), item->end()) : std::string(); }

  std::expected<std::optional<std::vector<std::uint8_t>>, identity::SecureStoreFailure> load(
      std::uint32_t maximum_bytes) override;
  std::expected<void, identity::SecureStoreFailure> add(std::span<const std::uint8_t> bytes) override;
  std::expected<void, identity::SecureStoreFailure> replace(std::span<const std::uint8_t> bytes) override;
  std::expected<void, identity::SecureStoreFailure> remove() override;

 private:
  std::optional<identity::SecureStoreFailure> enter(const std::string& operation);

  CallLog log_;
  std::map<std::string, std::deque<identity::SecureStoreFailure>> failures_;
  std::mutex hooks_mutex_;
  std::map<std::string, std::function<void()>> hooks_;  // guarded by hooks_mutex_
};

}  // namespace velunor::client::testing
