// Secret bytes and the sealed device key never print what they hold.

#include <gtest/gtest.h>

#include <sstream>

#include "VelunorShellSupport/device_key_sealer.hpp"
#include "VelunorShellSupport/secret_bytes.hpp"

namespace VelunorShellSupport::secrets_test {

std::string printed(const auto& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

TEST(Secrets, PrintRedactedInEveryForm) {
  const SecretBytes secret(std::vector<std::uint8_t>{'k', 'e', 'y'});
  EXPECT_EQ(printed(secret), "[REDACTED]");
  EXPECT_EQ(secret.description(), "[REDACTED]");
  EXPECT_EQ(::testing::PrintToString(secret), "[REDACTED]");
  const SealedDeviceKey key{secret, nullptr};
  EXPECT_EQ(printed(key), "SealedDeviceKey [REDACTED]");
  EXPECT_EQ(key.description(), "SealedDeviceKey [REDACTED]");
  EXPECT_EQ(::testing::PrintToString(key), "SealedDeviceKey [REDACTED]");
}

TEST(Secrets, AMovedSecretLeavesNothingBehind) {
  SecretBytes secret(std::vector<std::uint8_t>{1, 2, 3});
  SecretBytes moved(std::move(secret));
  EXPECT_EQ(moved.size(), 3U);
  EXPECT_TRUE(secret.empty());  // NOLINT(bugprone-use-after-move): the point of the test
  SecretBytes assigned(std::vector<std::uint8_t>{9});
  assigned = std::move(moved);
  EXPECT_EQ(assigned.copy(), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
}

}  // namespace VelunorShellSupport::secrets_test
