// Device keys in the simulated secure enclave: made, restored and used
// through the sealer, and each enclave error read as the failure it means.

#include <gtest/gtest.h>

#include "VelunorIntegrations/secure_enclave_sealer.hpp"
#include "VelunorPlatform/Security/security_status.hpp"
#include "VelunorPlatform/Simulated/wrapped_key_enclave.hpp"
#include "support/p256_check.hpp"

namespace VelunorIntegrations::secure_enclave_sealer_test {

using VelunorPlatform::PlatformError;
using VelunorPlatform::Simulated::WrappedKeyEnclave;
using VelunorPlatform::testing::bytesOf;
using VelunorPlatform::testing::verifiesP256;
using VelunorShellSupport::DeviceKeySealerFailure;
namespace Domain = VelunorPlatform::ErrorDomain;

PlatformError error(std::string_view domain, std::int64_t code) { return PlatformError(std::string(domain), code); }

TEST(SecureEnclaveSealer, EachEnclaveErrorMeansItsFailure) {
  struct Case {
    std::string_view domain;
    std::int64_t code;
    DeviceKeySealerFailure failure;
  } const cases[] = {
      {Domain::osStatus, -25308, DeviceKeySealerFailure::locked},
      {Domain::osStatus, -25293, DeviceKeySealerFailure::locked},
      {Domain::osStatus, -128, DeviceKeySealerFailure::locked},
      {Domain::cryptoToken, -3, DeviceKeySealerFailure::unrecoverable},
      {Domain::cryptoToken, -6, DeviceKeySealerFailure::unrecoverable},
      {Domain::cryptoToken, -4, DeviceKeySealerFailure::locked},
      {Domain::cryptoToken, -5, DeviceKeySealerFailure::locked},
      {Domain::cryptoToken, -9, DeviceKeySealerFailure::locked},
      // The token codes mean nothing in the status domain, and the status
      // codes nothing in the token domain.
      {Domain::osStatus, -3, DeviceKeySealerFailure::failed},
      {Domain::osStatus, -6, DeviceKeySealerFailure::failed},
      {Domain::cryptoToken, -25308, DeviceKeySealerFailure::failed},
      {Domain::cryptoToken, -128, DeviceKeySealerFailure::failed},
      {Domain::cryptoToken, -7, DeviceKeySealerFailure::failed},
      {Domain::osStatus, -25300, DeviceKeySealerFailure::failed},
      {"SomewhereElse", -3, DeviceKeySealerFailure::failed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SecureEnclaveSealer::failure(error(c.domain, c.code)), c.failure) << c.domain << " " << c.code;
  }
  // Only the error itself counts, not one it wraps.
  EXPECT_EQ(SecureEnclaveSealer::failure(PlatformError("SomewhereElse", 1, error(Domain::cryptoToken, -3))),
            DeviceKeySealerFailure::failed);
}

TEST(SecureEnclaveSealer, AKeyIsMadeUnlockedOnlyAndRestoredFromItsBlob) {
  WrappedKeyEnclave enclave;
  const SecureEnclaveSealer sealer(enclave);
  EXPECT_TRUE(sealer.isAvailable());
  auto made = sealer.create();
  ASSERT_TRUE(made);
  const auto publicKey = made->signer->public_().x963Representation;
  const auto message = bytesOf("a proof");
  EXPECT_TRUE(verifiesP256(publicKey, message, made->signer->signature(message).value().rawRepresentation));

  const auto restored = sealer.restore(made->sealed.bytes());
  ASSERT_TRUE(restored);
  EXPECT_EQ((*restored)->public_().x963Representation, publicKey);
  EXPECT_TRUE(verifiesP256(publicKey, message, (*restored)->signature(message).value().rawRepresentation));
  EXPECT_EQ(enclave.calls(),
            (std::vector<std::string>{"isAvailable", "isAvailable",
                                      "accessControl kSecAttrAccessibleWhenUnlockedThisDeviceOnly 1073741824",
                                      "generate", "sign", "isAvailable", "restore", "sign"}));

  // Only this machine's enclave opens it.
  WrappedKeyEnclave elsewhere;
  EXPECT_EQ(SecureEnclaveSealer(elsewhere).restore(made->sealed.bytes()).error(),
            DeviceKeySealerFailure::unrecoverable);
}

TEST(SecureEnclaveSealer, FailuresOfEachStepAndNothingAskedWithoutAnEnclave) {
  struct Case {
    const char* name;
    bool available = true;
    bool refuseAccess = false;
    std::optional<PlatformError> generate, restore, sign;
    std::optional<DeviceKeySealerFailure> created, restored, signedWith;
  };
  const PlatformError corrupted = error(Domain::cryptoToken, -3);
  const PlatformError notFound = error(Domain::cryptoToken, -6);
  const PlatformError statusThree = error(Domain::osStatus, -3);
  const PlatformError interaction = error(Domain::osStatus, -25308);
  const PlatformError cancelled = error(Domain::osStatus, -128);
  const PlatformError authentication = error(Domain::osStatus, -25293);
  const Case cases[] = {
      {"no enclave",
       false,
       false,
       {},
       {},
       {},
       DeviceKeySealerFailure::unavailable,
       DeviceKeySealerFailure::unavailable,
       {}},
      {"no access control", true, true, {}, {}, {}, DeviceKeySealerFailure::failed, {}, {}},
      {"interaction not allowed", true, false, interaction, interaction, interaction, DeviceKeySealerFailure::locked,
       DeviceKeySealerFailure::locked, DeviceKeySealerFailure::locked},
      {"user cancelled", true, false, cancelled, cancelled, cancelled, DeviceKeySealerFailure::locked,
       DeviceKeySealerFailure::locked, DeviceKeySealerFailure::locked},
      {"authentication failed", true, false, authentication, authentication, authentication,
       DeviceKeySealerFailure::locked, DeviceKeySealerFailure::locked, DeviceKeySealerFailure::locked},
      {"token -3",
       true,
       false,
       {},
       corrupted,
       corrupted,
       {},
       DeviceKeySealerFailure::unrecoverable,
       DeviceKeySealerFailure::unrecoverable},
      {"token -6",
       true,
       false,
       {},
       notFound,
       notFound,
       {},
       DeviceKeySealerFailure::unrecoverable,
       DeviceKeySealerFailure::unrecoverable},
      {"status -3", true, false, statusThree, statusThree, statusThree, DeviceKeySealerFailure::failed,
       DeviceKeySealerFailure::failed, DeviceKeySealerFailure::failed},
  };
  for (const auto& c : cases) {
    WrappedKeyEnclave enclave;
    const SecureEnclaveSealer sealer(enclave);
    const auto made = sealer.create().value();
    const auto before = enclave.calls().size();
    enclave.setAvailable(c.available);
    enclave.refuseAccessControls(c.refuseAccess);
    if (c.generate) enclave.failNext("generate", *c.generate);
    if (c.restore) enclave.failNext("restore", *c.restore);
    if (c.sign) enclave.failNext("sign", *c.sign);

    const auto created = sealer.create();
    EXPECT_EQ(created ? std::nullopt : std::optional(created.error()), c.created) << c.name;
    const auto restored = sealer.restore(made.sealed.bytes());
    EXPECT_EQ(restored ? std::nullopt : std::optional(restored.error()), c.restored) << c.name;
    if (!c.available) {
      // Nothing but the availability was asked.
      const auto calls = enclave.calls();
      EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
                (std::vector<std::string>{"isAvailable", "isAvailable"}));
      continue;
    }
    const auto signature = made.signer->signature(bytesOf("m"));
    EXPECT_EQ(signature ? std::nullopt : std::optional(signature.error()), c.signedWith) << c.name;
  }
}

}  // namespace VelunorIntegrations::secure_enclave_sealer_test
