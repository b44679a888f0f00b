// Device keys sealed under a wrapping key kept in the simulated keyring:
// made, restored and used through the sealer, and each keyring error read as
// the failure it means.

#include <gtest/gtest.h>

#include "VelunorIntegrations/software_sealer.hpp"
#include "VelunorPlatform/Simulated/memory_secret_store.hpp"
#include "support/p256_check.hpp"

namespace VelunorIntegrations::software_sealer_test {

using VelunorPlatform::Simulated::MemorySecretStore;
using VelunorPlatform::testing::bytesOf;
using VelunorPlatform::testing::verifiesP256;
using VelunorShellSupport::DeviceKeySealerFailure;
using VelunorShellSupport::SecretStoreError;
using Kind = SecretStoreError::Kind;

std::vector<std::string> kinds(const MemorySecretStore& secrets) {
  std::vector<std::string> made;
  for (const auto& call : secrets.calls()) made.push_back(call.kind);
  return made;
}

TEST(SoftwareSealer, EachKeyringErrorMeansItsFailure) {
  struct Case {
    Kind kind;
    DeviceKeySealerFailure failure;
  } const cases[] = {
      {Kind::locked, DeviceKeySealerFailure::locked},      {Kind::refused, DeviceKeySealerFailure::locked},
      {Kind::notFound, DeviceKeySealerFailure::failed},    {Kind::duplicate, DeviceKeySealerFailure::failed},
      {Kind::unavailable, DeviceKeySealerFailure::failed}, {Kind::failed, DeviceKeySealerFailure::failed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SoftwareSealer::failure({c.kind, "the keyring's words"}), c.failure) << static_cast<int>(c.kind);
  }
}

TEST(SoftwareSealer, AKeyIsMadeUnderOneWrappingKeyAndRestoredFromItsBlob) {
  MemorySecretStore secrets;
  const SoftwareSealer sealer(secrets);
  EXPECT_TRUE(sealer.isAvailable());
  auto made = sealer.create();
  ASSERT_TRUE(made);
  const auto publicKey = made->signer->public_().x963Representation;
  ASSERT_EQ(publicKey.size(), 65U);
  EXPECT_EQ(publicKey.front(), 0x04);
  const auto message = bytesOf("a proof");
  const auto signature = made->signer->signature(message).value().rawRepresentation;
  EXPECT_TRUE(verifiesP256(publicKey, message, signature));
  EXPECT_FALSE(verifiesP256(publicKey, bytesOf("another message"), signature));

  const auto restored = sealer.restore(made->sealed.bytes());
  ASSERT_TRUE(restored);
  EXPECT_EQ((*restored)->public_().x963Representation, publicKey);
  EXPECT_TRUE(verifiesP256(publicKey, message, (*restored)->signature(message).value().rawRepresentation));
  // The first key looks for a wrapping key, keeps a new one and reads it
  // back; a restore only reads it; nothing asks the person.
  EXPECT_EQ(kinds(secrets), (std::vector<std::string>{"find", "store", "find", "find"}));
  for (const auto& call : secrets.calls()) EXPECT_EQ(call.ask, VelunorShellSupport::MayAsk::no);

  // A second key is sealed under the same wrapping key.
  ASSERT_TRUE(sealer.create());
  const auto kept = secrets.secrets();
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept[0].address,
            (VelunorShellSupport::SecretAddress{"org.velunor.device-key-wrapping", "wrapping-key", false, false}));
  EXPECT_EQ(kept[0].label, "Velunor device key wrapping");
  EXPECT_EQ(kept[0].bytes.size(), 32U);
}

