#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velunor/client/testing/test_p256_key.hpp"
#include "velunor/ffi/generated/client_ports.hpp"
#include "velunor/ffi/generated/core_config.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/ffi/ports/identity_replies.hpp"

// The shell's client ports as a core against a scripted loopback server
// needs them: keys that really sign, a secret store in memory, and an
// identity that is signed in.
namespace velunor::ffi::testing {

// The key hardware as OpenSSL keys; a key's sealed form is its number.
class TestKeys final : public generated::KeySigner {
 public:
  using KeyFailure = client::identity::KeyFailure;
  using SealedKey = client::identity::SealedKey;

  bool is_available() override { return true; }
  std::expected<SealedKey, KeyFailure> create() override {
    std::lock_guard lock(mutex_);
    keys_.push_back(std::make_unique<client::testing::TestP256Key>());
    const auto number = static_cast<std::uint8_t>(keys_.size() - 1);
    return SealedKey{protocol::Secret(std::vector<std::uint8_t>{number}), keys_.back()->public_x963()};
  }
  std::expected<std::vector<std::uint8_t>, KeyFailure> restore(const std::vector<std::uint8_t>& sealed) override {
    std::lock_guard lock(mutex_);
    if (sealed.size() != 1 || sealed[0] >= keys_.size()) return std::unexpected(KeyFailure::Unrecoverable);
    return keys_[sealed[0]]->public_x963();
  }
  std::expected<std::vector<std::uint8_t>, KeyFailure> sign(const std::vector<std::uint8_t>& sealed,
                                                            const std::vector<std::uint8_t>& message) override {
    std::lock_guard lock(mutex_);
    if (sealed.size() != 1 || sealed[0] >= keys_.size()) return std::unexpected(KeyFailure::Unrecoverable);
    return keys_[sealed[0]]->sign(message);
  }
  std::expected<void, KeyFailure> discard(const std::vector<std::uint8_t>&) override { return {}; }
  bool discard_needs_blob() override { return false; }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<client::testing::TestP256Key>> keys_;
};

// The one secret item, in memory.
class MemoryStore final : public generated::SecureStore {
 public:
  using SecureStoreFailure = client::identity::SecureStoreFailure;

  std::expected<std::optional<std::vector<std::uint8_t>>, SecureStoreFailure> load(std::uint32_t) override {
    std::lock_guard lock(mutex_);
    return item_;
  }
  std::expected<void, SecureStoreFailure> add(const std::vector<std::uint8_t>& bytes) override {
    std::lock_guard lock(mutex_);
    if (item_) return std::unexpected(SecureStoreFailure::Duplicate);
    item_ = bytes;
    return {};
  }
  std::expected<void, SecureStoreFailure> replace(const std::vector<std::uint8_t>& bytes) override {
    std::lock_guard lock(mutex_);
    if (!item_) return std::unexpected(SecureStoreFailure::Missing);
    item_ = bytes;
    return {};
  }
  std::expected<void, SecureStoreFailure> delete_() override {
    std::lock_guard lock(mutex_);
    item_.reset();
    return {};
  }

 private:
  std::mutex mutex_;
  std::optional<std::vector<std::uint8_t>> item_;
};

// Signed in with a token; sign-out answers as scripted and is counted.
class SignedInIdentity final : public generated::IdentityProvider {
 public:
  std::optional<client::error::IdentityFailure> sign_out_failure;
  std::atomic<int> sign_outs = 0;

  void access_token(const std::shared_ptr<generated::TokenReply>& reply) override { reply->finish("token-1"); }
  void refreshed_access_token(const std::shared_ptr<generated::TokenReply>& reply) override {
    reply->finish("token-2");
  }
  void state(const std::shared_ptr<generated::IdentityStateReply>& reply) override {
    reply->finish(client::signer::IdentityState::signedIn);
  }
  void sign_out(const std::shared_ptr<generated::DoneReply>& reply) override {
    ++sign_outs;
    if (sign_out_failure) {
      reply->fail(*sign_out_failure);
    } else {
      reply->finish();
    }
  }
  // The signed-in account's address; none unless set.
  std::optional<std::string> email;

  void account_email(const std::shared_ptr<generated::EmailReply>& reply) override { reply->finish(email); }
  void sign_in(const features::generated::BrowserRoute&, const std::shared_ptr<generated::DoneReply>&) override {}
  void start_email_code(const std::string&, const std::shared_ptr<generated::ChallengeReply>&) override {}
  void verify_email_code(const std::string&, const std::shared_ptr<generated::IdentityChallenge>&,
                         const std::shared_ptr<generated::DoneReply>&) override {}
  void resend_email_code(const std::shared_ptr<generated::IdentityChallenge>&,
                         const std::shared_ptr<generated::DoneReply>&) override {}
  void social_providers(const std::shared_ptr<generated::SocialReply>&) override {}
};

struct KeepAll final : generated::BackupExclusion {
  bool exclude_from_backup(const std::string&) override { return true; }
};

// The configuration of a desktop core whose client talks to the scripted
// server on `port`, on the instant test clock, with its caches in `caches`.
inline generated::CoreConfig loopback_config(std::uint16_t port, const std::string& caches) {
  generated::CoreTesting testing;
  testing.loopback_port = port;
  testing.clock = generated::TestClockMode{generated::TestClockMode::instant{}};
  return generated::CoreConfig{
      .origin = std::nullopt,
      .agent_version = *protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.2.3")),
      .caches_directory = caches,
      .bundle_identifier = "com.velunor.tests",
      .platform = protocol::copy::CopyPlatform::macos,
      .testing = testing,
      .application_support_directory = std::nullopt,
      .live_tap = std::nullopt,
      .links = {},
      .build = std::nullopt,
      .service_authority = std::nullopt,
  };
}

}  // namespace velunor::ffi::testing
