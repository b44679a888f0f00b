// The core's key signer over the device key's sealer and the simulated
// keyring: the forms it hands the core, the failures in the core's order,
// and the blob restored on every call.

#include <gtest/gtest.h>

#include "VelunorPlatform/Simulated/memory_secret_store.hpp"
#include "VelunorPorts/sealed_key_signer.hpp"
#include "support/p256_check.hpp"

namespace VelunorPorts::sealed_key_signer_test {

using VelunorCore::KeyFailure;
using VelunorPlatform::Simulated::MemorySecretStore;
using VelunorPlatform::testing::bytesOf;
using VelunorPlatform::testing::verifiesP256;
using Kind = VelunorShellSupport::SecretStoreError::Kind;

struct SealedKeys : ::testing::Test {
  MemorySecretStore secrets;
  SealedKeySigner signer{VelunorIntegrations::SoftwareSealer(secrets)};

  // The keyring's calls since the mark.
  std::vector<std::string> callsSince(std::size_t mark) const {
    std::vector<std::string> kinds;
    const auto calls = secrets.calls();
    for (auto call = calls.begin() + static_cast<std::ptrdiff_t>(mark); call != calls.end(); ++call)
      kinds.push_back(call->kind);
    return kinds;
  }
};

TEST_F(SealedKeys, HandsTheCoreTheBlobTheX963KeyAndRawSignatures) {
  EXPECT_TRUE(signer.isAvailable());
  const auto made = signer.create();
  ASSERT_TRUE(made);
  ASSERT_EQ(made->publicKeyX963.size(), 65U);
  EXPECT_EQ(made->publicKeyX963.front(), 0x04);
  EXPECT_EQ(signer.restore(made->sealed).value(), made->publicKeyX963);
  const auto message = bytesOf("GET /v1/bootstrap");
  const auto signature = signer.sign(made->sealed, message);
  ASSERT_TRUE(signature);
  EXPECT_EQ(signature->size(), 64U);
  EXPECT_TRUE(verifiesP256(made->publicKeyX963, message, *signature));
  // Each call opened the blob again, with the wrapping key read afresh.
  const auto mark = secrets.calls().size();
  ASSERT_TRUE(signer.sign(made->sealed, message));
  EXPECT_EQ(callsSince(mark), (std::vector<std::string>{"find"}));
}

TEST_F(SealedKeys, DiscardSucceedsWithAnyBytesAndChangesNothing) {
  const auto made = signer.create().value();
  const auto mark = secrets.calls().size();
  EXPECT_TRUE(signer.discard({}));
  EXPECT_TRUE(signer.discard(made.sealed));
  EXPECT_TRUE(callsSince(mark).empty());
  EXPECT_FALSE(signer.discardNeedsBlob());
  EXPECT_TRUE(signer.sign(made.sealed, bytesOf("still signs")));
}

TEST_F(SealedKeys, ABlobThatDoesNotRestoreIsNeverSignedWith) {
  auto blob = signer.create().value().sealed;
  blob.back() ^= 0x80;
  const auto mark = secrets.calls().size();
  const auto signature = signer.sign(blob, bytesOf("m"));
  ASSERT_FALSE(signature);
  ASSERT_NE(signature.error().typed(), nullptr);
  EXPECT_EQ(*signature.error().typed(), KeyFailure::Unrecoverable);
  EXPECT_EQ(callsSince(mark), (std::vector<std::string>{"find"}));
}

TEST_F(SealedKeys, EachMethodAnswersTheKeyringsErrorsAsTheCoresFailures) {
  const auto blob = signer.create().value().sealed;
  const auto failureOf = [](const auto& result) {
    return result ? std::nullopt : std::optional<KeyFailure>(*result.error().typed());
  };
  secrets.failNext("find", {Kind::locked, "locked"});
  EXPECT_EQ(failureOf(signer.create()), KeyFailure::Locked);
  secrets.failNext("find", {Kind::refused, "dismissed"});
  EXPECT_EQ(failureOf(signer.restore(blob)), KeyFailure::Locked);
  secrets.failNext("find", {Kind::failed, "broken"});
  EXPECT_EQ(failureOf(signer.sign(blob, bytesOf("m"))), KeyFailure::Failed);
  // The wrapping key gone: no blob opens again.
  MemorySecretStore other;
  EXPECT_EQ(failureOf(SealedKeySigner(VelunorIntegrations::SoftwareSealer(other)).restore(blob)),
            KeyFailure::Unrecoverable);
  secrets.setReachable(false);
  EXPECT_FALSE(signer.isAvailable());
  EXPECT_EQ(failureOf(signer.create()), KeyFailure::Unavailable);
  EXPECT_EQ(failureOf(signer.restore(blob)), KeyFailure::Unavailable);
  EXPECT_EQ(failureOf(signer.sign(blob, bytesOf("m"))), KeyFailure::Unavailable);
}

}  // namespace VelunorPorts::sealed_key_signer_test