TEST(SoftwareSealer, ABlobOpensOnlyUnchangedAndWhileItsWrappingKeyIsKept) {
  MemorySecretStore secrets;
  const SoftwareSealer sealer(secrets);
  const auto blob = sealer.create().value().sealed.copy();
  const auto changed = [&](std::size_t at) {
    auto copy = blob;
    copy[at] ^= 0x01;
    return copy;
  };
  MemorySecretStore elsewhere;
  ASSERT_TRUE(SoftwareSealer(elsewhere).create());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> blob;
    MemorySecretStore* keyring;
  } const cases[] = {
      {"another keyring", blob, &elsewhere},
      {"version changed", changed(0), &secrets},
      {"nonce changed", changed(1), &secrets},
      {"sealed key changed", changed(40), &secrets},
      {"tag changed", changed(blob.size() - 1), &secrets},
      {"cut short", std::vector<std::uint8_t>(blob.begin(), blob.end() - 1), &secrets},
      {"empty", {}, &secrets},
  };
  for (const auto& c : cases) {
    const auto opened = SoftwareSealer(*c.keyring).restore(c.blob);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error(), DeviceKeySealerFailure::unrecoverable) << c.name;
  }
  EXPECT_TRUE(sealer.restore(blob));

  // Two processes that made the first key at once: the first wrapping key
  // by reference is the one, and a secret of another length is none.
  MemorySecretStore raced;
  const VelunorShellSupport::SecretAddress wrapping{std::string(SoftwareSealer::wrappingService),
                                                    std::string(SoftwareSealer::wrappingAccount), false, false};
  raced.plant(wrapping, bytesOf("short"));
  for (const auto& secret : secrets.secrets()) raced.plant(secret.address, secret.bytes);
  raced.plant(wrapping, std::vector<std::uint8_t>(32, 7));
  EXPECT_TRUE(SoftwareSealer(raced).restore(blob));

  // Without its wrapping key no blob opens again.
  ASSERT_TRUE(secrets.erase({wrapping, std::nullopt}, VelunorShellSupport::MayAsk::no));
  EXPECT_EQ(sealer.restore(blob).error(), DeviceKeySealerFailure::unrecoverable);
}

TEST(SoftwareSealer, FailuresOfEachStepAndNothingAskedWithoutAKeyring) {
  using Failure = std::optional<DeviceKeySealerFailure>;
  struct Case {
    const char* name;
    bool reachable = true;
    // The failing call and its error; the first key's store fails for a
    // keyring without a wrapping key yet.
    const char* call = nullptr;
    Kind kind = Kind::failed;
    Failure first, created, restored;
  } const cases[] = {
      {"no keyring", false, nullptr, Kind::failed, DeviceKeySealerFailure::unavailable,
       DeviceKeySealerFailure::unavailable, DeviceKeySealerFailure::unavailable},
      {"locked", true, "find", Kind::locked, DeviceKeySealerFailure::locked, DeviceKeySealerFailure::locked,
       DeviceKeySealerFailure::locked},
      {"unlock dismissed", true, "find", Kind::refused, DeviceKeySealerFailure::locked, DeviceKeySealerFailure::locked,
       DeviceKeySealerFailure::locked},
      {"stopped answering", true, "find", Kind::unavailable, DeviceKeySealerFailure::failed,
       DeviceKeySealerFailure::failed, DeviceKeySealerFailure::failed},
      {"failed", true, "find", Kind::failed, DeviceKeySealerFailure::failed, DeviceKeySealerFailure::failed,
       DeviceKeySealerFailure::failed},
      {"locked before the first key", true, "store", Kind::locked, DeviceKeySealerFailure::locked, std::nullopt,
       std::nullopt},
      {"refused the first key", true, "store", Kind::duplicate, DeviceKeySealerFailure::failed, std::nullopt,
       std::nullopt},
  };
  const auto outcome = [](const auto& result) -> Failure { return result ? std::nullopt : Failure(result.error()); };
  for (const auto& c : cases) {
    MemorySecretStore secrets;
    const SoftwareSealer sealer(secrets);
    secrets.setReachable(c.reachable);
    if (c.call) secrets.failNext(c.call, {c.kind, "the keyring's words"});
    EXPECT_EQ(outcome(sealer.create()), c.first) << c.name;

    MemorySecretStore kept;
    const SoftwareSealer keeping(kept);
    const auto made = keeping.create().value();
    const auto before = kept.calls().size();
    kept.setReachable(c.reachable);
    if (c.call) kept.failNext(c.call, {c.kind, "the keyring's words"});
    EXPECT_EQ(outcome(keeping.create()), c.created) << c.name;
    if (c.call) kept.failNext(c.call, {c.kind, "the keyring's words"});
    EXPECT_EQ(outcome(keeping.restore(made.sealed.bytes())), c.restored) << c.name;
    // Without a keyring nothing but whether one answers was asked.
    if (!c.reachable) EXPECT_EQ(kept.calls().size(), before) << c.name;
    // A key made signs in this process, whatever the keyring does now.
    EXPECT_TRUE(made.signer->signature(bytesOf("m"))) << c.name;
  }
}

}  // namespace VelunorIntegrations::software_sealer_test
