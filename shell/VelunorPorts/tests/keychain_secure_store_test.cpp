// The core's secure store over the keychain item: the limit widened, and
// every item failure in the core's order.

#include <gtest/gtest.h>

#include <limits>

#include "VelunorPlatform/Security/security_status.hpp"
#include "VelunorPlatform/Simulated/memory_keychain.hpp"
#include "VelunorPorts/keychain_secure_store.hpp"

namespace VelunorPorts::keychain_secure_store_test {

using Bytes = std::vector<std::uint8_t>;
using VelunorCore::SecureStoreFailure;
using VelunorPlatform::Simulated::MemoryKeychain;
using VelunorShellSupport::DeviceKeyItemFailure;
namespace Status = VelunorPlatform::SecurityStatus;

struct KeychainStore : ::testing::Test {
  MemoryKeychain keychain;
  KeychainSecureStore store{VelunorIntegrations::LoginKeychainItemStore(keychain, "service", "account")};
};

TEST_F(KeychainStore, TheLargestLimitPassesWholeWithoutWrapping) {
  const Bytes record(300, 'r');
  ASSERT_TRUE(store.add(record));
  EXPECT_EQ(store.load(std::numeric_limits<std::uint32_t>::max()).value(), record);
  EXPECT_EQ(store.load(0x8000'0000U).value(), record);
  EXPECT_EQ(store.load(300).value(), record);
  EXPECT_EQ(*store.load(299).error().typed(), SecureStoreFailure::TooLarge);
  ASSERT_TRUE(store.replace(Bytes{1}));
  EXPECT_EQ(store.load(1).value(), Bytes{1});
  ASSERT_TRUE(store.delete_());
  EXPECT_EQ(store.load(1).value(), std::nullopt);
}

TEST_F(KeychainStore, EachItemFailureIsTheCoresFailureOfTheSamePosition) {
  const std::pair<DeviceKeyItemFailure, SecureStoreFailure> positions[] = {
      {DeviceKeyItemFailure::locked, SecureStoreFailure::Locked},
      {DeviceKeyItemFailure::ambiguous, SecureStoreFailure::Ambiguous},
      {DeviceKeyItemFailure::duplicate, SecureStoreFailure::Duplicate},
      {DeviceKeyItemFailure::missing, SecureStoreFailure::Missing},
      {DeviceKeyItemFailure::tooLarge, SecureStoreFailure::TooLarge},
      {DeviceKeyItemFailure::storage, SecureStoreFailure::Storage},
  };
  for (const auto& [shell, core] : positions) EXPECT_EQ(KeychainSecureStore::translated(shell), core);

  // And each arising from the keychain through the store's methods.
  const auto failureOf = [](const auto& result) {
    return result ? std::nullopt : std::optional<SecureStoreFailure>(*result.error().typed());
  };
  EXPECT_EQ(failureOf(store.replace(Bytes{1})), SecureStoreFailure::Missing);
  ASSERT_TRUE(store.add(Bytes{1, 2}));
  EXPECT_EQ(failureOf(store.add(Bytes{3})), SecureStoreFailure::Duplicate);
  EXPECT_EQ(failureOf(store.load(1)), SecureStoreFailure::TooLarge);
  keychain.failNext("copyMatching", Status::userCanceled);
  EXPECT_EQ(failureOf(store.load(10)), SecureStoreFailure::Locked);
  keychain.failNext("delete", -4);
  EXPECT_EQ(failureOf(store.delete_()), SecureStoreFailure::Storage);
  keychain.plant({{"kSecClass", VelunorPlatform::PropertyList::text("kSecClassGenericPassword")},
                  {"kSecAttrService", VelunorPlatform::PropertyList::text("service")},
                  {"kSecAttrAccount", VelunorPlatform::PropertyList::text("account")},
                  {"kSecValueData", VelunorPlatform::PropertyList::data({9})}});
  EXPECT_EQ(failureOf(store.load(10)), SecureStoreFailure::Ambiguous);
}

}  // namespace VelunorPorts::keychain_secure_store_test
