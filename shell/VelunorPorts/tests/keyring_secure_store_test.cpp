// The core's secure store over the device key's item in the keyring: the
// limit widened, never wrapped.

#include <gtest/gtest.h>

#include <limits>

#include "VelunorPlatform/Simulated/memory_secret_store.hpp"
#include "VelunorPorts/keyring_secure_store.hpp"

namespace VelunorPorts::keyring_secure_store_test {

using Bytes = std::vector<std::uint8_t>;
using VelunorCore::SecureStoreFailure;
using VelunorPlatform::Simulated::MemorySecretStore;

struct KeyringStore : ::testing::Test {
  MemorySecretStore secrets;
  KeyringSecureStore store{VelunorIntegrations::KeyringItemStore(secrets, "service", "account")};
};

TEST_F(KeyringStore, TheLargestLimitPassesWholeWithoutWrapping) {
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

}  // namespace VelunorPorts::keyring_secure_store_test
