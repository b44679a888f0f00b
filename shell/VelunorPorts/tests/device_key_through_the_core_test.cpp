// The core's device key store over these adapters, the simulated keyrings:
// a first core makes the key and stores its record, a second
// restores it; every signature checks against the public key recorded.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <mutex>

#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorPlatform/Simulated/memory_secret_store.hpp"
#include "VelunorPlatform/Simulated/real_files.hpp"
#include "VelunorPorts/keyring_secure_store.hpp"
#include "VelunorPorts/sealed_key_signer.hpp"
#include "VelunorShellPorts/caches_backup_exclusion.hpp"
#include "support/p256_check.hpp"

namespace VelunorPorts::device_key_through_the_core_test {

namespace fs = std::filesystem;
using namespace VelunorCore;
using VelunorShellSupport::IdentityFailure;
using VelunorShellSupport::IdentityState;
using Bytes = std::vector<std::uint8_t>;

template <typename T>
T run(boost::asio::awaitable<T> call) {
  boost::asio::io_context context;
  auto result = boost::asio::co_spawn(context, std::move(call), boost::asio::use_future);
  context.run();
  return result.get();
}

// Nobody is signed in, and every request says so at once.
class SignedOut final : public IdentityProvider {
 public:
  void accessToken(const std::shared_ptr<TokenReply>& reply) override { reply->fail(IdentityFailure::signedOut); }
  void refreshedAccessToken(const std::shared_ptr<TokenReply>& reply) override {
    reply->fail(IdentityFailure::signedOut);
  }
  void state(const std::shared_ptr<IdentityStateReply>& reply) override { reply->finish(IdentityState::signedOut); }
  void signOut(const std::shared_ptr<DoneReply>& reply) override { reply->finish(); }
  void accountEmail(const std::shared_ptr<EmailReply>& reply) override { reply->finish(std::nullopt); }
  void signIn(const BrowserRoute&, const std::shared_ptr<DoneReply>& reply) override {
    reply->fail(IdentityFailure::unavailable);
  }
  void startEmailCode(const std::string&, const std::shared_ptr<ChallengeReply>& reply) override {
    reply->fail(IdentityFailure::unavailable);
  }
  void verifyEmailCode(const std::string&, const std::shared_ptr<IdentityChallenge>&,
                       const std::shared_ptr<DoneReply>& reply) override {
    reply->fail(IdentityFailure::unavailable);
  }
  void resendEmailCode(const std::shared_ptr<IdentityChallenge>&, const std::shared_ptr<DoneReply>& reply) override {
    reply->fail(IdentityFailure::unavailable);
  }
  void socialProviders(const std::shared_ptr<SocialReply>& reply) override { reply->finish(false, false); }
};

// The device key's signer, keeping each message and the signature it made.
class RecordingSigner final : public KeySigner {
 public:
  explicit RecordingSigner(std::shared_ptr<KeySigner> inner) : inner_(std::move(inner)) {}
  bool isAvailable() override { return inner_->isAvailable(); }
  std::expected<SealedKey, BoundaryError<KeyFailure>> create() override { return inner_->create(); }
  std::expected<Bytes, BoundaryError<KeyFailure>> restore(const Bytes& sealed) override {
    return inner_->restore(sealed);
  }
  std::expected<Bytes, BoundaryError<KeyFailure>> sign(const Bytes& sealed, const Bytes& message) override {
    auto signature = inner_->sign(sealed, message);
    std::lock_guard lock(mutex_);
    if (signature) signed_.emplace_back(message, *signature);
    return signature;
  }
  std::expected<void, BoundaryError<KeyFailure>> discard(const Bytes& sealed) override {
    return inner_->discard(sealed);
  }
  bool discardNeedsBlob() override { return inner_->discardNeedsBlob(); }

  std::vector<std::pair<Bytes, Bytes>> signatures() const {
    std::lock_guard lock(mutex_);
    return signed_;
  }

