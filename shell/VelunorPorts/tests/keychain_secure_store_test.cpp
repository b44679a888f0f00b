// The core's secure store over the keychain item: the limit widened, never
// wrapped.

#include <gtest/gtest.h>

#include <limits>

#include "VelunorPlatform/Simulated/memory_keychain.hpp"
#include "VelunorPorts/keychain_secure_store.hpp"

namespace VelunorPorts::keychain_secure_store_test {

using Bytes = std::vector<std::uint8_t>;
using VelunorCore::SecureStoreFailure;
using VelunorPlatform::Simulated::MemoryKeychain;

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

}  // namespace VelunorPorts::keychain_secure_store_test
