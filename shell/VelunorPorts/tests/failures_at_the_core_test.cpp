// Each failure of the device key's item and of its sealer, as the core's own
// entries for the ports receive it from the adapters: the same case, not a
// catch-all.

#include <gtest/gtest.h>

#include "VelunorCore/core_buffer.hpp"
#include "VelunorCore/core_call.hpp"
#include "VelunorCore/generated/client_error_converters.hpp"
#include "VelunorPlatform/Simulated/memory_secret_store.hpp"
#include "VelunorPorts/keyring_secure_store.hpp"
#include "VelunorPorts/sealed_key_signer.hpp"

namespace VelunorPorts::failures_at_the_core_test {

using Bytes = std::vector<std::uint8_t>;
using namespace VelunorCore;
using VelunorPlatform::Simulated::MemorySecretStore;
using Kind = VelunorShellSupport::SecretStoreError::Kind;

CoreBuffer lowered(const Bytes& bytes) {
  BoundaryWriter out;
  out.writeData(bytes);
  return coreBufferFrom(out.bytes());
}

template <typename E, typename Result>
std::optional<E> failureOf(const Result& result) {
  if (result) return std::nullopt;
  EXPECT_NE(result.error().typed(), nullptr) << "an untyped failure";
  return result.error().typed() ? std::optional<E>(*result.error().typed()) : std::nullopt;
}

TEST(FailuresAtTheCore, EachItemFailureArrivesAsTheSameCase) {
  MemorySecretStore secrets;
  const auto store =
      std::make_shared<KeyringSecureStore>(VelunorIntegrations::KeyringItemStore(secrets, "service", "account"));
  const std::shared_ptr<SecureStore> port = store;
  // The core's entries call the store through its handle, as the core does.
  const auto load = [&](std::uint32_t maximum) {
    return failureOf<SecureStoreFailure>(coreCallWithError<SecureStoreFailure>(
        [&](CoreCallStatus* status) {
          return velunor_ffi_fn_method_securestore_load(BoundaryConverter<std::shared_ptr<SecureStore>>::lower(port),
                                                        maximum, status);
        },
        [](CoreBuffer raw) {
          return liftWith(
              raw, [](BoundaryReader& in) { return in.readTag() ? std::optional(in.readData()) : std::nullopt; });
        }));
  };
  const auto add = [&](const Bytes& bytes) {
    return failureOf<SecureStoreFailure>(coreCallWithError<SecureStoreFailure>([&](CoreCallStatus* status) {
      velunor_ffi_fn_method_securestore_add(BoundaryConverter<std::shared_ptr<SecureStore>>::lower(port),
                                            lowered(bytes), status);
    }));
  };
  const auto replace = [&](const Bytes& bytes) {
    return failureOf<SecureStoreFailure>(coreCallWithError<SecureStoreFailure>([&](CoreCallStatus* status) {
      velunor_ffi_fn_method_securestore_replace(BoundaryConverter<std::shared_ptr<SecureStore>>::lower(port),
                                                lowered(bytes), status);
    }));
  };
  const auto remove = [&] {
    return failureOf<SecureStoreFailure>(coreCallWithError<SecureStoreFailure>([&](CoreCallStatus* status) {
      velunor_ffi_fn_method_securestore_delete(BoundaryConverter<std::shared_ptr<SecureStore>>::lower(port), status);
    }));
  };

  EXPECT_EQ(load(100), std::nullopt);
  EXPECT_EQ(replace({1}), SecureStoreFailure::Missing);
  EXPECT_EQ(add({1, 2, 3}), std::nullopt);
  EXPECT_EQ(add({4}), SecureStoreFailure::Duplicate);
  EXPECT_EQ(load(2), SecureStoreFailure::TooLarge);
  EXPECT_EQ(load(std::numeric_limits<std::uint32_t>::max()), std::nullopt);
  secrets.failNext("find", {Kind::locked, "the keyring is locked"});
  EXPECT_EQ(load(100), SecureStoreFailure::Locked);
  secrets.failNext("erase", {Kind::failed, "no such interface"});
  EXPECT_EQ(remove(), SecureStoreFailure::Storage);
  secrets.plant({"service", "account", false, false}, Bytes{9});
  EXPECT_EQ(load(100), SecureStoreFailure::Ambiguous);
  EXPECT_EQ(replace({5}), SecureStoreFailure::Ambiguous);
  EXPECT_EQ(remove(), std::nullopt);
  EXPECT_TRUE(secrets.secrets().empty());
  // The handles lent for the calls came back.
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<SecureStore>>::handleMap().size(), 0U);
}

TEST(FailuresAtTheCore, EachKeyFailureArrivesAsTheSameCase) {
  MemorySecretStore secrets;
  const std::shared_ptr<KeySigner> port =
      std::make_shared<SealedKeySigner>(VelunorIntegrations::SoftwareSealer(secrets));
  const auto blob = port->create().value().sealed;
  const auto sign = [&](const Bytes& sealed) {
    return failureOf<KeyFailure>(coreCallWithError<KeyFailure>(
        [&](CoreCallStatus* status) {
          return velunor_ffi_fn_method_keysigner_sign(BoundaryConverter<std::shared_ptr<KeySigner>>::lower(port),
                                                      lowered(sealed), lowered({'m'}), status);
        },
        [](CoreBuffer raw) { return liftWith(raw, [](BoundaryReader& in) { return in.readData(); }); }));
  };
  auto changed = blob;
  changed.back() ^= 1;
  EXPECT_EQ(sign(blob), std::nullopt);
  EXPECT_EQ(sign(changed), KeyFailure::Unrecoverable);
  secrets.failNext("find", {Kind::refused, "the unlock dialog was dismissed"});
  EXPECT_EQ(sign(blob), KeyFailure::Locked);
  secrets.failNext("find", {Kind::failed, "no such interface"});
  EXPECT_EQ(sign(blob), KeyFailure::Failed);
  secrets.setReachable(false);
  EXPECT_EQ(sign(blob), KeyFailure::Unavailable);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<KeySigner>>::handleMap().size(), 0U);
}

}  // namespace VelunorPorts::failures_at_the_core_test