 private:
  std::shared_ptr<KeySigner> inner_;
  mutable std::mutex mutex_;
  std::vector<std::pair<Bytes, Bytes>> signed_;
};

std::optional<Bytes> base64urlDecoded(std::string_view text) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  Bytes out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const auto value = alphabet.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

// The public key in the core's stored record.
std::optional<Bytes> recordedPublicKey(const VelunorPlatform::Simulated::MemorySecretStore& keyring) {
  const auto items = keyring.secrets();
  if (items.size() != 1) return std::nullopt;
  const std::string record(items.front().bytes.begin(), items.front().bytes.end());
  constexpr std::string_view opening = "\"publicKey\":\"";
  const auto start = record.find(opening);
  if (start == std::string::npos) return std::nullopt;
  const auto first = start + opening.size();
  return base64urlDecoded(std::string_view(record).substr(first, record.find('"', first) - first));
}

struct ThroughTheCore : ::testing::Test {
  ThroughTheCore() {
    std::string pattern = (fs::temp_directory_path() / "velunor-ports-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    caches = pattern;
  }
  ~ThroughTheCore() override {
    std::error_code ignored;
    fs::remove_all(caches, ignored);
  }

  // A core with a client to a closed loopback port, over new adapters of
  // the same keyrings; what revoking the keyboard key (which
  // needs the device proof first) failed with.
  std::optional<VelunorShellSupport::LocalFailure> revokeOnce() {
    const CoreConfig config{std::nullopt,        "1.2.3",
                            caches.string(),     "com.velunor.tests",
                            CopyPlatform::macos, CoreTesting{9, {}, {}, {}, {}, {}, {}},
                            std::nullopt,        std::nullopt,
                            CoreLinks{},         std::nullopt,
                            std::nullopt};
    auto item = VelunorIntegrations::KeyringItemStore::make(items, "com.velunor.tests", "https://api.velunor.test");
    EXPECT_TRUE(item);
    const PlatformPorts ports{signer,
                              std::make_shared<KeyringSecureStore>(std::move(*item)),
                              std::make_shared<SignedOut>(),
                              std::make_shared<VelunorShellPorts::CachesBackupExclusion>(files),
                              std::nullopt,
                              std::nullopt};
    auto made = Core::new_(config, ports);
    if (!made) {
      ADD_FAILURE() << "the core was refused";
      return std::nullopt;
    }
    const auto core = std::move(*made);
    const auto revoked = run(core->revokeKeyboardKey());
    run(core->shutdownCompleted());
    if (revoked) return std::nullopt;
    const auto* client = std::get_if<KeyboardKeyRegistrationError::Client>(&revoked.error().typed()->value);
    if (client == nullptr) return std::nullopt;
    const auto* local = std::get_if<ClientError::Local>(&client->error.value);
    if (local == nullptr) return std::nullopt;
    return local->failure;
  }

  fs::path caches;
  // The keyring that keeps the core's record, and the one that keeps the
  // key sealing the device key: apart, so that each fails on its own.
  VelunorPlatform::Simulated::MemorySecretStore items;
  VelunorPlatform::Simulated::MemorySecretStore sealing;
  VelunorPlatform::Simulated::RealFiles files;
  std::shared_ptr<RecordingSigner> signer = std::make_shared<RecordingSigner>(
      std::make_shared<SealedKeySigner>(VelunorIntegrations::SoftwareSealer(sealing)));

  static std::vector<std::string> kinds(const VelunorPlatform::Simulated::MemorySecretStore& keyring) {
    std::vector<std::string> made;
    for (const auto& call : keyring.calls()) made.push_back(call.kind);
    return made;
  }
};

TEST_F(ThroughTheCore, TheKeyIsMadeStoredRestoredAndSignsForTheRecordedPublicKey) {
  // Made, checked by the core and stored: only enrolment is missing.
  EXPECT_EQ(revokeOnce(), VelunorShellSupport::LocalFailure::notEnrolled);
  EXPECT_EQ(kinds(items), (std::vector<std::string>{"find", "store"}));
  // The first wrapping key looked for, kept and read back; then the key
  // checked by restoring it from its blob.
  EXPECT_EQ(kinds(sealing), (std::vector<std::string>{"find", "store", "find", "find"}));
  const auto publicKey = recordedPublicKey(items);
  ASSERT_TRUE(publicKey);
  ASSERT_EQ(publicKey->size(), 65U);

  // The next core finds the record and restores its key.
  EXPECT_EQ(revokeOnce(), VelunorShellSupport::LocalFailure::notEnrolled);
  EXPECT_EQ(kinds(items).size(), 3U);
  // Restored, then restored again to sign.
  EXPECT_EQ(kinds(sealing), (std::vector<std::string>{"find", "store", "find", "find", "find", "find"}));
  EXPECT_EQ(recordedPublicKey(items), publicKey);

  const auto signatures = signer->signatures();
  ASSERT_EQ(signatures.size(), 2U);
  for (const auto& [message, signature] : signatures) {
    EXPECT_TRUE(VelunorPlatform::testing::verifiesP256(*publicKey, message, signature));
  }
}

TEST_F(ThroughTheCore, ALockedKeyringReachesTheCoreAsALockedKey) {
  using Kind = VelunorShellSupport::SecretStoreError::Kind;
  sealing.failNext("find", {Kind::locked, "the keyring is locked"});
  EXPECT_EQ(revokeOnce(), VelunorShellSupport::LocalFailure::deviceKeyLocked);
  EXPECT_TRUE(items.secrets().empty());
  items.failNext("find", {Kind::refused, "the unlock dialog was dismissed"});
  EXPECT_EQ(revokeOnce(), VelunorShellSupport::LocalFailure::deviceKeyLocked);
  sealing.setReachable(false);
  EXPECT_EQ(revokeOnce(), VelunorShellSupport::LocalFailure::deviceKeyUnavailable);
}

}  // namespace VelunorPorts::device_key_through_the_core_test
