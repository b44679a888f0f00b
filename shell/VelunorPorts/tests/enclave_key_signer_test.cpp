// The core's key signer over the simulated secure enclave: the forms it
// hands the core, the failures in the core's order, and the blob restored
// on every call.

#include <gtest/gtest.h>

#include "VelunorPlatform/Simulated/wrapped_key_enclave.hpp"
#include "VelunorPorts/enclave_key_signer.hpp"
#include "support/p256_check.hpp"

namespace VelunorPorts::enclave_key_signer_test {

using VelunorCore::KeyFailure;
using VelunorPlatform::PlatformError;
using VelunorPlatform::Simulated::WrappedKeyEnclave;
using VelunorPlatform::testing::bytesOf;
using VelunorPlatform::testing::verifiesP256;

struct EnclaveKeys : ::testing::Test {
  WrappedKeyEnclave enclave;
  EnclaveKeySigner signer{VelunorIntegrations::SecureEnclaveSealer(enclave)};

  // The enclave's calls since the mark.
  std::vector<std::string> callsSince(std::size_t mark) const {
    const auto calls = enclave.calls();
    return {calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end()};
  }
};

TEST_F(EnclaveKeys, HandsTheCoreTheBlobTheX963KeyAndRawSignatures) {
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
  // Each call opened the blob again.
  const auto mark = enclave.calls().size();
  ASSERT_TRUE(signer.sign(made->sealed, message));
  EXPECT_EQ(callsSince(mark), (std::vector<std::string>{"isAvailable", "restore", "sign"}));
}

TEST_F(EnclaveKeys, DiscardSucceedsWithAnyBytesAndChangesNothing) {
  const auto made = signer.create().value();
  const auto mark = enclave.calls().size();
  EXPECT_TRUE(signer.discard({}));
  EXPECT_TRUE(signer.discard(made.sealed));
  EXPECT_TRUE(callsSince(mark).empty());
  EXPECT_FALSE(signer.discardNeedsBlob());
  EXPECT_TRUE(signer.sign(made.sealed, bytesOf("still signs")));
}

TEST_F(EnclaveKeys, ABlobThatDoesNotRestoreIsNeverSignedWith) {
  auto blob = signer.create().value().sealed;
  blob.back() ^= 0x80;
  const auto mark = enclave.calls().size();
  const auto signature = signer.sign(blob, bytesOf("m"));
  ASSERT_FALSE(signature);
  ASSERT_NE(signature.error().typed(), nullptr);
  EXPECT_EQ(*signature.error().typed(), KeyFailure::Unrecoverable);
  EXPECT_EQ(callsSince(mark), (std::vector<std::string>{"isAvailable", "restore"}));
}

TEST_F(EnclaveKeys, EachMethodAnswersTheEnclavesErrorsAsTheCoresFailures) {
  const auto blob = signer.create().value().sealed;
  const auto failureOf = [](const auto& result) {
    return result ? std::nullopt : std::optional<KeyFailure>(*result.error().typed());
  };
  enclave.failNext("generate", PlatformError("CryptoTokenKit", -9));
  EXPECT_EQ(failureOf(signer.create()), KeyFailure::Locked);
  enclave.failNext("restore", PlatformError("CryptoTokenKit", -6));
  EXPECT_EQ(failureOf(signer.restore(blob)), KeyFailure::Unrecoverable);
  enclave.failNext("sign", PlatformError("NSOSStatusErrorDomain", -6));
  EXPECT_EQ(failureOf(signer.sign(blob, bytesOf("m"))), KeyFailure::Failed);
  enclave.setAvailable(false);
  EXPECT_FALSE(signer.isAvailable());
  EXPECT_EQ(failureOf(signer.create()), KeyFailure::Unavailable);
  EXPECT_EQ(failureOf(signer.restore(blob)), KeyFailure::Unavailable);
  EXPECT_EQ(failureOf(signer.sign(blob, bytesOf("m"))), KeyFailure::Unavailable);
}

}  // namespace VelunorPorts::enclave_key_signer_test
